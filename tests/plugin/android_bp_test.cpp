// SPDX-License-Identifier: Apache-2.0
// Android.bp against the CMake build: the module that Soong builds for the
// vendor image must have the sources, flags, version script and link flags
// that the tested CMake build has, or the device would run a plug-in that no
// test has seen. The CMake side is written at configure time
// (describe_plugin_build.cmake) from the targets themselves. The conformance
// test's module must build the program CMake builds, with the committed
// digest; the licence module must name the LICENSE file; and every property
// of every module must be one that Soong takes for that module type (bpfmt
// formats any name, and a misspelt one fails only in the vendor tree's
// build). The template of the host library's prebuilt in
// docs/integrating.md is held to the same property set.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "blueprint_reader.h"

namespace {

// Loads Blueprint text and build descriptions from paths given by macros, turns both into plain
// string lists and compares them. The AndroidBp fixture parses the two sides anew for each of its
// tests and finds the plug-in's module by the name that CMake wrote. The refused_properties
// overloads check parsed modules against tables that are built once, on first use. The tests
// outside the fixture feed literals or the guide's fenced blocks to the same reader and checker. A
// file that cannot be opened reads as empty text here, so each test relies on a later assertion
// that something expected was found.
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
    // A repeated key appends to its list in file order, which the ordered comparisons of flags
    // depend on.
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The first space splits the line: "cflags -DA -DB" gives the key cflags and the single
        // value "-DA -DB". A line without a space is dropped, while a key followed by one trailing
        // space gets an empty string as a value.
        const size_t space = line.find(' ');
        if (space != std::string::npos)
            out[line.substr(0, space)].push_back(line.substr(space + 1));
    }
    return out;
}

// The properties Soong's module types take, as its documentation lists them
// (build/soong: android/module.go's common properties, cc/compiler.go,
// cc/linker.go, cc/library.go, cc/test.go, cc/prebuilt.go, android/license.go,
// android/package.go). A property that is not here is refused: add it here
// when a module needs it, after checking that Soong takes it.
const std::set<std::string>& common_properties()
{
    // A name that is also a key of variant_maps() (arch, multilib, target) has to stay in this
    // set: the walk tests a name here first and would refuse it before looking at its variants.
    static const std::set<std::string> kNames = {
        "name", "enabled", "defaults", "visibility", "licenses", "owner", "notice", "required",
        "host_required", "target_required", "compile_multilib", "multilib", "arch", "target",
        "host_supported", "device_supported", "vendor", "proprietary", "soc_specific", "device_specific",
        "product_specific", "system_ext_specific", "vendor_available", "product_available", "odm_available",
        "recovery", "recovery_available", "ramdisk", "ramdisk_available", "vendor_ramdisk",
        "vendor_ramdisk_available", "debug_ramdisk", "native_bridge_supported", "apex_available",
        "min_sdk_version", "sdk_version", "init_rc", "vintf_fragments", "dist", "dists", "stem", "suffix",
        "relative_install_path", "installable", "strip", "check_elf_files", "sanitize", "lto", "pgo",
        "afdo", "stl", "system_shared_libs", "shared_libs", "static_libs", "whole_static_libs",
        "header_libs", "runtime_libs", "exclude_shared_libs", "exclude_static_libs", "exclude_header_libs",
        "exclude_runtime_libs", "export_shared_lib_headers", "export_static_lib_headers",
        "export_header_lib_headers", "export_generated_headers", "export_include_dirs",
        "export_system_include_dirs", "ldflags", "version_script", "symbol_ordering_file",
        "unexported_symbols_list", "force_symbols_not_weak_list", "force_symbols_weak_list",
        "pack_relocations", "allow_undefined_symbols", "nocrt", "no_libcrt", "use_version_lib",
        "double_loadable", "srcs", "exclude_srcs", "generated_sources", "generated_headers",
        "exclude_generated_sources", "cflags", "cppflags", "conlyflags", "asflags", "yaccflags",
        "local_include_dirs", "include_dirs", "c_std", "cpp_std", "gnu_extensions", "rtti",
        "instruction_set", "openmp", "aidl", "proto", "lex", "yacc", "sysprop", "tidy", "tidy_checks",
        "tidy_checks_as_errors", "tidy_flags", "tidy_disabled_srcs", "tidy_timeout_srcs",
        "header_abi_checker", "use_clang_lld", "static_executable", "bazel_module",
    };
    return kNames;
}

