// SPDX-License-Identifier: Apache-2.0
#include "files/output_set.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/cleanup_registry.h"
#include "files/temporary_file.h"
#include "text/message_text.h"

namespace zandrel_inspect {

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// Staged bytes go to the temporary file in pieces of this size; a stream of
// rows never sits in memory whole.
constexpr size_t kFlushBytes = 64 * 1024;

// A streamed file's bytes are handed to the disk every this many bytes as
// the run goes on, so that the sync at the commit waits for the last few
// only: a lot's CSV and JSON Lines are hundreds of megabytes, and synced
// all at the end they held the run up by a second after its last unit.
constexpr size_t kWriteBehindBytes = 8u << 20;
// And synced every this many on a thread of their own (files/background_sync.h).
constexpr size_t kSyncBehindBytes = 32u << 20;

// ".zandrel-inspect-" and six letters: 23 bytes whatever the output's name,
// so a name of up to NAME_MAX bytes can be staged beside itself.
constexpr char kTempPrefix[] = ".zandrel-inspect-";
constexpr int kTempLetters = 6;
// Of a replaced file during the renames, so that a failed rename can put it
// back: the temporary name and this letter.
constexpr char kBackupSuffix = '~';

// Up to this many files put whole are each synced before they are closed,
// as the streamed files are; a set of more (a lot's pictures) syncs their
// file system once instead, which costs far less than a sync per file but
// waits for everything else on that disk too.
constexpr size_t kSyncEachFile = 64;

std::string errno_text()
{
    return std::strerror(errno);
}

// "a/b/c.txt" is the name "c.txt" in the folder "a/b"; "c.txt" is in "",
// the working folder.
std::string folder_key_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool has_parent(const std::string& key)
{
    return !key.empty() && key != "/";
}

std::string joined(const std::string& key, const std::string& name)
{
    if (key.empty())
        return name;
    return key == "/" ? "/" + name : key + "/" + name;
}

const char* kind_of(mode_t mode)
{
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

bool write_all(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string temp_letters()
{
    static std::atomic<uint64_t> counter{0};
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // splitmix64 of the time, the process and a counter: distinct across the
    // threads and processes that stage into one folder at once.
    uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                 (static_cast<uint64_t>(getpid()) << 40) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string letters;
    for (int i = 0; i < kTempLetters; ++i, x /= 62)
        letters += kAlphabet[x % 62];
    return letters;
}

const char kSameFile[] = "cannot write: another output of this run goes to the same file";

// The mount a folder is on, 0 where the kernel does not say.
uint64_t mount_of(int dir, const char* path)
{
    struct statx st;
    if (statx(dir, path, AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &st) == 0 && (st.stx_mask & STATX_MNT_ID) != 0)
        return st.stx_mnt_id;
    return 0;
}

} // namespace

bool OutputFile::write(const void* data, size_t size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!error_.empty())
        return false;
    // A picture, a page or a unit's part of the JSON document goes to the
    // file as it is: copied into the buffer, each would leave a buffer of
    // its size behind, and a lot's thousands of those scatter the heap.
    if (pending_.empty() && size >= kFlushBytes)
        return put_locked(static_cast<const char*>(data), size);
    pending_.append(static_cast<const char*>(data), size);
    if (pending_.size() >= kFlushBytes)
        return flush_locked();
    return true;
}

std::string OutputFile::failure()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

bool OutputFile::sync_to_disk()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (kind_ == Kind::Staged && flush_locked() && syncer_ != nullptr)
        sync_behind_locked();
    return error_.empty();
}

bool OutputFile::flush_locked()
{
    if (!error_.empty())
        return false;
    if (pending_.empty())
        return true;
    if (!put_locked(pending_.data(), pending_.size()))
        return false;
    pending_.clear();
    return true;
}

bool OutputFile::put_locked(const char* data, size_t size)
{
    if (kind_ == Kind::Staged) {
        if (!write_all(fd_, data, size)) {
            fail_locked("cannot write: " + errno_text());
            return false;
        }
        write_behind_locked(size);
        return true;
    }
    // Standard output and devices receive their bytes at the commit, like
    // the files; until then they wait in a temporary file, not in memory:
    // a lot's JSON document is tens of gigabytes.
    if ((held_ == nullptr && (held_ = unnamed_temporary_file()) == nullptr) || !write_all(fileno(held_), data, size)) {
        fail_locked("cannot keep the output until the run ends: the temporary file: " + errno_text());
        return false;
    }
    return true;
}

void OutputFile::write_behind_locked(size_t size)
{
    written_ += size;
    synced_ = false;
    if (written_ - written_back_ < kWriteBehindBytes)
        return;
    // Starts the write-out and returns; the commit's fsync still decides
    // (and reports) whether the bytes reached the disk.
    sync_file_range(fd_, static_cast<off_t>(written_back_), static_cast<off_t>(written_ - written_back_),
                    SYNC_FILE_RANGE_WRITE);
    written_back_ = written_;
    if (syncer_ != nullptr && written_ - sync_asked_ >= kSyncBehindBytes)
        sync_behind_locked();
}

void OutputFile::sync_behind_locked()
{
    if (syncing_) {
        sync_again_ = true;
        return;
    }
    // A duplicate, so that the file may be closed (or fail) while it is
    // synced; a sync that fails fails the file as a failed write does.
    const int copy = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return;
    syncing_ = true;
    sync_asked_ = written_;
    const size_t asked = written_;
    syncer_->sync(copy, [this, asked](int error) {
        std::lock_guard<std::mutex> lock(mutex_);
        syncing_ = false;
        if (error != 0)
            fail_locked("cannot write: " + std::string(std::strerror(error)));
        else if (written_ == asked)
            synced_ = true; // nothing written since: the commit need not sync it again
        if (sync_again_ && error_.empty()) {
            sync_again_ = false;
            sync_behind_locked();
        }
    });
}

