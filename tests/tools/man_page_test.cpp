// SPDX-License-Identifier: Apache-2.0
// The man page as man shows it, checked against the tool itself: groff
// renders it without a warning and lexgrog finds its NAME line; it has the
// sections of a manual page; every option --help lists has its entry, every
// column the tool writes its description, every section and key of the
// default limits file its place; and the examples use only options that
// exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

struct Command {
    int status;
    std::string out; // standard output and error together
};

Command run_shell(const std::string& command)
{
    Command c;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buf[4096];
    for (size_t n; pipe != nullptr && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        c.out.append(buf, n);
    c.status = pipe != nullptr ? pclose(pipe) : -1;
    return c;
}

bool have(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs of blanks made one.
std::string squeezed(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (!((c == ' ' || c == '\t') && !out.empty() && out.back() == ' '))
            out += c == '\t' ? ' ' : c;
    return out;
}

// The page as text, wide enough that no name is broken across lines, with
// runs of blanks made one.
std::string rendered_page()
{
    const Command c = run_shell("groff -man -Tascii -P-cbou -rLL=200n -rHY=0 '" + std::string(ZANDREL_MAN_PAGE) + "'");
    EXPECT_EQ(c.status, 0) << c.out;
    return squeezed(c.out);
}

bool is_heading(const std::string& line)
{
    if (line.empty() || line[0] < 'A' || line[0] > 'Z')
        return false;
    for (char c : line)
        if (c != ' ' && (c < 'A' || c > 'Z'))
            return false;
    return true;
}

// The text of one section: from its heading on a line of its own to the
// next heading, each line kept with its newline.
std::string section(const std::string& page, const std::string& heading)
{
    std::istringstream lines(page);
    std::string text;
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        if (is_heading(line)) {
            if (inside)
                break;
            inside = line == heading;
            text = inside ? "\n" : "";
            continue;
        }
        if (inside)
            text += line + "\n";
    }
    return text;
}

// `name` as the heading of an entry: after one of `before` (a line's start,
// or the other names of the same entry) and before one of `after`.
bool has_entry(const std::string& text, const std::string& name, std::initializer_list<const char*> before,
               const char* after)
{
    for (const char* b : before) {
        const std::string start = b + name;
        for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
            const size_t end = at + start.size();
            if (end == text.size() || std::strchr(after, text[end]) != nullptr)
                return true;
        }
    }
    return false;
}

// Option names of --help's option lines ("  -j,--jobs N ..." gives -j and
// --jobs).
std::set<std::string> help_options()
{
    const ToolRun run = run_tool({"--help"});
    EXPECT_EQ(run.status, 0);
    std::set<std::string> options;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t begin = line.find_first_not_of(' ');
        if (begin == 0 || begin > 4 || begin == std::string::npos || line[begin] != '-')
            continue;
        std::istringstream names(line.substr(begin, line.find(' ', begin) - begin));
        for (std::string name; std::getline(names, name, ',');)
            options.insert(name);
    }
    return options;
}

std::vector<std::string> split(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    std::istringstream s(line);
    for (std::string f; std::getline(s, f, separator);)
        fields.push_back(f);
    return fields;
}

std::string first_line(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

class ManPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have("groff"))
            GTEST_SKIP() << "groff is not installed (Debian's groff-base)";
        page = rendered_page();
    }
    std::string page;
};

TEST_F(ManPage, RendersWithoutWarningAndNamesItself)
{
    const Command groff = run_shell("groff -man -Tutf8 -ww -z '" + std::string(ZANDREL_MAN_PAGE) + "'");
    EXPECT_EQ(groff.status, 0);
    EXPECT_EQ(groff.out, "") << "groff warns";
    if (have("lexgrog")) {
        const Command whatis = run_shell("lexgrog '" + std::string(ZANDREL_MAN_PAGE) + "'");
        EXPECT_EQ(whatis.status, 0) << whatis.out;
        EXPECT_NE(whatis.out.find("\"zandrel-inspect - run the zandrel EEPROM plug-in"), std::string::npos)
            << whatis.out;
    }
    for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "LOT COLUMNS",
                                "OUTLIERS FILE", "LIMITS FILE", "FILES", "EXAMPLES"})
        EXPECT_NE(section(page, heading), "") << heading;
}

TEST_F(ManPage, EveryOptionOfHelpHasItsEntry)
{
    const std::string options = section(page, "OPTIONS");
    const std::set<std::string> names = help_options();
    EXPECT_GT(names.size(), 20u);
    // An entry's heading: the option at the start of the line, or after
    // the other name of the same option.
    for (const std::string& name : names)
        EXPECT_TRUE(has_entry(options, name, {"\n ", ", "}, " ,\n")) << name;
}

