// Files for tests: a private scratch folder, and reading files and folders
// back.
#pragma once

#include <string>
#include <vector>

namespace vxtest {

// A new empty folder /tmp/<prefix>-XXXXXX for the lifetime of the object,
// then removed with everything in it, read-only parts included (a failed
// removal fails the running test). Unmount anything mounted inside first.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The whole file, or "<missing>" when it cannot be read.
std::string read_file(const std::string& path);

// The names in a folder (hidden ones included), in the order the system
// gives them; none when it cannot be read.
std::vector<std::string> list_folder(const std::string& folder);

}  // namespace vxtest