void OutputFile::fail_locked(const std::string& reason)
{
    if (error_.empty())
        error_ = reason;
    pending_.clear();
    pending_.shrink_to_fit();
    release_held_locked();
    // A failed file gives its disk space back at once: on a full disk the
    // other outputs may still need it before the set is discarded.
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        unlinkat(dir_, temp_.c_str(), 0);
        release_cleanup(cleanup_);
        cleanup_ = nullptr;
        temp_.clear();
    }
}

std::string OutputFile::shown_target() const
{
    return kind_ == Kind::StandardOutput ? "standard output" : shown_path(path_);
}

void OutputFile::release_held_locked()
{
    if (held_ != nullptr)
        std::fclose(held_);
    held_ = nullptr;
}

// Copies what waited in the temporary file to `fd`.
bool OutputFile::send_held_locked(int fd)
{
    if (held_ == nullptr)
        return true;
    const int from = fileno(held_);
    if (lseek(from, 0, SEEK_SET) != 0)
        return false;
    std::vector<char> buffer(1u << 20);
    for (;;) {
        const ssize_t n = read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        if (!write_all(fd, buffer.data(), static_cast<size_t>(n)))
            return false;
    }
}

OutputSet::~OutputSet()
{
    discard();
    for (const Folder& f : folders_)
        if (f.fd >= 0)
            close(f.fd);
}

std::string OutputSet::below(const Folder& folder, const std::string& name) const
{
    return folder.relative.empty() ? name : folder.relative + "/" + name;
}

std::string OutputSet::shown(const Entry& entry) const
{
    return entry.stream != nullptr ? entry.stream->path_ : joined(folders_[entry.folder].key, entry.name);
}

// A folder this set created, under any spelling: one that existed is
// checked against them (the folders the set creates are never looked up here).
bool OutputSet::made_by_this_set(dev_t dev, ino_t ino) const
{
    for (const Folder& f : folders_)
        if (f.created && f.dev == dev && f.ino == ino)
            return true;
    return false;
}

// A folder opened by its path: a root that every path below it is reached
// from. The same folder under two spellings is one root, locked once.
size_t OutputSet::open_root(const std::string& key, int fd, std::string& error)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = "cannot write: " + errno_text();
        close(fd);
        return kNone;
    }
    Folder folder;
    folder.key = key;
    folder.dev = st.st_dev;
    folder.ino = st.st_ino;
    folder.root = folders_.size();
    for (size_t i = 0; i < folders_.size(); ++i) {
        if (folders_[i].fd >= 0 && folders_[i].dev == st.st_dev && folders_[i].ino == st.st_ino) {
            folder.root = i;
            close(fd);
            fd = -1;
            break;
        }
    }
    folder.fd = fd;
    folder.ours = made_by_this_set(folder.dev, folder.ino);
    folders_.push_back(folder);
    folder_by_key_[key] = folders_.size() - 1;
    return folders_.size() - 1;
}