TEST_F(ManPage, EveryStatusOfHelpIsAnExitStatusEntry)
{
    const std::string statuses = section(page, "EXIT STATUS");
    const ToolRun help = run_tool({"--help"});
    const size_t at = help.out.find("Exit status:");
    ASSERT_NE(at, std::string::npos);
    std::string sentence = help.out.substr(at, help.out.find("\n\n", at) - at);
    std::replace(sentence.begin(), sentence.end(), '\n', ' ');
    for (const std::string status : {"0", "1", "2", "3"}) {
        EXPECT_NE(sentence.find(" " + status + " "), std::string::npos) << status;
        EXPECT_TRUE(has_entry(statuses, status, {"\n "}, " ")) << status;
    }
}

// The columns as the tool writes them: a new column fails here until the
// page describes it.
TEST_F(ManPage, EveryColumnTheToolWritesIsDescribed)
{
    TempDir dir;
    const ToolRun run = run_tool({"--report", "none", "--csv", dir.file("lot.csv"), "--outliers", dir.file("out.csv"),
                                  sample_path("qorin.bin"), sample_path("velta.bin")});
    ASSERT_EQ(run.status, 0) << run.err;
    static const struct {
        const char* file;
        const char* heading;
    } kTables[] = {{"lot.csv", "LOT COLUMNS"}, {"out.csv", "OUTLIERS FILE"}};
    for (const auto& t : kTables) {
        SCOPED_TRACE(t.file);
        const std::vector<uint8_t> bytes = read_bytes(dir.file(t.file));
        const std::vector<std::string> columns = split(first_line(std::string(bytes.begin(), bytes.end())), ',');
        ASSERT_FALSE(columns.empty());
        const std::string text = section(page, t.heading);
        for (const std::string& column : columns)
            // A heading of its own, or one of the names of a heading.
            EXPECT_TRUE(has_entry(text, column, {"\n ", ", "}, ", \n")) << column;
    }
}

TEST_F(ManPage, EverySectionAndKeyOfTheDefaultLimitsIsDescribed)
{
    const std::string text = section(page, "LIMITS FILE");
    std::ifstream limits(std::string(ZANDREL_SOURCE_DIR) + "/limits/default.toml");
    ASSERT_TRUE(limits.good());
    std::set<std::string> sections, keys;
    for (std::string line; std::getline(limits, line);) {
        // Sections and keys shown commented out ("# [channels]") are the
        // format's too.
        if (line.rfind("# ", 0) == 0)
            line.erase(0, 2);
        const size_t close = line.find(']');
        const size_t equals = line.find(" =");
        if (line.rfind("[figures.", 0) == 0 && close != std::string::npos)
            sections.insert("[figures.NAME]");
        else if (line.rfind("[", 0) == 0 && close != std::string::npos)
            sections.insert(line.substr(0, close + 1));
        else if (equals != std::string::npos && equals > 0 &&
                 line.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == equals)
            keys.insert(line.substr(0, equals));
    }
    EXPECT_GE(sections.size(), 4u);
    for (const std::string& s : sections)
        EXPECT_NE(text.find("\n " + s + "\n"), std::string::npos) << s;
    for (const std::string& k : keys)
        EXPECT_NE(text.find(" " + k + " ="), std::string::npos) << k;
}

TEST_F(ManPage, ExamplesUseOnlyOptionsThatExist)
{
    const std::string examples = section(page, "EXAMPLES");
    const std::set<std::string> names = help_options();
    std::istringstream lines(examples);
    size_t commands = 0;
    bool continued = false; // the line goes on the tool's command line before it
    for (std::string line; std::getline(lines, line);) {
        const size_t tool = line.find("zandrel-inspect ");
        if (tool == std::string::npos && !continued)
            continue;
        commands += tool != std::string::npos;
        // The tool's own words, up to a pipe into another program.
        const size_t begin = tool == std::string::npos ? 0 : tool + 16;
        const size_t pipe = line.find(" | ", begin);
        std::istringstream words(line.substr(begin, pipe == std::string::npos ? std::string::npos : pipe - begin));
        for (std::string word; words >> word;) {
            if (word.size() > 1 && word[0] == '-') {
                EXPECT_EQ(names.count(word), 1u) << word << " in: " << line;
            }
        }
        continued = pipe == std::string::npos && !line.empty() && line.back() == '\\';
    }
    EXPECT_GE(commands, 6u);
}

} // namespace
