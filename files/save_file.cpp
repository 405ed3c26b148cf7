// Writing saved images: PNG encoding, the no-replace save, the replacing save.
#include "files/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <glib/gstdio.h>

#include "app/i18n.h"
#include "files/save_name.h"

namespace {

// zlib level 3: the pixels are the same at every level, and on screenshots
// level 3 is about as fast as level 1 and smaller than libpng's default 6,
// which takes half as long again (bench/files_bench.cpp).
constexpr const char* kCompression = "3";

// Paths in messages need not be UTF-8: they are shown readably.
std::string folder_error(const std::string& folder, int err) {
    g_autofree char* shown = g_filename_display_name(folder.c_str());
    /* TRANSLATORS: %s are a folder path and the system's reason. */
    g_autofree char* text =
        g_strdup_printf(_("Cannot create the folder '%s': %s"), shown, g_strerror(err));
    return text;
}

std::string write_error(const std::string& folder, int err) {
    g_autofree char* shown = g_filename_display_name(folder.c_str());
    /* TRANSLATORS: %s are a folder path and the system's reason. */
    g_autofree char* text =
        g_strdup_printf(_("Cannot write a file in '%s': %s"), shown, g_strerror(err));
    return text;
}

// The data on the disk before the file gets its name: a name is written out
// within seconds, the data of a new file much later, and a crash in between
// would leave the picture as an empty file. File systems that cannot sync
// say EINVAL.
bool sync_data(int fd, int* err) {
    if (fsync(fd) == 0 || errno == EINVAL)
        return true;
    *err = errno;
    return false;
}

// The new name on the disk too: without this a crash soon after the save
// would lose the file, its data synced or not.
bool sync_folder(const std::string& folder, std::string* error) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = write_error(folder, errno);
        return false;
    }
    int err = 0;
    const bool ok = sync_data(fd, &err);
    close(fd);
    if (!ok)
        *error = write_error(folder, err);
    return ok;
}

bool write_all(int fd, const std::string& data, int* err) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *err = errno;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// An unnamed file in the folder (O_TMPFILE), or -1 with errno set. Not every
// file system supports it.
int open_unnamed(const std::string& folder) {
#ifdef O_TMPFILE
    return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    (void)folder;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

bool unnamed_unsupported(int err) {
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

// Gives the written file the first free name. `link_to(candidate)` returns 0
// or -1 with errno; EEXIST moves on to the next suffix.
template <typename Link>
bool place_under_free_name(const std::string& folder, const std::string& stamp, Link link_to,
                           std::string* path, int* err) {
    for (unsigned long counter = 0;; ++counter) {
        std::string candidate = save_candidate_path(folder, stamp, counter);
        if (link_to(candidate) == 0) {
            *path = std::move(candidate);
            return true;
        }
        if (errno != EEXIST) {
            *err = errno;
            return false;
        }
    }
}

bool link_noreplace(const char* from, const char* to) {
    if (link(from, to) == 0)
        return true;
    // File systems without hard links: a rename that refuses to replace.
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOTSUP)
        return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0;
    return false;
}

// The fallback for file systems without unnamed files: a hidden temporary
// beside the final name, removed again whatever happens.
bool write_through_temporary(const std::string& folder, const std::string& stamp,
                             const std::string& data, std::string* path, std::string* error) {
    std::string temp = folder + "/.Vellumix-XXXXXX";
    const int fd = g_mkstemp_full(temp.data(), O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = write_error(folder, errno);
        return false;
    }
    int err = 0;
    bool ok = write_all(fd, data, &err) && sync_data(fd, &err);
    if (close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    if (ok) {
        ok = place_under_free_name(
            folder, stamp,
            [&](const std::string& candidate) {
                return link_noreplace(temp.c_str(), candidate.c_str()) ? 0 : -1;
            },
            path, &err);
    }
    g_unlink(temp.c_str());  // already gone when it was renamed into place
    if (!ok)
        *error = write_error(folder, err);
    return ok;
}

}  // namespace

bool encode_png(GdkPixbuf* image, std::string* data, std::string* error) {
    g_autofree gchar* buffer = nullptr;
    gsize size = 0;
    g_autoptr(GError) gerror = nullptr;
    if (!gdk_pixbuf_save_to_buffer(image, &buffer, &size, "png", &gerror, "compression",
                                   kCompression, nullptr)) {
        *error = gerror != nullptr ? gerror->message : _("Unknown error");
        return false;
    }
    data->assign(buffer, size);
    return true;
}

bool make_save_folder(const std::string& folder, std::string* error) {
    if (folder.empty()) {
        *error = folder_error(folder, ENOENT);
        return false;
    }
    if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
        *error = folder_error(folder, errno);
        return false;
    }
    return true;
}

bool first_free_save_path(const std::string& folder, const std::string& stamp, std::string* path,
                          std::string* error) {
    if (!make_save_folder(folder, error))
        return false;
    for (unsigned long counter = 0;; ++counter) {
        std::string candidate = save_candidate_path(folder, stamp, counter);
        struct stat st;
        if (stat(candidate.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                *path = std::move(candidate);
                return true;
            }
            const int err = errno;
            g_autofree char* shown = g_filename_display_name(candidate.c_str());
            /* TRANSLATORS: %s are a file path and the system's reason. */
            g_autofree char* text =
                g_strdup_printf(_("Cannot examine '%s': %s"), shown, g_strerror(err));
            *error = text;
            return false;
        }
    }
}

bool write_new_save_file(const std::string& folder, const std::string& stamp,
                         const std::string& data, std::string* path, std::string* error) {
    if (!make_save_folder(folder, error))
        return false;
    int err = 0;
    const int fd = open_unnamed(folder);
    if (fd >= 0) {
        if (!write_all(fd, data, &err) || !sync_data(fd, &err)) {
            close(fd);  // the unnamed file goes with its descriptor
            *error = write_error(folder, err);
            return false;
        }
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const bool placed = place_under_free_name(
            folder, stamp,
            [&](const std::string& candidate) {
                return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(),
                              AT_SYMLINK_FOLLOW);
            },
            path, &err);
        close(fd);
        if (placed)
            return sync_folder(folder, error);
        if (err != ENOENT) {
            *error = write_error(folder, err);
            return false;
        }
        // No /proc to link from: fall through to a named temporary.
    } else if (!unnamed_unsupported(errno)) {
        *error = write_error(folder, errno);
        return false;
    }
    return write_through_temporary(folder, stamp, data, path, error) && sync_folder(folder, error);
}

bool replace_file_contents(const std::string& path, const std::string& data, std::string* error) {
    // The new file takes the place of the old one rather than its content, so
    // it would get the default permissions: a picture only its owner could
    // read would become readable by everyone.
    int mode = 0666;
    struct stat old;
    if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        mode = static_cast<int>(old.st_mode & 0777);
    g_autoptr(GError) gerror = nullptr;
    if (!g_file_set_contents_full(path.c_str(), data.data(), static_cast<gssize>(data.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, mode, &gerror)) {
        *error = gerror != nullptr ? gerror->message : _("Unknown error");
        return false;
    }
    return true;
}