// `named_by_caller`: the caller's message names this folder, so the reason
// says "it"; otherwise the folder is a parent and the reason names it.
size_t OutputSet::folder_for(const std::string& key, bool named_by_caller, std::string& error)
{
    size_t index = kNone;
    const auto known = folder_by_key_.find(key);
    if (known != folder_by_key_.end()) {
        index = known->second;
    } else {
        // Below a folder the set has open: reached from its descriptor,
        // never through the path again.
        bool below_known = false;
        for (std::string up = key; has_parent(up) && !below_known;) {
            up = folder_key_of(up);
            below_known = folder_by_key_.count(up) > 0;
        }
        if (!below_known) {
            const int fd = open(key.empty() ? "." : key.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                index = open_root(key, fd, error);
                if (index == kNone)
                    return kNone;
            } else if (errno == ENOTDIR || (errno == ENOENT && !has_parent(key))) {
                const int open_errno = errno;
                struct stat st;
                if (stat(key.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
                    error = "cannot write: " + (named_by_caller ? std::string("it") : shown_path(key)) +
                            " is a file, not a folder";
                    return kNone;
                }
                error = "cannot create the folder " + shown_path(key) + ": " + std::strerror(open_errno);
                return kNone;
            } else if (errno != ENOENT) {
                error = "cannot write" + (named_by_caller ? std::string() : " in the folder " + shown_path(key)) +
                        ": " + errno_text();
                return kNone;
            }
        }
        if (index == kNone) {
            const size_t parent = folder_for(folder_key_of(key), false, error);
            if (parent == kNone)
                return kNone;
            const Folder& p = folders_[parent];
            const size_t root = p.root;
            const int root_fd = folders_[root].fd;
            const std::string relative = below(p, name_of(key));
            Folder folder;
            folder.key = key;
            folder.root = root;
            folder.relative = relative;
            bool made;
            {
                RegisteredCreation creation;
                made = !creation.ending() && mkdirat(root_fd, relative.c_str(), 0777) == 0;
                if (made)
                    folder.cleanup = register_new_folder(root_fd, relative);
                else if (creation.ending())
                    errno = EINTR;
            }
            if (made) {
                folder.created = true;
                folder.ours = true;
                folder.parent_fd = root_fd;
                folder.cleanup_path = relative;
            } else if (errno == EEXIST) {
                // Existing already, or made by another process this instant.
                struct stat st;
                if (fstatat(root_fd, relative.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode)) {
                    error = "cannot write: " + (named_by_caller ? std::string("it") : shown_path(key)) +
                            " is a file, not a folder";
                    return kNone;
                }
            } else {
                error = "cannot create the folder " + shown_path(key) + ": " + errno_text();
                return kNone;
            }
            struct stat st;
            if (fstatat(root_fd, relative.c_str(), &st, 0) != 0) {
                error = "cannot write" + (named_by_caller ? std::string() : " in the folder " + shown_path(key)) +
                        ": " + errno_text();
                return kNone;
            }
            folder.dev = st.st_dev;
            folder.ino = st.st_ino;
            folder.ours = folder.created || made_by_this_set(folder.dev, folder.ino);
            folders_.push_back(folder);
            index = folders_.size() - 1;
            folder_by_key_[key] = index;
            if (faccessat(root_fd, relative.c_str(), W_OK | X_OK, 0) != 0) {
                error = "cannot write" + (named_by_caller ? std::string() : " in the folder " + shown_path(key)) +
                        ": " + errno_text();
                return kNone;
            }
        } else if (faccessat(folders_[folders_[index].root].fd, ".", W_OK | X_OK, 0) != 0) {
            error = "cannot write" + (named_by_caller ? std::string() : " in the folder " + shown_path(key)) + ": " +
                    errno_text();
            return kNone;
        }
    }
    if (!named_by_caller)
        return index;
    // A named folder is a root of its own, opened once and locked.
    if (!folders_[index].relative.empty()) {
        Folder& f = folders_[index];
        const int fd = openat(folders_[f.root].fd, f.relative.c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC | (f.created ? O_NOFOLLOW : 0));
        if (fd < 0) {
            error = "cannot write: " + errno_text();
            return kNone;
        }
        f.relative.clear();
        f.root = index;
        struct stat st;
        if (fstat(fd, &st) == 0)
            for (size_t i = 0; i < folders_.size(); ++i)
                if (folders_[i].fd >= 0 && folders_[i].dev == st.st_dev && folders_[i].ino == st.st_ino) {
                    f.root = i; // a root already, by another spelling
                    close(fd);
                    break;
                }
        if (f.root == index)
            f.fd = fd;
    }
    Folder& root = folders_[folders_[index].root];
    if (!root.locked) {
        if (flock(root.fd, LOCK_EX | LOCK_NB) != 0) {
            error = errno == EWOULDBLOCK ? "cannot write: another zandrel-inspect run is writing into this folder"
                                         : "cannot write: cannot lock the folder: " + errno_text();
            return kNone;
        }
        root.locked = true;
    }
    return index;
}

bool OutputSet::make_folder(const std::string& path, std::string& error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return folder_for(path, true, error) != kNone;
}

bool OutputSet::check_target(size_t folder, const std::string& name, bool& replaces, mode_t& mode,
                             FileIdentity& existing, std::string& error)
{
    if (name.empty() || name == "." || name == "..") {
        error = "cannot write: it is a folder";
        return false;
    }
    const Folder& f = folders_[folder];
    struct stat st;
    replaces = false;
    if (fstatat(folders_[f.root].fd, below(f, name).c_str(), &st, 0) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = "cannot write: it is a folder";
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            error = std::string("cannot write: it is ") + kind_of(st.st_mode);
            return false;
        }
        if (f.ours) {
            // Nothing but this run's own files is in a folder it made.
            error = kSameFile;
            return false;
        }
        replaces = true;
        mode = st.st_mode & 0777;
        existing = FileIdentity{st.st_dev, st.st_ino, joined(f.key, name)};
    } else if (errno != ENOENT && errno != ENOTDIR) {
        error = "cannot write: " + errno_text();
        return false;
    }
    return true;
}

