// The list of image files in the save folder, and a scanner that remembers
// which entries it has already probed. No GTK window; GdkPixbuf only for the
// format probe.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

// Whether GdkPixbuf recognises the file's format from its header.
bool probe_image_file(const std::string& path);

// Whether an image of this size can be shown: above it, decoding alone takes
// gigabytes and seconds, and the window could not be that large anyway.
constexpr int kMaxShownSide = 16384;
constexpr long long kMaxShownPixels = 64LL * 1024 * 1024;
inline bool showable_image_size(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxShownSide && height <= kMaxShownSide &&
           static_cast<long long>(width) * height <= kMaxShownPixels;
}

// Byte-wise ascending order of whole paths (a prefix first).
void sort_image_paths(std::vector<std::string>* paths);

// Position of `path` in `paths`, runs of slashes counting as one; -1 if absent.
int find_listed_path(const std::vector<std::string>& paths, const std::string& path);

// The folder path joined with an entry name, adding a slash only when the
// folder does not already end in one.
std::string join_folder_entry(const std::string& folder, const std::string& name);

class ImageFolderScanner {
public:
    using Probe = std::function<bool(const std::string& path)>;
    explicit ImageFolderScanner(Probe probe = probe_image_file);

    // Lists the regular files (links followed) of `folder` that the probe
    // accepts, sorted. A missing folder is an empty list. Returns false with
    // the first problem in `error` when the folder or one of its entries could
    // not be read; `files` then holds every image that could be examined.
    // Entries whose device, inode, size, modification and change times are
    // unchanged since the previous scan of the same folder are not probed
    // again.
    bool scan(const std::string& folder, std::vector<std::string>* files, std::string* error);

    // Number of probes run so far.
    size_t probes() const { return probe_count; }

private:
    struct Seen {
        dev_t device;
        ino_t inode;
        off_t size;
        struct timespec modified;
        struct timespec changed;
        bool image;
    };
    Probe probe;
    size_t probe_count = 0;
    std::string cached_folder;
    std::unordered_map<std::string, Seen> cache;  // by entry name
};
