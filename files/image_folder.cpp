// The save folder listing: order, lookup and the probing scanner.
#include "files/image_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include "files/save_name.h"

namespace {

// Nanoseconds count too, so a file rewritten within the same second is still seen as changed.
bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::string entry_error(const char* name, int err) {
    return std::string(name) + ": " + g_strerror(err);
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

bool probe_image_file(const std::string& path) {
    return gdk_pixbuf_get_file_info(path.c_str(), nullptr, nullptr) != nullptr;
}

void sort_image_paths(std::vector<std::string>* paths) {
    // std::string compares through char_traits<char>, which orders bytes as
    // unsigned values: ASCII before any byte of a multi-byte sequence.
    std::sort(paths->begin(), paths->end());
}

// A linear search, although the list is sorted: paths that differ only in runs of slashes are
// equal here but sort apart, so a binary search could miss one.
int find_listed_path(const std::vector<std::string>& paths, const std::string& path) {
    for (size_t i = 0; i < paths.size(); ++i) {
        if (same_path_text(paths[i], path))
            return static_cast<int>(i);
    }
    return -1;
}

std::string join_folder_entry(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

ImageFolderScanner::ImageFolderScanner(Probe probe_) : probe(std::move(probe_)) {}

// Each pass moves the entries it meets from `cache` into `next`, probing only new or changed ones,
// and then makes `next` the cache. Names no longer in the folder stay behind and are dropped with
// the old map.
bool ImageFolderScanner::scan(const std::string& folder, std::vector<std::string>* files,
                              std::string* error) {
    files->clear();
    // The cache is keyed by entry name alone, so results from another folder would be mistaken for
    // files of the same name here.
    if (folder != cached_folder) {
        cache.clear();
        cached_folder = folder;
    }
    struct stat folder_stat;
    if (stat(folder.c_str(), &folder_stat) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            cache.clear();
            return true;  // nothing there: an empty list, not a problem
        }
        *error = g_strerror(errno);
        return false;
    }
    // O_NONBLOCK: never wait on a FIFO given as the folder.
    const int dir_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (dir_fd < 0) {
        *error = g_strerror(errno);
        return false;
    }
    // On success the stream owns `dir_fd`, and closedir closes it; only when fdopendir fails must
    // it be closed by hand.
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(dir_fd));
    if (!dir) {
        *error = g_strerror(errno);
        close(dir_fd);
        return false;
    }

    bool ok = true;
    std::unordered_map<std::string, Seen> next;
    next.reserve(cache.size());
    for (;;) {
        // readdir returns null both at the end and on failure, and leaves errno alone at the end,
        // so a value left by an earlier call would look like a read error.
        errno = 0;
        const struct dirent* entry = readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0 && ok) {
                *error = g_strerror(errno);
                ok = false;
            }
            break;
        }
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        // Links and entries of unknown type pass this filter, because only the stat below tells
        // what they really are.
        if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK && entry->d_type != DT_REG)
            continue;  // folders, FIFOs, sockets, devices: never opened
        struct stat st;
        if (fstatat(dir_fd, name, &st, 0) != 0) {
            // A dangling link is simply not an image; anything else (a link
            // loop, no permission) is reported, and the scan goes on.
            if (errno != ENOENT && ok) {
                *error = entry_error(name, errno);
                ok = false;
            }
            continue;
        }
        if (!S_ISREG(st.st_mode))
            continue;
        std::string path = join_folder_entry(folder, name);
        auto node = cache.extract(name);
        // The emptiness test must come first, since an empty node has no mapped value. The change
        // time catches a file rewritten in place whose modification time was then set back.
        if (node.empty() || node.mapped().device != st.st_dev || node.mapped().inode != st.st_ino ||
            node.mapped().size != st.st_size || !same_time(node.mapped().modified, st.st_mtim) ||
            !same_time(node.mapped().changed, st.st_ctim)) {
            ++probe_count;
            const Seen seen{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, probe(path)};
            if (seen.image)
                files->push_back(path);
            // Rejected files are remembered as well, so an unchanged text file is not probed at
            // every scan.
            next.emplace(name, seen);
            continue;
        }
        if (node.mapped().image)
            files->push_back(std::move(path));
        next.insert(std::move(node));
    }
    // This happens after a partial failure too: an entry that could not be examined is missing
    // from the new cache and is probed when it next can be.
    cache = std::move(next);
    sort_image_paths(files);
    return ok;
}