// Finds the file's place and claims its name; with the set's lock held.
bool OutputSet::reserve(const std::string& path, CommitOrder order, Claim& claim, mode_t& mode, std::string& error)
{
    std::string key = folder_key_of(path), name = name_of(path);
    size_t folder = folder_for(key, false, error);
    if (folder == kNone)
        return false;
    struct stat link;
    bool through_link = false;
    if (!name.empty() && fstatat(folders_[folders_[folder].root].fd, below(folders_[folder], name).c_str(), &link,
                                 AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(link.st_mode)) {
        // A link to a file stays a link: the file it leads to is replaced.
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            char* real = realpath(path.c_str(), nullptr);
            if (real == nullptr) {
                error = "cannot write: " + errno_text();
                return false;
            }
            const std::string target = real;
            std::free(real);
            key = folder_key_of(target);
            name = name_of(target);
            if ((folder = folder_for(key, false, error)) == kNone)
                return false;
            through_link = true;
        }
    }
    bool replaces = false;
    FileIdentity existing;
    if (!check_target(folder, name, replaces, mode, existing, error))
        return false;
    const Folder& f = folders_[folder];
    const Place id{f.dev, f.ino, name};
    if (taken_.count(id) > 0 || placing_.count(id) > 0) {
        error = kSameFile;
        return false;
    }
    claim.folder = folder;
    claim.name = name;
    claim.replaces = replaces;
    // Only a complete file of this run's own folder goes into place before
    // the commit, and only a content file is staged; the name of either is
    // then claimed by the file itself. Where no staging folder can be made
    // (the folder named is not this user's to write in, only the one below
    // it) the file waits for the commit as any other.
    std::string no_stage;
    if (order == CommitOrder::Content && f.created && !replaces)
        claim.way = Claim::Way::PlaceNow;
    else if (order == CommitOrder::Content && !through_link && may_stage(folder, name) &&
             staging_folder_of(folder, no_stage) != kNone)
        claim.way = Claim::Way::Stage;
    else
        claim.way = Claim::Way::Wait;
    if (claim.way != Claim::Way::Wait) {
        placing_.insert(id); // until it is in place, or staged
        return true;
    }
    struct stat st;
    if (found_staging_folder(folder) != kNoFolder &&
        fstatat(staging_dir(folder), staged_path(folder, name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        error = kSameFile; // staged already, by put() or put_ahead()
        return false;
    }
    taken_.insert(id);
    if (replaces)
        replaced_.push_back(existing);
    return true;
}

// A file for a folder that existed may be staged when its name is free or
// an existing file's, and the staging folder beside it can be moved from:
// the same mount as the folder the caller named (a bind mount of the same
// file system refuses a rename across it too).
bool OutputSet::may_stage(size_t folder, const std::string& name)
{
    Folder& f = folders_[folder];
    const Folder& root = folders_[f.root];
    if (f.created || f.ours || f.stage || f.dev != root.dev)
        return false;
    if (f.same_mount < 0)
        f.same_mount = f.relative.empty() || mount_of(root.fd, f.relative.c_str()) == mount_of(root.fd, ".");
    if (f.same_mount == 0)
        return false;
    struct stat st;
    if (fstatat(root.fd, below(f, name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISREG(st.st_mode);
    return errno == ENOENT;
}

// With the set's lock held. A folder of the set's own, empty of anything
// else's, that goes with everything in it on discard() or a signal.
size_t OutputSet::make_staging_folder(size_t root, const std::string& relative, std::string& error)
{
    const int dir = folders_[root].fd;
    CleanupEntry* cleanup = nullptr;
    int made_errno = 0;
    {
        RegisteredCreation creation;
        if (creation.ending())
            made_errno = EINTR;
        else if (mkdirat(dir, relative.c_str(), 0700) != 0)
            made_errno = errno;
        else
            cleanup = register_new_folder(dir, relative);
    }
    struct stat st;
    if (made_errno == 0 && fstatat(dir, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        made_errno = errno;
    if (made_errno != 0) {
        error = made_errno == EEXIST ? "" : "cannot write: " + std::string(std::strerror(made_errno));
        return kNone;
    }
    Folder folder;
    folder.key = joined(folders_[root].key, relative);
    folder.root = root;
    folder.relative = relative;
    folder.created = true;
    folder.ours = true;
    folder.stage = true;
    folder.dev = st.st_dev;
    folder.ino = st.st_ino;
    folder.cleanup = cleanup;
    folder.parent_fd = dir;
    folder.cleanup_path = relative;
    folders_.push_back(folder);
    return folders_.size() - 1;
}

// With the set's lock held: where the files for `folder` are staged, or
// kNoFolder. The same folder by another spelling shares its staging
// folder, so that a name given twice is refused.
size_t OutputSet::found_staging_folder(size_t folder)
{
    Folder& f = folders_[folder];
    if (f.staged_in == kNoFolder)
        for (const Folder& other : folders_)
            if (other.staged_in != kNoFolder && other.dev == f.dev && other.ino == f.ino) {
                f.staged_in = other.staged_in;
                break;
            }
    return f.staged_in;
}

// With the set's lock held: where the files for `folder` are staged, made
// the first time. One staging folder in each folder the set reaches the
// others from (a folder named, or the first that existed on a path), and
// in it a folder for each folder written to, named by its number in the
// set, so that any name a file has fits beside the others.
size_t OutputSet::staging_folder_of(size_t folder, std::string& error)
{
    if (found_staging_folder(folder) != kNoFolder)
        return folders_[folder].staged_in;
    const size_t root = folders_[folder].root;
    if (folders_[root].stage_root == kNoFolder) {
        size_t made = kNone;
        for (int attempt = 0; attempt < 100 && made == kNone; ++attempt) {
            made = make_staging_folder(root, kTempPrefix + temp_letters(), error);
            if (made == kNone && !error.empty())
                return kNone;
        }
        if (made == kNone) {
            error = "cannot write: no free temporary name";
            return kNone;
        }
        folders_[root].stage_root = made;
    }
    const std::string relative = folders_[folders_[root].stage_root].relative + "/" + std::to_string(folder);
    const size_t made = make_staging_folder(root, relative, error);
    if (made == kNone) {
        if (error.empty())
            error = "cannot write: " + relative + " exists";
        return kNone;
    }
    folders_[folder].staged_in = made;
    return made;
}

// Relative to staging_dir(folder).
std::string OutputSet::staged_path(size_t folder, const std::string& name) const
{
    return below(folders_[folders_[folder].staged_in], name);
}

int OutputSet::staging_dir(size_t folder) const
{
    return folders_[folders_[folders_[folder].staged_in].root].fd;
}

// With the set's lock held.
OutputSet::Entry& OutputSet::add_entry(const Claim& claim, CommitOrder order)
{
    entries_.emplace_back();
    Entry& entry = entries_.back();
    entry.folder = claim.folder;
    entry.name = claim.name;
    entry.placed_before = placed_.size();
    entry.order = order;
    entry.replaces = claim.replaces;
    return entry;
}

void OutputSet::PlacedFiles::add(size_t folder, const std::string& name)
{
    const uint32_t index = static_cast<uint32_t>(folder);
    uint8_t shared = 0;
    while (shared < UINT8_MAX && shared < name.size() && shared < last_.size() && name[shared] == last_[shared])
        ++shared;
    const size_t bytes = sizeof index + sizeof shared + name.size() - shared + 1;
    if (blocks_.empty() || blocks_.back().size() + bytes > blocks_.back().capacity()) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(kBlockBytes, bytes));
    }
    std::string& block = blocks_.back();
    block.append(reinterpret_cast<const char*>(&index), sizeof index);
    block.push_back(static_cast<char>(shared));
    block.append(name.c_str() + shared, name.size() - shared + 1);
    last_ = name;
    ++count_;
}

template <class Visit>
void OutputSet::PlacedFiles::visit_until(Cursor& at, size_t end, const Visit& visit) const
{
    for (; at.index < end && at.index < count_; ++at.index) {
        if (at.offset == blocks_[at.block].size()) {
            ++at.block;
            at.offset = 0;
        }
        const char* entry = blocks_[at.block].data() + at.offset;
        uint32_t folder = 0;
        std::memcpy(&folder, entry, sizeof folder);
        const size_t shared = static_cast<uint8_t>(entry[sizeof folder]);
        const char* rest = entry + sizeof folder + 1;
        const size_t rest_size = std::strlen(rest);
        at.name.resize(shared);
        at.name.append(rest, rest_size);
        at.offset += sizeof folder + 1 + rest_size + 1;
        visit(folder, at.name);
    }
}

bool OutputSet::make_temporary(int dir, const std::string& folder, int& fd, std::string& temp,
                               CleanupEntry*& cleanup, std::string& error)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = (folder.empty() ? std::string() : folder + "/") + kTempPrefix + temp_letters();
        // Created and registered as one step: a signal that came in between
        // would leave the file behind.
        int open_errno;
        {
            RegisteredCreation creation;
            fd = creation.ending() ? -1 : openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            open_errno = creation.ending() ? EINTR : errno;
            cleanup = fd >= 0 ? register_temporary_file(dir, temp) : nullptr;
        }
        if (fd < 0) {
            errno = open_errno;
            if (errno == EEXIST)
                continue;
            error = "cannot write: " + errno_text();
            return false;
        }
        return true;
    }
    error = "cannot write: no free temporary name";
    return false;
}

OutputFile* OutputSet::create(const std::string& path, std::string& error, CommitOrder order)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::unique_ptr<OutputFile> file(new OutputFile);
    file->path_ = path;
    file->order_ = order;
    struct stat st;
    if (path == "-") {
        file->kind_ = OutputFile::Kind::StandardOutput;
        for (const auto& other : streams_)
            if (other->kind_ == OutputFile::Kind::StandardOutput) {
                error = "standard output is given twice as an output";
                return nullptr;
            }
    } else if (path.empty()) {
        error = "cannot write: the file name is empty";
        return nullptr;
    } else if (stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        // Written through: a device node or a FIFO is never replaced.
        if (access(path.c_str(), W_OK) != 0) {
            error = "cannot write: " + errno_text();
            return nullptr;
        }
        file->kind_ = OutputFile::Kind::WrittenThrough;
        file->device_ = path;
        file->device_id_ = FileIdentity{st.st_dev, st.st_ino, path};
        for (const auto& other : streams_)
            if (other->kind_ == OutputFile::Kind::WrittenThrough && other->device_id_.dev == st.st_dev &&
                other->device_id_.ino == st.st_ino) {
                error = kSameFile;
                return nullptr;
            }
    } else {
        Claim claim;
        mode_t mode = 0;
        if (!reserve(path, CommitOrder::Index, claim, mode, error))
            return nullptr;
        Entry* entry = &add_entry(claim, order);
        entry->stream = file.get();
        const Folder& f = folders_[entry->folder];
        file->dir_ = folders_[f.root].fd;
        if (!make_temporary(file->dir_, f.relative, file->fd_, file->temp_, file->cleanup_, error)) {
            entry->state = Entry::State::Failed;
            return nullptr;
        }
        if (entry->replaces)
            fchmod(file->fd_, mode);
        entry->state = Entry::State::Waiting;
        file->syncer_ = &syncer_;
    }
    streams_.push_back(std::move(file));
    return streams_.back().get();
}

bool OutputSet::put(const std::string& path, const void* data, size_t size, std::string& error, CommitOrder order)
{
    return put_whole(path, data, size, error, order, nullptr);
}

bool OutputSet::put_ahead(const std::string& path, const std::string& bytes, PutAhead& ahead, std::string& error)
{
    ahead = PutAhead{};
    if (path.empty())
        return true; // put() refuses it in its turn
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const size_t folder = folder_for(folder_key_of(path), false, error);
        if (folder == kNone)
            return false;
        // Only a file that goes into place at once or is staged is listed
        // apart from its writing; any other waits for the commit among the
        // set's entries, in the order they were put.
        if (!folders_[folder].created && !may_stage(folder, name_of(path)))
            return true;
    }
    return put_whole(path, bytes.data(), bytes.size(), error, CommitOrder::Content, &ahead);
}

void OutputSet::list(const PutAhead& ahead)
{
    if (!ahead.done || ahead.waits)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    placed_.add(ahead.folder, ahead.name);
}

void OutputSet::withdraw(const PutAhead& ahead)
{
    if (!ahead.done)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    const Folder& f = folders_[ahead.folder];
    const int dir = folders_[f.root].fd;
    if (!ahead.waits) {
        // In a folder of this set's own, where nothing else is: the staging
        // folder, or the new folder it went into.
        if (f.staged_in != kNoFolder)
            unlinkat(staging_dir(ahead.folder), staged_path(ahead.folder, ahead.name).c_str(), 0);
        else
            unlinkat(dir, below(f, ahead.name).c_str(), 0);
        return;
    }
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
        if (entry->state == Entry::State::Waiting && entry->stream == nullptr && entry->folder == ahead.folder &&
            entry->name == ahead.name) {
            unlinkat(dir, entry->temp.c_str(), 0);
            release_cleanup(entry->cleanup);
            entry->cleanup = nullptr;
            entry->state = Entry::State::Failed;
            taken_.erase(Place{f.dev, f.ino, ahead.name});
            return;
        }
}

bool OutputSet::put_whole(const std::string& path, const void* data, size_t size, std::string& error,
                          CommitOrder order, PutAhead* ahead)
{
    Claim claim;
    Entry* entry = nullptr; // none while the file is to go into place at once or be staged
    mode_t mode = 0;
    int dir = -1, stage_dir = -1;
    std::string folder, final_name, staged;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (path.empty()) {
            error = "cannot write: the file name is empty";
            return false;
        }
        if (!reserve(path, order, claim, mode, error))
            return false;
        const Folder& f = folders_[claim.folder];
        dir = folders_[f.root].fd;
        folder = f.relative;
        final_name = below(f, claim.name);
        if (claim.way == Claim::Way::Stage) {
            staged = staged_path(claim.folder, claim.name);
            stage_dir = staging_dir(claim.folder);
        } else if (claim.way == Claim::Way::Wait) {
            entry = &add_entry(claim, order);
        }
    }
    int fd = -1;
    std::string temp;
    CleanupEntry* cleanup = nullptr;
    bool ok;
    if (claim.way == Claim::Way::Stage) {
        // Under its own name in the staging folder, whose entry removes it
        // on a signal; a second file of the name is refused by the file.
        int open_errno;
        {
            RegisteredCreation creation;
            fd = creation.ending()
                     ? -1
                     : openat(stage_dir, staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            open_errno = creation.ending() ? EINTR : errno;
        }
        ok = fd >= 0;
        if (!ok)
            error = open_errno == EEXIST ? kSameFile : "cannot write: " + std::string(std::strerror(open_errno));
    } else {
        ok = make_temporary(dir, folder, fd, temp, cleanup, error);
    }
    if (ok) {
        // The new file keeps the permissions of the one it replaces; a new
        // name gets 0666 less the umask, as any file the user creates.
        if (claim.replaces)
            fchmod(fd, mode);
        ok = write_all(fd, static_cast<const char*>(data), size) &&
             (whole_files_.fetch_add(1) >= kSyncEachFile || fsync(fd) == 0);
        if (!ok)
            error = "cannot write: " + errno_text();
        if (close(fd) != 0 && ok) {
            ok = false;
            error = "cannot write: " + errno_text();
        }
        if (!ok && claim.way == Claim::Way::Stage)
            unlinkat(stage_dir, staged.c_str(), 0);
    }
    if (claim.way != Claim::Way::Wait) {
        const bool renamed = ok && (claim.way == Claim::Way::Stage ||
                                    renameat2(dir, temp.c_str(), dir, final_name.c_str(), RENAME_NOREPLACE) == 0);
        const int rename_errno = errno;
        std::lock_guard<std::mutex> lock(mutex_);
        const Folder& f = folders_[claim.folder];
        const Place id{f.dev, f.ino, claim.name};
        placing_.erase(id);
        if (renamed) {
            // In place, or staged; the folder's own entry removes it on a
            // signal, and the file itself refuses a second one of its name.
            release_cleanup(cleanup);
            if (ahead != nullptr) {
                ahead->done = true;
                ahead->folder = claim.folder;
                ahead->name = claim.name;
            } else {
                placed_.add(claim.folder, claim.name);
            }
            ++folders_[claim.folder].placed;
            return true;
        }
        if (!ok || claim.way == Claim::Way::Stage) {
            // Not written: nothing to place.
        } else if (rename_errno == EEXIST) {
            struct stat st;
            ok = false;
            error = fstatat(dir, final_name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode) ? "cannot write: it is a folder"
                                                                                        : kSameFile;
        } else if (rename_errno == EINVAL || rename_errno == ENOSYS) {
            // A file system that cannot refuse to replace: the file waits
            // for the commit like any other.
            if (!taken_.insert(id).second) {
                ok = false;
                error = kSameFile;
            } else {
                entry = &add_entry(claim, order);
            }
        } else {
            ok = false;
            error = std::string("cannot write: ") + std::strerror(rename_errno);
        }
    }
    if (!ok) {
        if (!temp.empty() && cleanup != nullptr) {
            unlinkat(dir, temp.c_str(), 0);
            release_cleanup(cleanup);
        }
        if (entry != nullptr) {
            std::lock_guard<std::mutex> lock(mutex_);
            entry->state = Entry::State::Failed;
        }
        return false;
    }
    // Under the lock: files put ahead come from several threads.
    std::lock_guard<std::mutex> lock(mutex_);
    entry->temp = temp;
    entry->cleanup = cleanup;
    entry->state = Entry::State::Waiting;
    if (ahead != nullptr) {
        // Listed among the entries, where it was put.
        ahead->done = true;
        ahead->waits = true;
        ahead->folder = claim.folder;
        ahead->name = claim.name;
    }
    return true;
}

bool OutputSet::commit(std::string& error)
{
    // The syncs under way end first: one that failed fails its file.
    syncer_.wait();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!finish_staged(error) || !rename_all(error)) {
        discard_locked();
        return false;
    }
    // Only the staging folders are still the set's own: they go, with the
    // files they replaced.
    remove_created_folders();
    return write_through_all(error);
}

