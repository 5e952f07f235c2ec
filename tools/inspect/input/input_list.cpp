// SPDX-License-Identifier: Apache-2.0
#include "input/input_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace zandrel_inspect {

namespace {

namespace fs = std::filesystem;

bool glob_matches(const std::string& glob, const std::string& name, const std::string& relative)
{
    const char* pattern = glob.c_str() + (glob[0] == '!' ? 1 : 0);
    const bool by_path = glob.find('/') != std::string::npos;
    return fnmatch(pattern, by_path ? relative.c_str() : name.c_str(), 0) == 0;
}

// The last glob that matches, or null.
const std::string* deciding_glob(const WalkRules& rules, const std::string& name, const std::string& relative)
{
    for (auto it = rules.globs.rbegin(); it != rules.globs.rend(); ++it)
        if (!it->empty() && glob_matches(*it, name, relative))
            return &*it;
    return nullptr;
}

bool file_included(const WalkRules& rules, const std::string& name, const std::string& relative)
{
    if (const std::string* glob = deciding_glob(rules, name, relative))
        return (*glob)[0] != '!';
    return std::none_of(rules.globs.begin(), rules.globs.end(),
                        [](const std::string& g) { return !g.empty() && g[0] != '!'; });
}

bool folder_excluded(const WalkRules& rules, const std::string& name, const std::string& relative)
{
    const std::string* glob = deciding_glob(rules, name, relative);
    return glob != nullptr && (*glob)[0] == '!';
}

// What a folder entry is to the walk.
enum class EntryKind { File, Folder, Other };

// From the listing's own type where the file system gives one, so that a
// folder of 10^5 images costs no stat per image; a link is looked through
// (a dangling one is a file: it shows as an error unit instead of
// vanishing), a link to a folder is not followed.
EntryKind entry_kind(int folder_fd, const struct dirent& entry)
{
    unsigned char type = entry.d_type;
    struct stat st;
    if (type == DT_UNKNOWN) {
        if (fstatat(folder_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryKind::File; // gone or unreadable: the read says why
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR)
        return EntryKind::Folder;
    if (type == DT_REG)
        return EntryKind::File;
    if (type == DT_LNK)
        return fstatat(folder_fd, entry.d_name, &st, 0) != 0 || S_ISREG(st.st_mode) ? EntryKind::File
                                                                                    : EntryKind::Other;
    return EntryKind::Other; // FIFOs, sockets and devices are no images
}

using FolderEntry = std::pair<std::string, EntryKind>;

// The order of the entries' whole paths, a folder's own entries coming
// after its name and a '/': a folder's entries sorted so and its
// subfolders walked in place give the lot sorted by path, with no sort of
// the whole lot's paths (45 ms of a folder of 10^5 images).
bool path_order(const FolderEntry& a, const FolderEntry& b)
{
    const size_t common = std::min(a.first.size(), b.first.size());
    if (const int c = std::memcmp(a.first.data(), b.first.data(), common))
        return c < 0;
    // One name begins the other: what follows it is '/' for a folder, and
    // for a file the end, before any byte.
    auto after = [common](const FolderEntry& e) {
        return e.first.size() > common ? static_cast<int>(static_cast<unsigned char>(e.first[common]))
               : e.second == EntryKind::Folder ? int{'/'}
                                               : -1;
    };
    return after(a) < after(b);
}

void walk(const std::string& folder, const std::string& relative, const WalkRules& rules, std::vector<InputItem>& found)
{
    // The folder's entries are read whole and the folder closed before
    // any subfolder is opened: a deep tree holds one descriptor at a time.
    std::vector<FolderEntry> entries;
    int error = 0;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        error = errno;
    } else {
        for (;;) {
            errno = 0;
            const struct dirent* entry = readdir(dir);
            if (entry == nullptr) {
                error = errno;
                break;
            }
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || (!rules.hidden && name[0] == '.'))
                continue;
            entries.emplace_back(name, entry_kind(dirfd(dir), *entry));
        }
        closedir(dir);
    }
    // Sorted, so a lot reads in the same order on every machine.
    std::sort(entries.begin(), entries.end(), path_order);
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const auto& [name, kind] : entries) {
        const std::string below = relative.empty() ? name : relative + "/" + name;
        if (kind == EntryKind::Folder && !folder_excluded(rules, name, below))
            walk(prefix + name, below, rules, found);
        else if (kind == EntryKind::File && file_included(rules, name, below))
            found.push_back(InputItem{prefix + name, true, ""});
    }
    if (error != 0)
        found.push_back(InputItem{folder, true, std::string("cannot read the folder: ") + std::strerror(error)});
}

