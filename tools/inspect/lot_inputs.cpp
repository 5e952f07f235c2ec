/*
 * Turns the paths of a command into one flat list of inputs. The given paths come first, then the
 * lines of the list file, and each is then expanded in that order: a folder into its sorted files,
 * anything else as it stands. The list file is read whole before the first path is expanded.
 * Results are appended to the caller's list, so after a failure it may already hold the inputs
 * found before it.
 */
#include "lot_inputs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

namespace zandrel_inspect {

namespace {

namespace fs = std::filesystem;

bool walk_folder(const std::string& folder, std::vector<std::string>& inputs, std::string& error)
{
    std::vector<std::string> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
    // `ec` carries an error from opening the folder or from a later step, and either ends the
    // walk.
    for (; !ec && it != end; it.increment(ec)) {
        // Kept apart from `ec`, so that an entry whose type cannot be told is left out without
        // ending the walk.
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
    inputs.insert(inputs.end(), found.begin(), found.end());
    return true;
}

bool read_lines(std::istream& in, std::vector<std::string>& lines)
{
    std::string line;
    while (std::getline(in, line)) {
        // Lists with CRLF line ends: getline() leaves the CR, which would become part of the path.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    // Reaching the end sets failbit as well, so only badbit tells a read error.
    return !in.bad();
}

} // namespace

bool collect_inputs(const std::vector<std::string>& given, const std::string& files_from,
                    std::vector<std::string>& inputs, std::string& error)
{
    std::vector<std::string> paths = given;
    if (!files_from.empty()) {
        std::vector<std::string> listed;
        bool ok;
        if (files_from == kStdinName) {
            ok = read_lines(std::cin, listed);
        } else {
            std::ifstream file(files_from);
            if (!file) {
                error = files_from + ": cannot open the list of images";
                return false;
            }
            ok = read_lines(file, listed);
        }
        if (!ok) {
            error = files_from + ": cannot read the list of images";
            return false;
        }
        paths.insert(paths.end(), listed.begin(), listed.end());
    }
    bool stdin_image = false;
    for (const std::string& path : paths) {
        if (path == kStdinName) {
            // Standard input is used up by its first reader, be it an image or the list.
            if (stdin_image || files_from == kStdinName) {
                error = "standard input can be read only once: '-' as an image and with --files-from";
                return false;
            }
            stdin_image = true;
            inputs.push_back(path);
            continue;
        }
        std::error_code ec;
        // Also false for a path that does not exist, which is then kept in the list like a file.
        if (fs::is_directory(path, ec)) {
            if (!walk_folder(path, inputs, error))
                return false;
        } else {
            inputs.push_back(path);
        }
    }
    return true;
}

} // namespace zandrel_inspect