bool OutputSet::finish_staged(std::string& error)
{
    // Standard output and devices get their bytes after the renames; one
    // whose bytes could not be kept until then fails the set now.
    for (const auto& file : streams_) {
        if (file->kind_ == OutputFile::Kind::Staged)
            continue;
        std::lock_guard<std::mutex> lock(file->mutex_);
        if (!file->error_.empty()) {
            error = file->shown_target() + ": " + file->error_;
            return false;
        }
    }
    for (Entry& entry : entries_) {
        OutputFile* file = entry.stream;
        if (file == nullptr || entry.state != Entry::State::Waiting)
            continue;
        std::lock_guard<std::mutex> lock(file->mutex_);
        // A full disk may show only when the data are synced or the file closed.
        if (file->flush_locked()) {
            bool ok = file->synced_ || fsync(file->fd_) == 0;
            int saved = errno;
            // Closed once whatever happens: the descriptor may be reused by
            // another thread the moment it is closed.
            if (close(file->fd_) != 0 && ok) {
                ok = false;
                saved = errno;
            }
            file->fd_ = -1;
            if (!ok)
                file->fail_locked("cannot write: " + std::string(std::strerror(saved)));
        }
        if (!file->error_.empty()) {
            error = shown_path(file->path_) + ": " + file->error_;
            return false;
        }
    }
    if (!sync_whole_files()) {
        error = shown_path(folders_.empty() || folders_[0].key.empty() ? "." : folders_[0].key) +
                ": cannot write: " + errno_text();
        return false;
    }
    return true;
}