// Maps each known module type to the full set of names it may hold. A type without an entry is
// refused as a whole, so a new kind of module in Android.bp needs one here.
const std::map<std::string, std::set<std::string>>& module_type_properties()
{
    // The lambda runs once, when the static is initialised, so the returned reference stays valid
    // and the sets are not rebuilt on each call.
    static const std::map<std::string, std::set<std::string>> kTypes = [] {
        std::map<std::string, std::set<std::string>> t;
        // Starts from a copy of the common set, so the names added below stay with this type:
        // gtest, added for cc_test, is still refused on a library.
        t["cc_library_shared"] = common_properties();
        for (const char* name : {"vndk", "llndk", "stubs", "static", "shared", "unique_host_soname",
                                 "inject_bssl_hash", "target_sdk_version", "export_llndk_headers"})
            t["cc_library_shared"].insert(name);
        t["cc_test"] = common_properties();
        for (const char* name : {"gtest", "isolated", "test_suites", "test_config", "test_config_template",
                                 "auto_gen_config", "test_options", "test_min_api_level", "test_per_src",
                                 "no_named_install_directory", "require_root", "disable_framework",
                                 "data", "data_bins", "data_libs", "data_native_bins", "test_mainline_modules",
                                 "per_testcase_directory", "host_common_data"})
            t["cc_test"].insert(name);
        t["cc_prebuilt_library_shared"] = common_properties();
        // Some of these, such as srcs, are in the common set already; inserting them into a set
        // again changes nothing.
        for (const char* name : {"srcs", "prefer", "use_source_config_var", "shared", "static",
                                 "check_elf_files", "allow_undefined_symbols", "export_include_dirs",
                                 "export_system_include_dirs", "sanitized", "stubs", "vndk"})
            t["cc_prebuilt_library_shared"].insert(name);
        // The last three types do not start from the common set. That is why srcs in a license
        // module is refused, as is any arch or target block there.
        t["license"] = {"name", "visibility", "license_kinds", "copyright_notice", "license_text", "package_name"};
        t["package"] = {"default_visibility", "default_applicable_licenses"};
        t["soong_namespace"] = {"imports"};
        return t;
    }();
    return kTypes;
}

// Maps whose keys are variants, each holding module properties again.
const std::map<std::string, std::set<std::string>>& variant_maps()
{
    // The outer key is the property and the inner set holds the variant names it may have. A
    // variant's own map is walked like a module, so target may appear again below arch.arm.
    static const std::map<std::string, std::set<std::string>> kMaps = {
        {"arch", {"arm", "arm64", "x86", "x86_64", "riscv64"}},
        {"multilib", {"lib32", "lib64", "first", "both"}},
        {"target", {"android", "host", "linux", "linux_glibc", "linux_musl", "linux_bionic", "darwin",
                    "windows", "not_windows", "vendor", "product", "recovery", "ramdisk", "vendor_ramdisk",
                    "android_arm", "android_arm64", "android_x86", "android_x86_64", "glibc", "musl", "bionic",
                    "native_bridge"}},
    };
    return kMaps;
}

