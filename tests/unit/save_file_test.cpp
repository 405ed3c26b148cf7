// Automatic names and the no-replace save: suffixes, links and folders in the
// way, a full and a read-only file system, two processes saving under the
// same stamp at once, and a crash right after a save.
#include "files/save_file.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <glib/gstdio.h>

#include "files/save_name.h"
#include "support/file_support.h"

namespace {

// Exercises the two ways a picture reaches the disk: write_new_save_file, which takes the first
// unused automatic name and never replaces an entry, and replace_file_contents, which swaps the
// contents of a chosen path. The name helpers are tested first, since the later tests use
// save_candidate_path to predict where a save must land. The fixture supplies a scratch root and
// small mounted file systems, which TearDown detaches. Tests use one fixed stamp, so saves into
// the same folder collide on purpose and differ only by their suffix. Mounting needs root.
const std::string kStamp = "2024-05-01_14-03-07";

// A failed ASSERT returns from this helper only; the calling test is marked as failed but goes on.
void write_file(const std::string& path, const std::string& data) {
    ASSERT_TRUE(g_file_set_contents(path.c_str(), data.data(), data.size(), nullptr)) << path;
}

// Comparing SHA-256 texts keeps sets of large pictures small and a failure message readable.
std::string digest(const std::string& data) {
    g_autofree gchar* sum = g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(data.data()), data.size());
    return sum;
}

// Every entry of a folder, hidden ones included.
std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    // A folder that cannot be opened gives an empty set, just like an empty folder.
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (dir == nullptr)
        return names;
    // GLib leaves out "." and ".." but returns other dot names, so a forgotten temporary file
    // shows up in the tests that compare entries. The name belongs to the GDir and is copied into
    // the set before the next read.
    while (const char* name = g_dir_read_name(dir))
        names.insert(name);
    g_dir_close(dir);
    return names;
}

// Random bytes do not compress: the size on disk is the size of the data.
std::string noise(size_t size, unsigned seed) {
    std::string data(size, '\0');
    for (char& c : data) {
        // Unsigned arithmetic wraps by definition, so a seed gives the same bytes in every
        // process. The two-process test relies on this to recompute what its children wrote.
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, as the low bits of such a generator repeat after a short period.
        c = static_cast<char>(seed >> 16);
    }
    return data;
}

class SaveFile : public ::testing::Test {
protected:
    void TearDown() override {
        // A lazy detach works even if a file is still open there. It runs before the members are
        // destroyed, so the mounts are gone when the scratch folder is cleaned up.
        for (const std::string& point : mounts)
            umount2(point.c_str(), MNT_DETACH);
    }
    // A tmpfs of `size` bytes at root/name; skips the test without the
    // privilege to mount (the suite runs as root).
    std::string mount_tmpfs(const std::string& name, const char* options, unsigned long flags) {
        const std::string point = root + "/" + name;
        EXPECT_EQ(g_mkdir(point.c_str(), 0755), 0);
        if (mount("tmpfs", point.c_str(), "tmpfs", flags, options) != 0) {
            // The empty string returned next marks the failed mount; callers test for it before
            // they use the path.
            ADD_FAILURE() << "mount tmpfs: " << strerror(errno);
            return {};
        }
        // Recorded only once the mount has succeeded, so TearDown detaches nothing that was never
        // mounted.
        mounts.push_back(point);
        return point;
    }
    // Has to be declared before root, which is initialised from it.
    vxtest::ScratchFolder scratch{"vx-save"};
    const std::string root = scratch.path();
    std::vector<std::string> mounts;
};