// One sync of each file system that holds files put whole, when there were
// too many to sync each.
bool OutputSet::sync_whole_files()
{
    if (whole_files_.load() <= kSyncEachFile)
        return true;
    std::set<dev_t> synced;
    bool ok = true;
    auto sync = [&](size_t folder) {
        const Folder& root = folders_[folders_[folder].root];
        if (synced.insert(root.dev).second && syncfs(root.fd) != 0)
            ok = false;
    };
    for (const Entry& entry : entries_)
        if (entry.stream == nullptr)
            sync(entry.folder);
    for (size_t i = 0; i < folders_.size(); ++i)
        if (folders_[i].placed > 0)
            sync(i);
    return ok;
}

std::vector<OutputSet::Entry*> OutputSet::rename_order()
{
    std::vector<Entry*> order;
    for (CommitOrder pass : {CommitOrder::Content, CommitOrder::Index})
        for (Entry& entry : entries_)
            if (entry.state == Entry::State::Waiting && entry.order == pass)
                order.push_back(&entry);
    return order;
}

std::vector<std::string> OutputSet::written_paths()
{
    std::vector<std::string> paths;
    for_each_written([&paths](const std::string& path) { paths.push_back(path); });
    return paths;
}

void OutputSet::for_each_written(const std::function<void(const std::string& path)>& visit)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto listed = [](const Entry& entry) {
        return entry.state == Entry::State::Waiting || entry.state == Entry::State::Placed;
    };
    // The files placed at once are content, each where it was put among
    // the others.
    PlacedFiles::Cursor at;
    std::string path;
    auto visit_placed = [&](size_t folder, const std::string& name) {
        path = joined(folders_[folder].key, name);
        visit(path);
    };
    for (const Entry& entry : entries_) {
        placed_.visit_until(at, entry.placed_before, visit_placed);
        if (listed(entry) && entry.order == CommitOrder::Content)
            visit(shown(entry));
    }
    placed_.visit_until(at, placed_.size(), visit_placed);
    for (const Entry& entry : entries_)
        if (listed(entry) && entry.order == CommitOrder::Index)
            visit(shown(entry));
}

