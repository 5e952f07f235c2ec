// Android.bp against the CMake build: the module that Soong builds for the
// vendor image must have the sources, flags, version script and link flags
// that the tested CMake build has, or the device would run a plug-in that no
// test has seen. The CMake side is written at configure time
// (describe_plugin_build.cmake) from the targets themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "blueprint_reader.h"

namespace {

std::string read_file(const char* path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "key value" lines; a value runs to the end of its line.
std::map<std::string, std::vector<std::string>> read_description(const std::string& text)
{
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        if (space != std::string::npos)
            out[line.substr(0, space)].push_back(line.substr(space + 1));
    }
    return out;
}

class AndroidBp : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmake = read_description(read_file(ZANDREL_PLUGIN_BUILD_DESCRIPTION));
        ASSERT_EQ(cmake["name"].size(), 1u) << "no description of the CMake build in " ZANDREL_PLUGIN_BUILD_DESCRIPTION;
        bp = read_blueprint(read_file(ZANDREL_ANDROID_BP));
        ASSERT_EQ(bp.error, "") << ZANDREL_ANDROID_BP;
        module = bp.module_named(cmake["name"][0]);
        ASSERT_NE(module, nullptr) << "Android.bp has no module " << cmake["name"][0];
    }
    std::map<std::string, std::vector<std::string>> cmake;
    BlueprintFile bp;
    const BlueprintModule* module = nullptr;
};

TEST_F(AndroidBp, PluginIsA32BitVendorSharedLibrary)
{
    EXPECT_EQ(module->type, "cc_library_shared");
    ASSERT_NE(module->find("vendor"), nullptr);
    EXPECT_EQ(module->find("vendor")->text, "true");
    EXPECT_EQ(module->strings("compile_multilib"), std::vector<std::string>{"32"});
}

TEST_F(AndroidBp, SourcesFlagsAndLinkingEqualTheCMakeBuild)
{
    // Flags keep their order (a later flag overrides an earlier one);
    // sources, folders and libraries are sets.
    static const struct {
        const char* key;                  // in the CMake description
        std::vector<const char*> bp_keys; // Android.bp properties, joined
        bool ordered;
    } kCases[] = {
        {"srcs", {"srcs"}, false},
        {"source_flags", {}, false}, // Soong has none: per-file flags in CMake are a difference
        {"export_include_dirs", {"export_include_dirs"}, false},
        {"local_include_dirs", {"local_include_dirs"}, false},
        {"cflags", {"cflags"}, true},
        {"arm_cflags", {"arch.arm.cflags"}, true},
        {"cppflags", {"cppflags"}, true},
        {"conlyflags", {"conlyflags"}, true},
        {"c_std", {"c_std"}, true},
        {"cpp_std", {"cpp_std"}, true},
        {"stl", {"stl"}, true},
        {"version_script", {"version_script"}, true},
        {"ldflags", {"ldflags"}, true},
        // libc comes with every link, in CMake as in Soong.
        {"shared_libs", {"shared_libs", "system_shared_libs"}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.key);
        std::vector<std::string> from_cmake = cmake[c.key];
        std::vector<std::string> from_bp;
        for (const char* bp_key : c.bp_keys)
            for (const std::string& value : module->strings(bp_key))
                if (value != "libc")
                    from_bp.push_back(value);
        if (!c.ordered) {
            std::sort(from_cmake.begin(), from_cmake.end());
            std::sort(from_bp.begin(), from_bp.end());
        }
        EXPECT_EQ(from_cmake, from_bp) << "CMake (left) and Android.bp (right) differ";
    }
}

TEST(BlueprintReader, ReadsWhatAndroidBpUsesAndRefusesTheRest)
{
    static const struct {
        const char* name;
        const char* text;
        const char* error; // "" when the text reads
        const char* field;
        std::vector<std::string> strings;
    } kCases[] = {
        {"string, trailing comma", "m { a: \"x\", }", "", "a", {"x"}},
        {"comments, list with trailing comma",
         "// top\nm { /* b */ l: [\"a\", // c\n \"c\",], }", "", "l", {"a", "c"}},
        {"bool, integer, nested map", "m { v: true, n: -3, t: { x: [\"y\"] } }", "", "n", {"-3"}},
        {"field of a nested map by its path", "m { n: 1, t: { u: { x: [\"y\"] } } }", "", "t.u.x", {"y"}},
        {"path through a value that is no map", "m { n: 1, t: { x: 2 } }", "", "t.x.y", {}},
        {"escaped quote", "m { a: \"q\\\"x\" }", "", "a", {"q\"x"}},
        {"empty list", "m { l: [] }", "", "l", {}},
        {"string not closed", "m { a: \"x }", "line 1: string not closed", "", {}},
        {"missing colon", "m { a \"x\" }", "line 1: expected ':'", "", {}},
        {"missing comma", "m {\n a: 1\n b: 2 }", "line 3: expected ','", "", {}},
        {"variable", "srcs = [\"a\"]\nm {}", "line 1: variables are not read; spell the values out in the module",
         "", {}},
        {"variable as value", "m { a: srcs }", "line 1: 'srcs' is not a value (variables are not read)", "", {}},
        {"concatenation", "m { a: [\"x\"] + [\"y\"] }", "line 1: the + operator is not read; spell the value out",
         "", {}},
        {"field twice", "m {\n a: 1,\n a: 2 }", "line 3: 'a' given twice", "", {}},
        {"comment not closed", "m { /* a: 1 }", "line 1: comment not closed", "", {}},
        {"module not closed", "m { a: 1,", "line 1: expected '}'", "", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const BlueprintFile file = read_blueprint(c.text);
        EXPECT_EQ(file.error, c.error);
        if (*c.error != '\0')
            continue;
        ASSERT_EQ(file.modules.size(), 1u);
        EXPECT_EQ(file.modules[0].type, "m");
        EXPECT_EQ(file.modules[0].strings(c.field), c.strings);
    }
}

} // namespace
