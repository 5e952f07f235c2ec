#include "files/output_set.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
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
#include <set>

#include "files/cleanup_registry.h"
#include "text/message_text.h"

namespace zandrel_inspect {

namespace {

// Staged bytes go to the temporary file in pieces of this size; a stream of
// rows never sits in memory whole.
constexpr size_t kFlushBytes = 64 * 1024;

// ".zandrel-inspect-" and six letters: 23 bytes whatever the output's name,
// so a name of up to NAME_MAX bytes can be staged beside itself.
constexpr char kTempPrefix[] = "/.zandrel-inspect-";
constexpr int kTempLetters = 6;
// Of a replaced file during the renames, so that a failed rename can put it
// back: the temporary name and this letter.
constexpr char kBackupSuffix = '~';

std::string errno_text()
{
    return std::strerror(errno);
}

std::string parent_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

// Reached the disk: a crash after commit() keeps the new names.
void sync_folder(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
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
    if (kind_ == Kind::Staged && pending_.empty() && size >= kFlushBytes) {
        if (!write_all(fd_, static_cast<const char*>(data), size)) {
            fail_locked("cannot write: " + errno_text());
            return false;
        }
        return true;
    }
    pending_.append(static_cast<const char*>(data), size);
    if (kind_ == Kind::Staged && pending_.size() >= kFlushBytes)
        return flush_locked();
    return true;
}

std::string OutputFile::failure()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

bool OutputFile::flush_locked()
{
    if (!error_.empty())
        return false;
    if (kind_ != Kind::Staged || pending_.empty())
        return true;
    if (!write_all(fd_, pending_.data(), pending_.size())) {
        fail_locked("cannot write: " + errno_text());
        return false;
    }
    pending_.clear();
    return true;
}

void OutputFile::fail_locked(const std::string& reason)
{
    if (error_.empty())
        error_ = reason;
    pending_.clear();
    pending_.shrink_to_fit();
    // A failed file gives its disk space back at once: on a full disk the
    // other outputs may still need it before the set is discarded.
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        release_cleanup(cleanup_);
        cleanup_ = nullptr;
        temp_.clear();
    }
}

OutputFile* OutputSet::create(const std::string& path, std::string& error, CommitOrder order)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::unique_ptr<OutputFile> file(new OutputFile);
    file->path_ = path;
    file->target_ = path;
    file->order_ = order;
    struct stat st;
    if (path == "-") {
        file->kind_ = OutputFile::Kind::StandardOutput;
        file->place_name_ = "-";
        if (is_taken(*file)) {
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
        file->place_dev_ = st.st_dev;
        file->place_ino_ = st.st_ino;
        if (is_taken(*file)) {
            error = "cannot write: another output of this run goes to the same file";
            return nullptr;
        }
    } else if (!stage(*file, error)) {
        return nullptr;
    }
    files_.push_back(std::move(file));
    return files_.back().get();
}

bool OutputSet::stage(OutputFile& file, std::string& error)
{
    struct stat st;
    bool replaces = false;
    mode_t replaced_mode = 0;
    if (stat(file.path_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = "cannot write: it is a folder";
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            error = std::string("cannot write: it is ") + kind_of(st.st_mode);
            return false;
        }
        replaces = true;
        replaced_mode = st.st_mode & 0777;
        // A link to a file stays a link: the file it leads to is replaced.
        struct stat link;
        if (lstat(file.path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            char* real = realpath(file.path_.c_str(), nullptr);
            if (real == nullptr) {
                error = "cannot write: " + errno_text();
                return false;
            }
            file.target_ = real;
            std::free(real);
        }
    } else if (errno != ENOENT && errno != ENOTDIR) {
        error = "cannot write: " + errno_text();
        return false;
    }
    const std::string name = name_of(file.target_);
    if (name.empty() || name == "." || name == "..") {
        error = "cannot write: it is a folder";
        return false;
    }
    const std::string folder = parent_of(file.target_);
    if (!make_folder_as(folder, false, error))
        return false;
    struct stat place;
    if (stat(folder.c_str(), &place) != 0) {
        error = "cannot write: " + errno_text();
        return false;
    }
    file.place_dev_ = place.st_dev;
    file.place_ino_ = place.st_ino;
    file.place_name_ = name;
    if (is_taken(file)) {
        error = "cannot write: another output of this run goes to the same file";
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = folder + kTempPrefix + temp_letters();
        // Signals wait while the file is created and registered: one that
        // came in between would leave the file behind.
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int open_errno = errno;
        CleanupEntry* cleanup = fd >= 0 ? register_temporary_file(temp) : nullptr;
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (fd < 0) {
            errno = open_errno;
            if (errno == EEXIST)
                continue;
            error = "cannot write: " + errno_text();
            return false;
        }
        file.cleanup_ = cleanup;
        file.temp_ = temp;
        file.fd_ = fd;
        // The new file keeps the permissions of the one it replaces; a new
        // name gets 0666 less the umask, as any file the user creates.
        if (replaces)
            fchmod(fd, replaced_mode);
        return true;
    }
    error = "cannot write: no free temporary name";
    return false;
}

bool OutputSet::is_taken(const OutputFile& file) const
{
    for (const auto& other : files_)
        if (other->place_dev_ == file.place_dev_ && other->place_ino_ == file.place_ino_ &&
            other->place_name_ == file.place_name_)
            return true;
    return false;
}

bool OutputSet::make_folder(const std::string& path, std::string& error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return make_folder_as(path, true, error);
}

// `named_by_caller`: the caller's message names this folder, so the reason
// says "it"; otherwise the folder is a parent and the reason names it.
bool OutputSet::make_folder_as(const std::string& path, bool named_by_caller, std::string& error)
{
    for (bool parent_made = false;;) {
        if (mkdir(path.c_str(), 0777) == 0) {
            folders_.push_back(Folder{path, register_new_folder(path)});
            break;
        }
        if (errno == EEXIST) {
            // Existing already, or made by another process this instant.
            struct stat st;
            if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                break;
            error = "cannot write: " + (named_by_caller ? std::string("it") : shown_path(path)) +
                    " is a file, not a folder";
            return false;
        }
        const std::string parent = parent_of(path);
        if (errno == ENOENT && !parent_made && parent != path) {
            if (!make_folder_as(parent, false, error))
                return false;
            parent_made = true;
            continue;
        }
        error = "cannot create the folder " + shown_path(path) + ": " + errno_text();
        return false;
    }
    if (access(path.c_str(), W_OK | X_OK) != 0) {
        error = "cannot write" + (named_by_caller ? std::string() : " in the folder " + shown_path(path)) + ": " +
                errno_text();
        return false;
    }
    return true;
}

bool OutputSet::commit(std::string& error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!finish_staged(error) || !rename_all(error)) {
        discard_locked();
        return false;
    }
    for (const Folder& folder : folders_)
        release_cleanup(folder.cleanup);
    folders_.clear();
    return write_through_all(error);
}

bool OutputSet::finish_staged(std::string& error)
{
    for (const auto& file : files_) {
        std::lock_guard<std::mutex> lock(file->mutex_);
        if (file->kind_ != OutputFile::Kind::Staged)
            continue;
        // A full disk may show only when the data are synced or the file closed.
        if (file->flush_locked()) {
            bool ok = fsync(file->fd_) == 0;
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
    return true;
}

std::vector<OutputFile*> OutputSet::rename_order() const
{
    std::vector<OutputFile*> order;
    for (CommitOrder pass : {CommitOrder::Content, CommitOrder::Index})
        for (const auto& file : files_)
            if (file->kind_ == OutputFile::Kind::Staged && file->order_ == pass && !file->temp_.empty())
                order.push_back(file.get());
    return order;
}

std::vector<std::string> OutputSet::staged_paths()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> paths;
    for (const OutputFile* file : rename_order())
        paths.push_back(file->path_);
    return paths;
}

bool OutputSet::rename_all(std::string& error)
{
    const std::vector<OutputFile*> order = rename_order();
    if (!begin_signal_hold()) {
        error = "interrupted";
        return false;
    }
    struct Renamed {
        OutputFile* file;
        std::string backup; // the file it replaced, empty when the name was new
    };
    std::vector<Renamed> renamed;
    for (OutputFile* file : order) {
        std::string backup;
        struct stat st;
        if (lstat(file->target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            backup = file->temp_ + kBackupSuffix;
            if (link(file->target_.c_str(), backup.c_str()) != 0)
                backup.clear(); // a file system without hard links: no way back for this one
        }
        if (std::rename(file->temp_.c_str(), file->target_.c_str()) != 0) {
            error = shown_path(file->path_) + ": cannot write: " + errno_text();
            if (!backup.empty())
                unlink(backup.c_str());
            for (auto it = renamed.rbegin(); it != renamed.rend(); ++it) {
                if (it->backup.empty())
                    unlink(it->file->target_.c_str());
                else
                    std::rename(it->backup.c_str(), it->file->target_.c_str());
                release_cleanup(it->file->cleanup_);
                it->file->cleanup_ = nullptr;
                it->file->temp_.clear();
            }
            end_signal_hold();
            return false;
        }
        renamed.push_back(Renamed{file, backup});
    }
    std::set<std::string> folders;
    for (Renamed& r : renamed) {
        if (!r.backup.empty())
            unlink(r.backup.c_str());
        release_cleanup(r.file->cleanup_);
        r.file->cleanup_ = nullptr;
        r.file->temp_.clear();
        folders.insert(parent_of(r.file->target_));
    }
    end_signal_hold();
    for (const std::string& folder : folders)
        sync_folder(folder);
    return true;
}

bool OutputSet::write_through_all(std::string& error)
{
    for (CommitOrder pass : {CommitOrder::Content, CommitOrder::Index})
        for (const auto& file : files_) {
            if (file->kind_ == OutputFile::Kind::Staged || file->order_ != pass)
                continue;
            std::lock_guard<std::mutex> lock(file->mutex_);
            const bool to_stdout = file->kind_ == OutputFile::Kind::StandardOutput;
            const int fd = to_stdout ? STDOUT_FILENO : open(file->target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            // Standard output is closed too: an error that shows only then
            // (a full disk behind a redirection) is still reported.
            const bool ok = fd >= 0 && write_all(fd, file->pending_.data(), file->pending_.size()) && close(fd) == 0;
            if (!ok) {
                const int saved = errno;
                if (fd >= 0 && !to_stdout)
                    close(fd);
                errno = saved;
                error = (to_stdout ? std::string("standard output") : shown_path(file->path_)) +
                        ": cannot write: " + errno_text();
                return false;
            }
            file->pending_.clear();
        }
    return true;
}

void OutputSet::discard()
{
    std::lock_guard<std::mutex> lock(mutex_);
    discard_locked();
}

void OutputSet::discard_locked()
{
    for (const auto& file : files_) {
        std::lock_guard<std::mutex> lock(file->mutex_);
        file->fail_locked("discarded");
    }
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
        rmdir(it->path.c_str()); // only when empty: what another process put there stays
        release_cleanup(it->cleanup);
    }
    folders_.clear();
}

} // namespace zandrel_inspect
