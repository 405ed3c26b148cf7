// The save-folder listing on arbitrary file names: a real folder holding them
// lists every one, in ascending byte order of the whole path (a prefix
// first), and each listed path is found again at its own position.
// fuzz-sources: files/image_folder.cpp files/save_name.cpp
#include <fuzzer/FuzzedDataProvider.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "files/image_folder.h"

namespace {

std::string g_root;

void require(bool condition) {
    if (!condition)
        std::abort();
}

// A name a folder can hold: no slash, no NUL, not "." or "..".
std::string entry_name(FuzzedDataProvider& in) {
    std::string name = in.ConsumeRandomLengthString(40);
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '/' || !c; }),
               name.end());
    if (name.empty() || name == "." || name == "..")
        name = "x" + name;
    return name;
}

bool byte_order(const std::string& a, const std::string& b) {
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return c < 0 || (c == 0 && a.size() < b.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (g_file_test("/dev/shm", G_FILE_TEST_IS_DIR))
        g_setenv("TMPDIR", "/dev/shm", TRUE);
    g_autofree char* root = g_dir_make_tmp("vx-fuzz-folder-XXXXXX", nullptr);
    require(root != nullptr);
    g_root = root;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(g_root, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Sometimes the folder is given with a trailing slash, as a setting may be.
    const std::string folder = g_root + "/f" + (in.ConsumeBool() ? "/" : "");
    std::error_code ignored;
    std::filesystem::remove_all(g_root + "/f", ignored);
    require(g_mkdir(folder.c_str(), 0755) == 0);

    std::set<std::string> names;
    const size_t count = in.ConsumeIntegralInRange<size_t>(0, 8);
    for (size_t i = 0; i < count; ++i)
        names.insert(entry_name(in));
    std::vector<std::string> expected;
    for (const std::string& name : names) {
        const std::string path = join_folder_entry(folder, name);
        require(path.size() == folder.size() + name.size() + (folder.back() == '/' ? 0 : 1));
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            continue;  // a name too long for the file system
        std::fclose(file);
        expected.push_back(path);
    }
    std::sort(expected.begin(), expected.end(), byte_order);

    ImageFolderScanner scanner([](const std::string&) { return true; });
    std::vector<std::string> files;
    std::string error;
    require(scanner.scan(folder, &files, &error));
    require(files == expected);
    for (size_t i = 0; i < files.size(); ++i)
        require(find_listed_path(files, files[i]) == static_cast<int>(i));

    // The order alone, on paths that need not exist.
    std::vector<std::string> paths;
    for (size_t i = in.ConsumeIntegralInRange<size_t>(0, 12); i > 0; --i)
        paths.push_back(in.ConsumeRandomLengthString(24));
    std::vector<std::string> sorted = paths;
    sort_image_paths(&sorted);
    require(std::is_sorted(sorted.begin(), sorted.end(), byte_order));
    require(std::is_permutation(sorted.begin(), sorted.end(), paths.begin(), paths.end()));
    return 0;
}