// Counter 0 adds no suffix, and higher counters add "_" and the number. The folder is joined with
// a slash as given, so "/p/F/" leads to a doubled one, which same_path_text below is there to see
// through.
TEST(SaveName, CandidatesAndStamp) {
    struct Case {
        const char* folder;
        unsigned long counter;
        const char* path;
    };
    const Case kCases[] = {
        {"/p/F", 0, "/p/F/Vellumix_2024-05-01_14-03-07.png"},
        {"/p/F", 1, "/p/F/Vellumix_2024-05-01_14-03-07_1.png"},
        {"/p/F", 12, "/p/F/Vellumix_2024-05-01_14-03-07_12.png"},
        {"/p/F/", 2, "/p/F//Vellumix_2024-05-01_14-03-07_2.png"},
        {"rel", 0, "rel/Vellumix_2024-05-01_14-03-07.png"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(save_candidate_path(c.folder, kStamp, c.counter), c.path);

    // Fixes the time zone so that the expected text does not depend on the machine. The setting
    // stays for the rest of the process.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(save_time_stamp(1714572187), kStamp);  // 2024-05-01 14:03:07 UTC
    EXPECT_EQ(save_time_stamp(0), "1970-01-01_00-00-00");
}

// Runs of slashes count as one, but a slash is never dropped altogether: "/F/a.png/" differs from
// "/F/a.png", and the empty path from "/".
TEST(SaveName, SamePathTextIgnoresDoubledSlashesOnly) {
    EXPECT_TRUE(same_path_text("/F//a.png", "/F/a.png"));
    EXPECT_TRUE(same_path_text("/F/a.png", "//F///a.png"));
    EXPECT_TRUE(same_path_text("", ""));
    EXPECT_FALSE(same_path_text("/F/a.png", "/F/b.png"));
    EXPECT_FALSE(same_path_text("/F/a.png", "/F/a.png/"));
    EXPECT_FALSE(same_path_text("/F/a.png", "/Fa.png"));
    EXPECT_FALSE(same_path_text("", "/"));
}

TEST_F(SaveFile, TakesTheNextFreeSuffixAndReplacesNothing) {
    const std::string folder = root + "/a/b/c";  // parents are created
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        std::string path;
        std::string error;
        ASSERT_TRUE(write_new_save_file(folder, kStamp, "data" + std::to_string(i), &path, &error))
            << error;
        paths.push_back(path);
    }
    // Three saves under one stamp must give the plain name, then _1, then _2, each still holding
    // its own data.
    EXPECT_EQ(paths[0], save_candidate_path(folder, kStamp, 0));
    EXPECT_EQ(paths[1], save_candidate_path(folder, kStamp, 1));
    EXPECT_EQ(paths[2], save_candidate_path(folder, kStamp, 2));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(vxtest::read_file(paths[i]), "data" + std::to_string(i));

    // A gap is not filled before the taken names: the first free one is.
    g_unlink(paths[1].c_str());
    std::string path;
    std::string error;
    ASSERT_TRUE(write_new_save_file(folder, kStamp, "again", &path, &error));
    EXPECT_EQ(path, save_candidate_path(folder, kStamp, 1));

    // Nothing but the saved files is left in the folder.
    EXPECT_EQ(entries(folder).size(), 3u);
}

// Whatever kind of entry holds a name, the writer has to move on. The first three candidates are
// taken by a dangling link, a folder and a working link, so the save must land on suffix 3.
TEST_F(SaveFile, EntriesOfEveryKindInTheWayAreKept) {
    const std::string folder = root + "/F";
    ASSERT_EQ(g_mkdir(folder.c_str(), 0755), 0);
    // A dangling link, a folder and a link to a file hold the first three names.
    const std::string base = save_candidate_path(folder, kStamp, 0);
    // The hard case: a test that follows links finds nothing here, and opening the name for
    // writing could create "missing-target" through the link.
    ASSERT_EQ(symlink("missing-target", base.c_str()), 0);
    ASSERT_EQ(g_mkdir(save_candidate_path(folder, kStamp, 1).c_str(), 0755), 0);
    write_file(root + "/target", "target");
    // A relative target is resolved from the folder of the link, so this is the file just written
    // in root.
    ASSERT_EQ(symlink("../target", save_candidate_path(folder, kStamp, 2).c_str()), 0);

    std::string path;
    std::string error;
    ASSERT_TRUE(write_new_save_file(folder, kStamp, "new", &path, &error)) << error;
    EXPECT_EQ(path, save_candidate_path(folder, kStamp, 3));
    EXPECT_EQ(vxtest::read_file(path), "new");
    char link[64] = {};
    // readlink() adds no terminator. The zeroed buffer and the size reduced by one supply it.
    ASSERT_GT(readlink(base.c_str(), link, sizeof link - 1), 0);
    EXPECT_STREQ(link, "missing-target");
    EXPECT_EQ(vxtest::read_file(root + "/target"), "target");

    // The existence test follows links: the dangling one counts as free.
    std::string free_path;
    // The answer is therefore only a suggestion: it names the dangling link, while the save above
    // skipped that name and took suffix 3.
    ASSERT_TRUE(first_free_save_path(folder, kStamp, &free_path, &error));
    EXPECT_EQ(free_path, base);
}

TEST_F(SaveFile, FoldersThatCannotBeMadeAreReported) {
    write_file(root + "/plain", "x");
    struct Case {
        std::string folder;
        const char* reason;
    };
    // Each row fails for a reason of its own: no path at all, a file where the folder should be,
    // and a file as a parent. The texts come from g_strerror, so they match in any locale, and
    // GLib keeps them valid for the life of the process.
    const Case kCases[] = {
        {"", g_strerror(ENOENT)},
        {root + "/plain", g_strerror(ENOTDIR)},
        {root + "/plain/sub", g_strerror(ENOTDIR)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.folder);
        std::string path;
        std::string error;
        EXPECT_FALSE(write_new_save_file(c.folder, kStamp, "x", &path, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_FALSE(first_free_save_path(c.folder, kStamp, &path, &error));
    }
    EXPECT_EQ(vxtest::read_file(root + "/plain"), "x");
}

// 256 KiB of noise cannot fit on a 64 KiB file system, so the write fails partway, after the first
// small save has succeeded.
TEST_F(SaveFile, FullFileSystemLeavesNothingBehind) {
    const std::string folder = mount_tmpfs("small", "size=64k", 0);
    ASSERT_FALSE(folder.empty());
    std::string path;
    std::string error;
    ASSERT_TRUE(write_new_save_file(folder, kStamp, "small file", &path, &error)) << error;
    const auto before = entries(folder);

    EXPECT_FALSE(write_new_save_file(folder, kStamp, noise(256 * 1024, 1), &path, &error));
    EXPECT_NE(error.find(g_strerror(ENOSPC)), std::string::npos) << error;
    // Equal listings mean that neither a partial file nor a temporary one remains.
    EXPECT_EQ(entries(folder), before);
    EXPECT_EQ(vxtest::read_file(save_candidate_path(folder, kStamp, 0)), "small file");

    // The space of the failed write is free again.
    EXPECT_TRUE(write_new_save_file(folder, kStamp, noise(16 * 1024, 2), &path, &error)) << error;
    // The failed attempt did not use up its name: the next save still gets suffix 1.
    EXPECT_EQ(path, save_candidate_path(folder, kStamp, 1));
}

// A read-only mount stops root as well, which folder permissions would not.
TEST_F(SaveFile, ReadOnlyFileSystemIsReported) {
    const std::string folder = mount_tmpfs("ro", "size=64k", MS_RDONLY);
    ASSERT_FALSE(folder.empty());
    std::string path;
    std::string error;
    EXPECT_FALSE(write_new_save_file(folder, kStamp, "x", &path, &error));
    EXPECT_NE(error.find(g_strerror(EROFS)), std::string::npos) << error;
    // Here the failure comes earlier, when the missing subfolder has to be created.
    EXPECT_FALSE(write_new_save_file(folder + "/sub", kStamp, "x", &path, &error));
    EXPECT_FALSE(replace_file_contents(folder + "/a.png", "x", &error));
    EXPECT_TRUE(entries(folder).empty());
}

TEST_F(SaveFile, TwoProcessesSavingUnderOneStampKeepBothPictures) {
    // Not created beforehand, so the two writers may also race to make the folder itself.
    const std::string folder = root + "/F";
    constexpr int kWriters = 2;
    constexpr int kSavesEach = 20;
    // A starting gate: the children block on reading the pipe until the last write end is closed.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A child that kept its own copy of the write end would never see end of file and
            // would wait forever.
            close(gate[1]);
            char go = 0;
            // End of file returns 0 and lets the writer go; only a negative result is an error.
            if (read(gate[0], &go, 1) < 0)
                _exit(3);
            for (int i = 0; i < kSavesEach; ++i) {
                std::string path;
                std::string error;
                // The seeds do not overlap: writer 0 uses 0 to 19 and writer 1 uses 1000 to 1019.
                // The parent can therefore rebuild all 40 pictures and tell them apart.
                const std::string data = noise(200 * 1024, unsigned(w * 1000 + i)) + char(w);
                if (!write_new_save_file(folder, kStamp, data, &path, &error))
                    _exit(1);
            }
            // _exit skips destructors and exit handlers, so a child neither removes the shared
            // scratch folder nor goes on running tests.
            _exit(0);
        }
        children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);  // end of file releases both writers at once
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Every save has a name of its own, holding exactly what was written.
    std::set<std::string> expected;
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kSavesEach; ++i)
            expected.insert(digest(noise(200 * 1024, unsigned(w * 1000 + i)) + char(w)));
    }
    std::set<std::string> found;
    // The 40 saves must have filled counters 0 to 39 without a gap. A skipped number would make
    // one of these reads miss its picture, and an overwritten picture would be absent from the
    // set.
    for (unsigned long n = 0; n < kWriters * kSavesEach; ++n)
        found.insert(digest(vxtest::read_file(save_candidate_path(folder, kStamp, n))));
    EXPECT_EQ(found, expected);
    // The exact count also rules out temporary files left by either writer.
    EXPECT_EQ(entries(folder).size(), size_t(kWriters * kSavesEach));
}