std::vector<FileIdentity> OutputSet::replaced_files()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<FileIdentity> ids = replaced_;
    for (const auto& file : streams_)
        if (file->kind_ == OutputFile::Kind::WrittenThrough)
            ids.push_back(file->device_id_);
    return ids;
}

bool OutputSet::rename_all(std::string& error)
{
    const std::vector<Entry*> order = rename_order();
    if (!begin_signal_hold()) {
        error = "interrupted";
        return false;
    }
    struct Renamed {
        Entry* entry;
        int dir;
        std::string name;
        std::string backup; // the file it replaced, empty when the name was new
    };
    auto temp_of = [](Entry& e) -> std::string& { return e.stream != nullptr ? e.stream->temp_ : e.temp; };
    auto cleanup_of = [](Entry& e) -> CleanupEntry*& { return e.stream != nullptr ? e.stream->cleanup_ : e.cleanup; };
    std::vector<Renamed> renamed;
    if (!move_all_staged(error)) {
        end_signal_hold();
        return false;
    }
    for (Entry* entry : order) {
        const Folder& f = folders_[entry->folder];
        const int dir = folders_[f.root].fd;
        const std::string name = below(f, entry->name);
        std::string& temp = temp_of(*entry);
        std::string backup;
        struct stat st;
        if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            backup = temp + kBackupSuffix;
            if (linkat(dir, name.c_str(), dir, backup.c_str(), 0) != 0)
                backup.clear(); // a file system without hard links: no way back for this one
        }
        if (renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
            error = shown_path(shown(*entry)) + ": cannot write: " + errno_text();
            if (!backup.empty())
                unlinkat(dir, backup.c_str(), 0);
            for (auto it = renamed.rbegin(); it != renamed.rend(); ++it) {
                if (it->backup.empty())
                    unlinkat(it->dir, it->name.c_str(), 0);
                else
                    renameat(it->dir, it->backup.c_str(), it->dir, it->name.c_str());
                release_cleanup(cleanup_of(*it->entry));
                cleanup_of(*it->entry) = nullptr;
                temp_of(*it->entry).clear();
                it->entry->state = Entry::State::Failed;
            }
            put_back_staged(placed_.size());
            end_signal_hold();
            return false;
        }
        renamed.push_back(Renamed{entry, dir, name, backup});
    }
    for (Renamed& r : renamed) {
        if (!r.backup.empty())
            unlinkat(r.dir, r.backup.c_str(), 0);
        release_cleanup(cleanup_of(*r.entry));
        cleanup_of(*r.entry) = nullptr;
        temp_of(*r.entry).clear();
        r.entry->state = Entry::State::Placed;
    }
    // Every file is in place: from here a signal leaves the folders made
    // for them, and removes only the staging folders.
    for (Folder& folder : folders_)
        if (!folder.stage) {
            release_cleanup(folder.cleanup);
            folder.cleanup = nullptr;
            folder.created = false;
        }
    end_signal_hold();
    // Reached the disk: a crash after commit() keeps the new names.
    sync_whole_files();
    std::set<size_t> folders;
    for (const Renamed& r : renamed)
        if (r.entry->stream != nullptr || whole_files_.load() <= kSyncEachFile)
            folders.insert(r.entry->folder);
    if (whole_files_.load() <= kSyncEachFile) {
        for (const Entry& entry : entries_)
            if (entry.state == Entry::State::Placed)
                folders.insert(entry.folder);
        for (size_t i = 0; i < folders_.size(); ++i)
            if (folders_[i].placed > 0)
                folders.insert(i);
    }
    for (size_t index : folders) {
        const Folder& f = folders_[index];
        const int fd = openat(folders_[f.root].fd, f.relative.empty() ? "." : f.relative.c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            fsync(fd);
            close(fd);
        }
    }
    return true;
}

