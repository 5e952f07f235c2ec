/*
 * Reads size-capped inputs, creates output folders and writes outputs through temporary files. The
 * prepare functions come first, since staging needs a folder that exists, and they list the
 * folders they had to make. Each output is then staged beside its target, and commit() renames the
 * temporaries in staging order. Until that succeeds, discard(), which the destructor also calls,
 * works from the lists of entries and folders to take the run back.
 */
#include "output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zandrel_inspect {

namespace {

// "out/a.csv" gives "out", "/a.csv" gives "/", and a bare "a.csv" gives ".", so the result can
// always be passed to stat() or mkdir().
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

std::string errno_text()
{
    return std::strerror(errno);
}

// The mask can only be read by setting it, so it is zero for a moment for the whole process. Call
// this while no other thread creates files.
mode_t current_umask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

bool read_file(const std::string& path, size_t max_bytes, std::vector<uint8_t>& bytes, std::string& error)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = "cannot open: " + errno_text();
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "is a folder, not a file";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot open: " + errno_text();
        return false;
    }
    bytes.clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) {
        // Checked before the insert, so `bytes` never exceeds the limit even if the file grows
        // while it is read. A file of exactly max_bytes passes.
        if (bytes.size() + n > max_bytes) {
            std::fclose(file);
            error = "is larger than " + std::to_string(max_bytes) + " bytes";
            return false;
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
    const bool failed = std::ferror(file) != 0;
    // fclose() may change errno, so the read's own error is kept for the message.
    const int saved = errno;
    std::fclose(file);
    if (failed) {
        errno = saved;
        error = "cannot read: " + errno_text();
        return false;
    }
    return true;
}

namespace {

// `label` names the folder in messages about the folder itself: empty when
// the caller's message already names it, "the folder X" otherwise.
bool prepare_folder_as(const std::string& path, const std::string& label, std::vector<std::string>& created,
                       std::string& error)
{
    const std::string in = label.empty() ? "" : " in " + label;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            error = "cannot write: " + (label.empty() ? "it" : path) + " is a file, not a folder";
            return false;
        }
    } else {
        // Create the missing folders from the outermost in.
        std::vector<std::string> missing;
        std::string p = path;
        // Climbs to the nearest ancestor that exists. With only "a" present, "a/b/c" collects
        // "a/b/c" then "a/b", and the reverse walk below makes "a/b" first.
        while (!p.empty() && p != "/" && p != "." && stat(p.c_str(), &st) != 0) {
            missing.push_back(p);
            p = parent_of(p);
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (mkdir(it->c_str(), 0777) != 0) {
                error = "cannot create the folder " + *it + ": " + errno_text();
                // Undoes deepest first, because rmdir() removes only empty folders. This covers
                // the whole list, including entries the caller already had in it.
                for (auto made = created.rbegin(); made != created.rend(); ++made)
                    rmdir(made->c_str());
                created.clear();
                return false;
            }
            created.push_back(*it);
        }
    }
    // Creating a file in a folder takes both write and search permission.
    if (access(path.c_str(), W_OK | X_OK) != 0) {
        error = "cannot write" + in + ": " + errno_text();
        return false;
    }
    return true;
}

} // namespace

bool prepare_folder(const std::string& path, std::vector<std::string>& created, std::string& error)
{
    return prepare_folder_as(path, "", created, error);
}

bool prepare_file_place(const std::string& path, std::vector<std::string>& created, std::string& error)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot write: it is a folder";
        return false;
    }
    const std::string parent = parent_of(path);
    return prepare_folder_as(parent, "the folder " + parent, created, error);
}

bool StagedOutputs::open_temp(const std::string& path, int& fd, std::string& temp, std::string& error)
{
    // The temporary sits in the target's own folder so that rename() stays within one file system
    // and replaces the target in one step.
    std::string pattern = parent_of(path) + "/." + name_of(path) + ".tmp-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    fd = mkstemp(buf.data());
    if (fd < 0) {
        error = "cannot write: " + errno_text();
        return false;
    }
    // mkstemp makes the file private; an output is as readable as any other
    // file the user creates.
    fchmod(fd, 0666 & ~current_umask());
    temp = buf.data();
    return true;
}

bool StagedOutputs::stage_bytes(const std::string& path, const std::string& content, std::string& error)
{
    int fd;
    std::string temp;
    if (!open_temp(path, fd, temp, error))
        return false;
    // Recorded before the first write, so discard() also removes a temporary whose writing failed.
    entries_.push_back(Entry{temp, path});
    size_t done = 0;
    // write() may take only part of the data, so the loop goes on from `done`.
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = "cannot write: " + errno_text();
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close.
    if (close(fd) != 0) {
        error = "cannot write: " + errno_text();
        return false;
    }
    return true;
}

bool StagedOutputs::commit(std::string& error)
{
    for (Entry& entry : entries_) {
        if (std::rename(entry.temp.c_str(), entry.path.c_str()) != 0) {
            error = entry.path + ": cannot write: " + errno_text();
            // Files already renamed stay in place and remain listed in committed_; their folders
            // survive because rmdir() refuses a folder that isn't empty.
            discard();
            return false;
        }
        committed_.push_back(entry.path);
        // An empty temp marks the entry as renamed, which discard() skips.
        entry.temp.clear();
    }
    entries_.clear();
    folders_.clear();
    return true;
}

void StagedOutputs::discard()
{
    for (const Entry& entry : entries_)
        if (!entry.temp.empty())
            std::remove(entry.temp.c_str());
    entries_.clear();
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it)
        rmdir(it->c_str());
    folders_.clear();
}

} // namespace zandrel_inspect
