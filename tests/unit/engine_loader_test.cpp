// Where the program looks for its recognition module, by where it runs from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/config.h"
#include "ocr/engine_loader.h"

namespace {

using Paths = std::vector<std::string>;

// Expected order: the build's own module if the program lies below the build folder, then the
// module under the parent of the program's folder, then the configured installation path.
TEST(EngineModuleCandidates, ByThePlaceOfTheProgram) {
    // Links are resolved first because the paths are compared as plain strings. realpath()
    // allocates its result, which is freed once copied.
    char* real_build = realpath(VELLUMIX_BINARY_DIR, nullptr);
    ASSERT_NE(real_build, nullptr);
    const std::string build = real_build;
    free(real_build);
    const std::string build_module = build + "/ocr/libvellumix-ocr.so";
    const std::string installed = VELLUMIX_OCR_MODULE_INSTALLED;
    // The layout below the prefix as installed: bin/ and the library folder.
    const std::string below_prefix =
        installed.substr(installed.find("/lib"));  // "/lib[/triplet]/vellumix/..."
    // The installed path is split at its first "/lib": "/usr/local/lib/vellumix/x.so" would give
    // the prefix "/usr/local" and the rest "/lib/vellumix/x.so".
    const std::string configured_prefix = installed.substr(0, installed.find("/lib"));
    const std::string above_build = build.substr(0, build.rfind('/'));

    struct Case {
        const char* what;
        std::string exe;
        Paths expected;
    };
    const Case cases[] = {
        {"the program in its build folder",
         build + "/vellumix",
         {build_module, above_build + below_prefix, installed}},
        {"a test below the build folder",
         build + "/tests/unit_x",
         {build_module, build + below_prefix, installed}},
        {"a folder beside the build folder with a longer name",
         build + "-other/bin/vellumix",
         {build + "-other" + below_prefix, installed}},
        {"an installed prefix elsewhere",
         "/opt/vx/bin/vellumix",
         {"/opt/vx" + below_prefix, installed}},
        {"the configured prefix, tried once", configured_prefix + "/bin/vellumix", {installed}},
        {"no program file", "", {installed}},
    };
    // An empty path in the table stands for a null argument. Whole lists are compared, so order
    // and duplicates count too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Paths found = ocr_engine_module_candidates(c.exe.empty() ? nullptr : c.exe.c_str());
        EXPECT_EQ(found, c.expected);
    }
}

// A second call must return the same module pointer, and the error argument may be null.
TEST(EngineModule, TheBuildsOwnModuleLoads) {
    std::string error;
    const VellumixOcrModule* module = ocr_engine_module(&error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_EQ(module->abi, VELLUMIX_OCR_MODULE_ABI);
    EXPECT_EQ(ocr_engine_module(nullptr), module);
}

}  // namespace