// Moves a staged file into place, exchanged with the file it replaces,
// which is then in the staging folder under the new one's name, where
// put_back_staged() finds it. With the set's lock held and the signals held.
bool OutputSet::move_staged(size_t folder, const std::string& name, std::string& error)
{
    const Folder& f = folders_[folder];
    const int dir = folders_[f.root].fd, stage_dir = staging_dir(folder);
    const std::string from = staged_path(folder, name), to = below(f, name);
    auto failed = [&](const std::string& reason) {
        error = shown_path(joined(f.key, name)) + ": cannot write: " + reason;
        return false;
    };
    struct stat st;
    if (renameat2(stage_dir, from.c_str(), dir, to.c_str(), RENAME_EXCHANGE) == 0) {
        if (fstatat(stage_dir, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            return true;
        // A folder took the name while the run went on: it stays where it was.
        renameat2(stage_dir, from.c_str(), dir, to.c_str(), RENAME_EXCHANGE);
        return failed("it is a folder");
    }
    const int exchange_errno = errno;
    if (exchange_errno != ENOENT && exchange_errno != EINVAL && exchange_errno != ENOSYS)
        return failed(std::strerror(exchange_errno));
    if (fstatat(dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return failed(errno_text());
        // A new name.
        if (renameat2(stage_dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0 ||
            ((errno == EINVAL || errno == ENOSYS) && renameat(stage_dir, from.c_str(), dir, to.c_str()) == 0))
            return true;
        return failed(errno_text());
    }
    if (S_ISDIR(st.st_mode))
        return failed("it is a folder");
    // A file system that cannot exchange two names: the file replaced is
    // kept under a spare name in the staging folder (a hard link, so that
    // the name always leads to a file, or else moved) while the new one
    // takes its name, and then takes the new one's place there, as an
    // exchange leaves it. No file of the set's has the spare name "~".
    const std::string spare = folders_[folders_[folders_[f.staged_in].root].stage_root].relative + "/~";
    const bool linked = linkat(dir, to.c_str(), stage_dir, spare.c_str(), 0) == 0;
    if (!linked && renameat(dir, to.c_str(), stage_dir, spare.c_str()) != 0)
        return failed(errno_text());
    if (renameat(stage_dir, from.c_str(), dir, to.c_str()) != 0) {
        const std::string reason = errno_text();
        if (linked)
            unlinkat(stage_dir, spare.c_str(), 0);
        else
            renameat(stage_dir, spare.c_str(), dir, to.c_str());
        return failed(reason);
    }
    if (renameat(stage_dir, spare.c_str(), stage_dir, from.c_str()) != 0) {
        const std::string reason = errno_text();
        renameat(stage_dir, spare.c_str(), dir, to.c_str());
        return failed(reason);
    }
    return true;
}

// Puts back what the staged files listed before `end` replaced, after a
// later rename failed: a name that was new goes again.
void OutputSet::put_back_staged(size_t end)
{
    PlacedFiles::Cursor at;
    placed_.visit_until(at, end, [&](size_t folder, const std::string& name) {
        const Folder& f = folders_[folder];
        if (f.staged_in == kNoFolder)
            return;
        const int dir = folders_[f.root].fd, stage_dir = staging_dir(folder);
        const std::string from = staged_path(folder, name), to = below(f, name);
        struct stat st;
        if (fstatat(stage_dir, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            unlinkat(dir, to.c_str(), 0);
        else if (renameat2(stage_dir, from.c_str(), dir, to.c_str(), RENAME_EXCHANGE) != 0)
            renameat(stage_dir, from.c_str(), dir, to.c_str());
    });
}

// The staged files, in the order they were listed; when one cannot be
// moved, those before it are put back.
bool OutputSet::move_all_staged(std::string& error)
{
    bool ok = true;
    size_t failed_at = 0;
    PlacedFiles::Cursor at;
    placed_.visit_until(at, placed_.size(), [&](size_t folder, const std::string& name) {
        if (ok && folders_[folder].staged_in != kNoFolder && !move_staged(folder, name, error)) {
            ok = false;
            failed_at = at.index;
        }
    });
    if (!ok)
        put_back_staged(failed_at);
    return ok;
}

// The folders still the set's own, with the files put into them; newest
// first, so that inner folders go before those that hold them. What
// another process put there stays, and so does its folder.
void OutputSet::remove_created_folders()
{
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it)
        if (it->created) {
            remove_folder_and_files(it->parent_fd, it->cleanup_path.c_str());
            release_cleanup(it->cleanup);
            it->cleanup = nullptr;
            it->created = false;
        }
}

bool OutputSet::write_through_all(std::string& error)
{
    for (CommitOrder pass : {CommitOrder::Content, CommitOrder::Index})
        for (const auto& file : streams_) {
            if (file->kind_ == OutputFile::Kind::Staged || file->order_ != pass)
                continue;
            std::lock_guard<std::mutex> lock(file->mutex_);
            const int fd = file->kind_ == OutputFile::Kind::StandardOutput
                               ? STDOUT_FILENO
                               : open(file->device_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            // Standard output is closed too: an error that shows only then
            // (a full disk behind a redirection) is still reported.
            const bool sent = fd >= 0 && file->send_held_locked(fd) &&
                              write_all(fd, file->pending_.data(), file->pending_.size());
            const int send_errno = errno;
            const bool closed = fd >= 0 && close(fd) == 0;
            if (!sent || !closed) {
                if (!sent)
                    errno = send_errno;
                error = file->shown_target() + ": cannot write: " + errno_text();
                return false;
            }
            file->pending_.clear();
            file->release_held_locked();
        }
    return true;
}

void OutputSet::discard()
{
    syncer_.wait();
    std::lock_guard<std::mutex> lock(mutex_);
    discard_locked();
}

void OutputSet::discard_locked()
{
    for (const auto& file : streams_) {
        std::lock_guard<std::mutex> lock(file->mutex_);
        file->fail_locked("discarded");
    }
    for (Entry& entry : entries_)
        if (entry.stream == nullptr && entry.state == Entry::State::Waiting) {
            unlinkat(folders_[folders_[entry.folder].root].fd, entry.temp.c_str(), 0);
            release_cleanup(entry.cleanup);
            entry.cleanup = nullptr;
            entry.state = Entry::State::Failed;
        }
    remove_created_folders();
}

} // namespace zandrel_inspect