// One line of a list: false at its end, or with `error` set on a line that
// no list of names holds. `buffer` is the reader's, kept from line to line:
// a line is taken whole by getline (a list of 10^5 names is read in a few
// milliseconds, where a character at a time took tens), and it holds one
// byte more than a line may, so that a longer line is seen.
bool read_line(std::istream& in, std::vector<char>& buffer, std::string& line, size_t& number, std::string& error)
{
    buffer.resize(kMaxListLineBytes + 2);
    for (;;) {
        ++number;
        in.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto taken = static_cast<size_t>(in.gcount());
        if (in.bad() || (taken == 0 && in.eof()))
            return false;
        // The line feed was taken and not stored, unless the list ended
        // first or the line fills the buffer (failbit).
        const size_t length = in.eof() || in.fail() ? taken : taken - 1;
        if (std::memchr(buffer.data(), '\0', length) != nullptr) {
            error = "line " + std::to_string(number) +
                    " holds a NUL byte: the list names one file a line (find -print, not -print0)";
            return false;
        }
        if (length > kMaxListLineBytes) {
            error = "line " + std::to_string(number) + " is longer than " + std::to_string(kMaxListLineBytes) +
                    " bytes: this is no list of file names, one a line";
            return false;
        }
        line.assign(buffer.data(), length);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            return true;
        if (in.eof())
            return false;
    }
}

} // namespace

bool InputList::expand(const std::string& path)
{
    std::error_code ec;
    if (path == kStdinName || !fs::is_directory(path, ec)) {
        pending_.push_back(InputItem{path, false, ""});
        return true;
    }
    std::vector<InputItem> found;
    walk(path, "", rules_, found);
    pending_.insert(pending_.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
}

bool InputList::open(const std::vector<std::string>& given, const std::string& files_from, const WalkRules& rules,
                     std::string& error)
{
    rules_ = rules;
    for (const std::string& path : given) {
        if (path == kStdinName) {
            if (stdin_image_ || files_from == kStdinName) {
                error = "standard input can be read only once: '-' as an image and with --files-from";
                return false;
            }
            stdin_image_ = true;
        }
        if (!expand(path)) {
            error = error_;
            return false;
        }
    }
    size_t count = pending_.size();
    if (!files_from.empty()) {
        list_name_ = files_from;
        if (files_from == kStdinName) {
            list_ = &std::cin;
        } else {
            file_.open(files_from);
            if (!file_) {
                error = files_from + ": cannot open the list of images";
                return false;
            }
            list_ = &file_;
            // A regular file is read once more to count its lines, for the
            // progress line; a pipe (<(find ...)) can be read only once. A
            // line no list holds leaves the count unknown; the run itself
            // stops at it.
            std::error_code ec;
            if (fs::is_regular_file(files_from, ec)) {
                std::ifstream counting(files_from);
                std::vector<char> buffer;
                std::string line, ignored;
                size_t number = 0;
                while (read_line(counting, buffer, line, number, ignored))
                    ++count;
                if (ignored.empty())
                    count_ = count;
            }
        }
    } else {
        count_ = count;
    }
    return true;
}

bool InputList::next(InputItem& item)
{
    while (pending_.empty()) {
        std::string line, reason;
        if (list_ == nullptr || !read_line(*list_, line_buffer_, line, list_line_, reason)) {
            if (!reason.empty())
                error_ = list_name_ + ": " + reason;
            else if (list_ != nullptr && list_->bad())
                error_ = list_name_ + ": cannot read the list of images";
            list_ = nullptr;
            return false;
        }
        // In a list, "-" is a file's name: standard input is named only on
        // the command line.
        if (!expand(line == kStdinName ? "./-" : line))
            return false;
    }
    item = std::move(pending_.front());
    pending_.pop_front();
    return true;
}

} // namespace zandrel_inspect