// "module type: property path" for each property Soong would refuse.
std::vector<std::string> refused_properties(const BlueprintModule& module)
{
    // Paths are collected rather than stopping at the first, so one run shows every refused name
    // of the module.
    std::vector<std::string> refused;
    const auto type = module_type_properties().find(module.type);
    // With no set to compare against, the properties are not looked at and this single entry
    // stands for the module. The line is the one where the module's type was read.
    if (type == module_type_properties().end())
        return {module.type + ": a module type this check does not know (line " + std::to_string(module.line) +
                ")"};
    const std::set<std::string>& allowed = type->second;
    // Returns the refused paths below `prefix`.
    struct Walker {
        // These refer to locals and to the caller's module; that holds because the walker does not
        // outlive this call.
        const std::set<std::string>& allowed;
        std::vector<std::string>& refused;
        const std::string& type;
        // Recurses one level per variant, with the path so far in prefix. For arch: { arm: {
        // cflags: [], cflag: [] } } the first call accepts arch, the second runs with the prefix
        // "arch.arm." and accepts cflags, then records "arch.arm.cflag".
        void walk(const std::vector<std::pair<std::string, BlueprintValue>>& fields, const std::string& prefix,
                  bool top)
        {
            for (const auto& field : fields) {
                const std::string path = prefix + field.first;
                // A variant adjusts a module that already has its name, so name passes at the top
                // level and is refused below it. The continue keeps a refused map from being
                // opened, which gives one entry for it and none for its contents.
                if (!allowed.count(field.first) || (!top && field.first == "name")) {
                    refused.push_back(type + ": " + path);
                    continue;
                }
                // Just the variant maps are opened. The names inside another map, such as llndk:
                // {}, are not compared with anything.
                const auto variants = variant_maps().find(field.first);
                if (variants == variant_maps().end())
                    continue;
                // Without this test, arch: "arm" would have no fields to loop over and would pass
                // unnoticed.
                if (field.second.kind != BlueprintValue::Kind::Map) {
                    refused.push_back(type + ": " + path + " (not a map)");
                    continue;
                }
                for (const auto& variant : field.second.fields) {
                    // An unknown variant and a known one whose value is not a map are recorded
                    // alike, by path: armv7 under arch gives "arch.armv7".
                    if (!variants->second.count(variant.first) || variant.second.kind != BlueprintValue::Kind::Map)
                        refused.push_back(type + ": " + path + "." + variant.first);
                    else
                        walk(variant.second.fields, path + "." + variant.first + ".", false);
                }
            }
        }
    } walker{allowed, refused, module.type};
    walker.walk(module.fields, "", true);
    return refused;
}

// Joins the results of all modules in file order. Check file.error before relying on an empty
// result: after a syntax error the file holds just the modules read before it.
std::vector<std::string> refused_properties(const BlueprintFile& file)
{
    std::vector<std::string> refused;
    for (const BlueprintModule& module : file.modules)
        for (const std::string& r : refused_properties(module))
            refused.push_back(r);
    return refused;
}

// Holds both builds for the tests that compare them. A failed ASSERT in SetUp makes GoogleTest
// skip the test body, so the tests may use module without a null check.
class AndroidBp : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmake = read_description(read_file(ZANDREL_PLUGIN_BUILD_DESCRIPTION));
        // operator[] creates an empty list for a missing key, so a missing or empty description
        // shows up as size 0 here. The macro is joined to the message at compile time and
        // therefore has to be a string literal.
        ASSERT_EQ(cmake["name"].size(), 1u) << "no description of the CMake build in " ZANDREL_PLUGIN_BUILD_DESCRIPTION;
        bp = read_blueprint(read_file(ZANDREL_ANDROID_BP));
        // Has to come before the lookup: a syntax error would otherwise be reported as a missing
        // module when the module stands after it.
        ASSERT_EQ(bp.error, "") << ZANDREL_ANDROID_BP;
        module = bp.module_named(cmake["name"][0]);
        ASSERT_NE(module, nullptr) << "Android.bp has no module " << cmake["name"][0];
    }
    // Keys to values in file order. It is not const because the tests look keys up with
    // operator[], which inserts an empty list for an absent one.
    std::map<std::string, std::vector<std::string>> cmake;
    // Owns the modules that the pointer below refers to; assigning to it or changing its module
    // list after SetUp would leave that pointer dangling.
    BlueprintFile bp;
    const BlueprintModule* module = nullptr;
};

