#include "input/input_list.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace zandrel_inspect {

namespace {

namespace fs = std::filesystem;

bool walk_folder(const std::string& folder, std::deque<std::string>& into, std::string& error)
{
    std::vector<std::string> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_regular_file(type_ec))
            found.push_back(it->path().string());
    }
    if (ec) {
        error = folder + ": cannot walk the folder: " + ec.message();
        return false;
    }
    // Sorted by path, so a lot reads in the same order on every machine.
    std::sort(found.begin(), found.end());
    into.insert(into.end(), found.begin(), found.end());
    return true;
}

bool read_line(std::istream& in, std::string& line)
{
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            return true;
    }
    return false;
}

} // namespace

bool InputList::expand(const std::string& path)
{
    std::error_code ec;
    if (path != kStdinName && fs::is_directory(path, ec))
        return walk_folder(path, pending_, error_);
    pending_.push_back(path);
    return true;
}

bool InputList::open(const std::vector<std::string>& given, const std::string& files_from, std::string& error)
{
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
            // progress line; a pipe (<(find ...)) can be read only once.
            std::error_code ec;
            if (fs::is_regular_file(files_from, ec)) {
                std::ifstream counting(files_from);
                std::string line;
                while (read_line(counting, line))
                    ++count;
                count_ = count;
            }
        }
    } else {
        count_ = count;
    }
    return true;
}

bool InputList::next(std::string& path)
{
    while (pending_.empty()) {
        std::string line;
        if (list_ == nullptr || !read_line(*list_, line)) {
            if (list_ != nullptr && list_->bad())
                error_ = list_name_ + ": cannot read the list of images";
            list_ = nullptr;
            return false;
        }
        if (!expand(line))
            return false;
    }
    path = std::move(pending_.front());
    pending_.pop_front();
    return true;
}

} // namespace zandrel_inspect