// The old contents may only give way to a complete new file. The third write is too large for the
// file system, and the target must still read "second" afterwards.
TEST_F(SaveFile, ReplacingKeepsTheOldFileUntilTheNewOneIsComplete) {
    const std::string folder = mount_tmpfs("small", "size=64k", 0);
    ASSERT_FALSE(folder.empty());
    const std::string target = folder + "/chosen.jpg";
    std::string error;
    ASSERT_TRUE(replace_file_contents(target, "first", &error)) << error;
    ASSERT_TRUE(replace_file_contents(target, "second", &error)) << error;
    EXPECT_EQ(vxtest::read_file(target), "second");
    EXPECT_FALSE(replace_file_contents(target, noise(256 * 1024, 3), &error));
    EXPECT_EQ(vxtest::read_file(target), "second");
    // After one failed and two successful replacements the target is the only entry, so no
    // temporary file stays behind.
    EXPECT_EQ(entries(folder), std::set<std::string>{"chosen.jpg"});
    // Unlike write_new_save_file, which creates missing parents, replacing expects the folder to
    // exist.
    EXPECT_FALSE(replace_file_contents(root + "/vanished/x.png", "x", &error));
    EXPECT_FALSE(error.empty());
}

// Every save is on the disk, name and data, when it reports success: after
// a power cut right afterwards the file is there and holds its picture.
TEST_F(SaveFile, SavedPicturesSurviveACrash) {
    // Kept outside the mounted disk, so it can be compared with what is read back after the crash.
    const std::string picture = noise(300 * 1024, 7);
    struct Case {
        const char* what;
        // Saves into the given folder and sets the path that is read back after the remount.
        std::function<bool(const std::string& folder, std::string* path, std::string* error)> save;
    };
    const Case kCases[] = {
        {"automatic name",
         [&](const std::string& folder, std::string* path, std::string* error) {
             return write_new_save_file(folder, kStamp, picture, path, error);
         }},
        {"a new name chosen",
         [&](const std::string& folder, std::string* path, std::string* error) {
             *path = folder + "/chosen.png";
             return replace_file_contents(*path, picture, error);
         }},
        {"over an older file",
         [&](const std::string& folder, std::string* path, std::string* error) {
             *path = folder + "/older.png";
             write_file(*path, "the older picture");
             // Puts the older picture on the disk first, so that the crash could really bring it
             // back if the replacement were not yet durable.
             sync();
             return replace_file_contents(*path, picture, error);
         }},
    };
    const std::string image = root + "/disk.img";
    const std::string point = root + "/disk";
    ASSERT_EQ(g_mkdir(point.c_str(), 0755), 0);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each case gets a newly made file system in a sparse file, so nothing carries over from
        // the case before.
        const std::string make =
            "truncate -s 32M '" + image + "' && mkfs.ext4 -q -F '" + image + "'";
        ASSERT_EQ(system(make.c_str()), 0) << "an ext4 file system in a file";
        if (system(("mount -o loop '" + image + "' '" + point + "'").c_str()) != 0) {
            // Some machines (containers) have no loop devices to give.
            GTEST_SKIP() << "no loop device to mount the file system on";
        }
        // Noted at once, so that TearDown still detaches the disk if an assertion below ends the
        // test early.
        mounts = {point};
        std::string path;
        std::string error;
        ASSERT_TRUE(c.save(point, &path, &error)) << error;

        // EXT4_IOC_SHUTDOWN with EXT4_GOING_FLAGS_NOLOGFLUSH: the power goes.
        const int dir = open(point.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(dir, 0);
        uint32_t how = 2;
        ASSERT_EQ(ioctl(dir, _IOR('X', 125, uint32_t), &how), 0) << strerror(errno);
        // The plain umount2 that follows, without MNT_DETACH, would report the mount as busy while
        // this descriptor is open.
        close(dir);
        ASSERT_EQ(umount2(point.c_str(), 0), 0) << strerror(errno);
        mounts.clear();
        // Mounting again replays the journal as after a real power cut. What was only in memory is
        // gone, so the file is found only if the save had pushed both its data and its name to the
        // disk.
        ASSERT_EQ(system(("mount -o loop '" + image + "' '" + point + "'").c_str()), 0);
        mounts = {point};
        EXPECT_EQ(digest(vxtest::read_file(path)), digest(picture));
        ASSERT_EQ(umount2(point.c_str(), 0), 0) << strerror(errno);
        mounts.clear();
        g_unlink(image.c_str());
    }
}