// The reader keeps a bool as its source text, hence the comparison with "true". strings() turns a
// single value into a list of one, so compile_multilib: "32" equals {"32"}.
TEST_F(AndroidBp, PluginIsA32BitVendorSharedLibrary)
{
    EXPECT_EQ(module->type, "cc_library_shared");
    ASSERT_NE(module->find("vendor"), nullptr);
    EXPECT_EQ(module->find("vendor")->text, "true");
    EXPECT_EQ(module->strings("compile_multilib"), std::vector<std::string>{"32"});
}

// One table row per property. A key absent from the description and a property absent from the
// module both come out as empty lists and agree, so a flag added to one build alone makes its row
// fail.
TEST_F(AndroidBp, SourcesFlagsAndLinkingEqualTheCMakeBuild)
{
    // Flags keep their order (a later flag overrides an earlier one);
    // sources, folders and libraries are sets.
    static const struct {
        const char* key;                  // in the CMake description
        // Paths with dots reach into nested maps, as in arch.arm.cflags. An empty list leaves the
        // Blueprint side empty, so a single CMake value under that key fails the row.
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
        // A copy, since the sort below must not reorder the fixture's own list.
        std::vector<std::string> from_cmake = cmake[c.key];
        std::vector<std::string> from_bp;
        // Values are joined in the order of the keys. With shared_libs: ["liblog"] and
        // system_shared_libs: ["libc"] the result is {"liblog"}. The filter works on the Blueprint
        // side alone, so the description must not list libc.
        for (const char* bp_key : c.bp_keys)
            for (const std::string& value : module->strings(bp_key))
                if (value != "libc")
                    from_bp.push_back(value);
        // Sorting removes the order but not repeats: a source listed twice on one side and once on
        // the other still fails.
        if (!c.ordered) {
            std::sort(from_cmake.begin(), from_cmake.end());
            std::sort(from_bp.begin(), from_bp.end());
        }
        EXPECT_EQ(from_cmake, from_bp) << "CMake (left) and Android.bp (right) differ";
    }
}

// Comparing with an empty list, rather than asking whether the result is empty, makes GoogleTest
// print the refused paths when this fails.
TEST_F(AndroidBp, EveryPropertyIsOneSoongTakesForItsModuleType)
{
    EXPECT_EQ(refused_properties(bp), std::vector<std::string>{}) << "Android.bp";
}

// Guards the checker itself: a walk that accepted everything would let the test of the real
// Android.bp pass. Each refusal is expected by its exact path, and an empty list means that the
// module is accepted.
TEST(AndroidBpProperties, RefusesWhatSoongWouldRefuse)
{
    static const struct {
        const char* name;
        const char* text;
        std::vector<std::string> refused;
    } kCases[] = {
        {"the plug-in's properties", "cc_library_shared { name: \"a\", vendor: true, stl: \"none\" }", {}},
        {"a misspelt property", "cc_library_shared { name: \"a\", vendor_only_typo: true }",
         {"cc_library_shared: vendor_only_typo"}},
        {"a cc_test property on a library", "cc_library_shared { name: \"a\", gtest: false }",
         {"cc_library_shared: gtest"}},
        {"a library property on a test", "cc_test { name: \"a\", gtest: false, llndk: {} }", {"cc_test: llndk"}},
        {"under arch", "cc_library_shared { name: \"a\", arch: { arm: { cflags: [], cflag: [] } } }",
         {"cc_library_shared: arch.arm.cflag"}},
        {"an architecture that is none", "cc_library_shared { name: \"a\", arch: { armv7: { cflags: [] } } }",
         {"cc_library_shared: arch.armv7"}},
        {"a name inside arch", "cc_library_shared { name: \"a\", arch: { arm: { name: \"b\" } } }",
         {"cc_library_shared: arch.arm.name"}},
        {"a licence's kinds", "license { name: \"l\", license_kinds: [], license_text: [] }", {}},
        {"a licence with a library property", "license { name: \"l\", srcs: [] }", {"license: srcs"}},
        {"an unknown module type", "cc_libary_shared { name: \"a\" }",
         {"cc_libary_shared: a module type this check does not know (line 1)"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const BlueprintFile file = read_blueprint(c.text);
        // A text that does not parse would give few or no refusals for the wrong reason, so the
        // test stops there instead of comparing.
        ASSERT_EQ(file.error, "");
        EXPECT_EQ(refused_properties(file), c.refused);
    }
}

// Compares the second program in the same way, but against its own description file. The digest
// has to match as well, since the device's test is built with it as a macro.
TEST_F(AndroidBp, ConformanceTestIsTheProgramCMakeBuildsWithTheCommittedDigest)
{
    const auto conformance = read_description(read_file(ZANDREL_CONFORMANCE_BUILD_DESCRIPTION));
    // A key exists just when a value was stored for it, so once this passes, at("digest")[0] is
    // valid further down.
    ASSERT_EQ(conformance.count("digest"), 1u) << "no description in " ZANDREL_CONFORMANCE_BUILD_DESCRIPTION;
    const BlueprintModule* test = bp.module_named("zandrel_conformance_test");
    ASSERT_NE(test, nullptr) << "Android.bp has no module zandrel_conformance_test";
    EXPECT_EQ(test->type, "cc_test");
    ASSERT_NE(test->find("vendor"), nullptr);
    EXPECT_EQ(test->find("vendor")->text, "true");
    EXPECT_EQ(test->strings("compile_multilib"), std::vector<std::string>{"32"});
    ASSERT_NE(test->find("gtest"), nullptr);
    EXPECT_EQ(test->find("gtest")->text, "false");

    // The map is const, so at() is used; it throws if the description has no srcs line, which ends
    // the test as a failure.
    std::vector<std::string> from_cmake = conformance.at("srcs");
    std::vector<std::string> from_bp = test->strings("srcs");
    std::sort(from_cmake.begin(), from_cmake.end());
    std::sort(from_bp.begin(), from_bp.end());
    EXPECT_EQ(from_cmake, from_bp) << "CMake (left) and Android.bp (right) differ";

    // For a digest of abc this is -DZANDREL_EXPECTED_LSC_DIGEST="abc", quotes included. Android.bp
    // writes those quotes as \" inside its own string and the reader takes the backslashes off, so
    // the two can be compared directly.
    const std::string define = "-DZANDREL_EXPECTED_LSC_DIGEST=\"" + conformance.at("digest")[0] + "\"";
    const std::vector<std::string> cflags = test->strings("cflags");
    // The flag must be one whole element of cflags; an element that holds it among other text does
    // not match.
    EXPECT_NE(std::find(cflags.begin(), cflags.end(), define), cflags.end())
        << "Android.bp's cflags of zandrel_conformance_test do not hold " << define;
}

// Follows the chain from the package module's default, through the license module it names, to the
// text of the file. Each step is asserted first because the next one dereferences its result.
TEST_F(AndroidBp, EveryModuleIsUnderTheApacheLicenceOfTheLicenseFile)
{
    const BlueprintModule* package = nullptr;
    // There is no early exit, so with several package modules the last one would be used.
    for (const BlueprintModule& m : bp.modules)
        if (m.type == "package")
            package = &m;
    ASSERT_NE(package, nullptr) << "Android.bp has no package module";
    const std::vector<std::string> licences = package->strings("default_applicable_licenses");
    ASSERT_EQ(licences.size(), 1u);
    // The lookup compares plain names, so the default has to be written as the bare module name,
    // without a path or a colon.
    const BlueprintModule* licence = bp.module_named(licences[0]);
    ASSERT_NE(licence, nullptr) << "Android.bp has no module " << licences[0];
    EXPECT_EQ(licence->type, "license");
    EXPECT_EQ(licence->strings("license_kinds"), std::vector<std::string>{"SPDX-license-identifier-Apache-2.0"});
    EXPECT_EQ(licence->strings("license_text"), std::vector<std::string>{"LICENSE"});
    // Matches the title lines with their exact newline and indentation, so a reflowed copy or one
    // with CRLF line ends fails.
    EXPECT_NE(read_file(ZANDREL_LICENSE_FILE).find("Apache License\n                           Version 2.0"),
              std::string::npos)
        << ZANDREL_LICENSE_FILE " is not the Apache License 2.0";
}

// The Blueprint blocks of docs/integrating.md (```bp ... ```), which an
// integrator copies into the vendor tree: they read, and their properties
// are ones Soong takes.
TEST(IntegratingDoc, BlueprintTemplatesReadAndTakeOnlySoongsProperties)
{
    const std::string doc = read_file(ZANDREL_INTEGRATING_DOC);
    // Gathers the modules of all blocks, because each parsed file is gone at the end of its turn
    // of the loop.
    std::vector<BlueprintModule> modules;
    size_t at = 0;
    int blocks = 0;
    while ((at = doc.find("\n```bp\n", at)) != std::string::npos) {
        // The opening fence, counted with both of its newlines, is 7 characters long. For a
        // document of "\n```bp\nm {}\n```" the match is at 0, start is 7, end is 11 and the block
        // is the 4 characters "m {}".
        const size_t start = at + 7;
        const size_t end = doc.find("\n```", start);
        ASSERT_NE(end, std::string::npos) << "a ```bp block is not closed";
        const BlueprintFile file = read_blueprint(doc.substr(start, end - start));
        // These are EXPECTs so that the later blocks are still read. Line numbers in an error
        // count from the block's first line, not from the top of the document.
        EXPECT_EQ(file.error, "") << "block " << blocks;
        EXPECT_EQ(refused_properties(file), std::vector<std::string>{}) << "block " << blocks;
        modules.insert(modules.end(), file.modules.begin(), file.modules.end());
        ++blocks;
        // Continues at the closing fence, which cannot match the opening pattern unless bp follows
        // it.
        at = end;
    }
    // The modules come from several files, so module_named() cannot serve here. strings("name") is
    // empty for a module without a name, which needs no null check.
    const auto prebuilt = std::find_if(modules.begin(), modules.end(), [](const BlueprintModule& m) {
        return m.type == "cc_prebuilt_library_shared" && m.strings("name") == std::vector<std::string>{
                                                                                "libovrada2_sensor_modules"};
    });
    ASSERT_NE(prebuilt, modules.end()) << "no template of the host library's cc_prebuilt_library_shared";
    ASSERT_NE(prebuilt->find("vendor"), nullptr);
    EXPECT_EQ(prebuilt->find("vendor")->text, "true");
    EXPECT_EQ(prebuilt->strings("compile_multilib"), std::vector<std::string>{"32"});
}

// Pins both halves of the reader: the values it yields and the exact message, with its line, for
// syntax it refuses. A change to an error text in the reader has to be made here too.
TEST(BlueprintReader, ReadsWhatAndroidBpUsesAndRefusesTheRest)
{
    static const struct {
        const char* name;
        const char* text;
        const char* error; // "" when the text reads
        // Path given to strings(). It stays empty in the failing cases, which end before it is
        // used.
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
        // After an expected error there is no complete module to look into, so the case ends with
        // the message.
        if (*c.error != '\0')
            continue;
        ASSERT_EQ(file.modules.size(), 1u);
        EXPECT_EQ(file.modules[0].type, "m");
        // An empty expectation covers both an empty list and a path that leads nowhere, such as
        // t.x.y where t.x is the integer 2; strings() does not tell them apart.
        EXPECT_EQ(file.modules[0].strings(c.field), c.strings);
    }
}

} // namespace