// The new file takes over the permission bits of the old one, less those the mask forbids: 0664
// with mask 022 becomes 0644, while 0600 and 0444 contain none of the masked bits and stay as they
// are.
TEST_F(SaveFile, ReplacingKeepsWhoMayReadTheFile) {
    // The mask belongs to the whole process. It is fixed here so that the expected modes do not
    // depend on the caller's, and put back at the end.
    const mode_t old_mask = umask(022);
    struct Case {
        mode_t before;
        mode_t after;
    };
    // A private picture stays private; the mask may narrow, never widen.
    const Case kCases[] = {{0600, 0600}, {0640, 0640}, {0664, 0644}, {0444, 0444}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << c.before);
        const std::string target = root + "/picture.png";
        write_file(target, "old");
        // chmod() ignores the mask, so the old file has exactly the mode in the table.
        ASSERT_EQ(chmod(target.c_str(), c.before), 0);
        std::string error;
        ASSERT_TRUE(replace_file_contents(target, "new", &error)) << error;
        EXPECT_EQ(vxtest::read_file(target), "new");
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        // Drops the file type bits and keeps the permissions along with set-id and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, c.after);
        g_unlink(target.c_str());
    }
    // A new file is made as any other.
    std::string error;
    const std::string fresh = root + "/fresh.png";
    ASSERT_TRUE(replace_file_contents(fresh, "new", &error)) << error;
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    // With no older file to copy from, the usual 0666 less the mask 022 gives 0644.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    umask(old_mask);
}

}  // namespace
