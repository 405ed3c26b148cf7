// The save folder listing: what counts as an image, the order, the lookup of
// the shown file, broken entries, and the scanner's cache of probed entries.
#include "files/image_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>

#include "support/file_support.h"

namespace {

// Runs the folder scanner over real files, links, pipes and subfolders in a scratch folder and
// compares the paths it returns with expected lists. Image bytes are encoded in memory, sometimes
// cut or patched, and then written out by the fixture. For the cache tests one scanner is kept
// across changes to the folder: its listing must equal that of a brand-new scanner, while its
// probe counter shows how much work it reused. The last test checks the size limits for showable
// images without touching the disk.
std::string encoded(const char* format, int width, int height) {
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(image, 0x336699ff);
    gchar* buffer = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(image, &buffer, &size, format, nullptr, nullptr));
    g_object_unref(image);
    std::string data(buffer, size);
    g_free(buffer);
    return data;
}

// The checksum PNG chunks carry, computed bit by bit. Subtracting the low bit from zero gives a
// mask of all ones or all zeros, so the polynomial is applied only when the bit shifted out was 1.
uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Overwrites four existing bytes, most significant first, as PNG stores its integers: 20000 is
// 0x4e20 and becomes 00 00 4e 20.
void put_be32(std::string* data, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        (*data)[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// A PNG whose header announces `width` x `height`, with the small image's
// data after it: the probe reads only the header.
std::string png_announcing(uint32_t width, uint32_t height) {
    std::string data = encoded("png", 4, 4);
    put_be32(&data, 16, width);  // IHDR data starts after signature, length, type
    put_be32(&data, 20, height);
    // The checksum covers the 4 type bytes and 13 data bytes, offsets 12 to 28, and is stored
    // right after them at 29. It must be computed after both sizes are patched in, or the header
    // would not match it.
    put_be32(&data, 29, crc32(data.substr(12, 17)));
    return data;
}

class ImageFolder : public ::testing::Test {
protected:
    // Returns the path joined with a single slash, the form the listing uses, so the result can go
    // straight into an expected list. A name may include a subfolder, which must already exist.
    std::string put(const std::string& name, const std::string& data) {
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(g_file_set_contents(path.c_str(), data.data(), data.size(), nullptr)) << name;
        return path;
    }
    // Takes the caller's scanner so that its cache lives on from one call to the next.
    std::vector<std::string> listed(ImageFolderScanner& scanner, bool expect_ok = true) {
        std::vector<std::string> files;
        std::string error;
        EXPECT_EQ(scanner.scan(folder, &files, &error), expect_ok) << error;
        return files;
    }
    // A new scanner has nothing cached, so this is the full probe that cached listings are
    // compared with.
    std::vector<std::string> fresh_listing() {
        ImageFolderScanner scanner;
        std::vector<std::string> files;
        std::string error;
        scanner.scan(folder, &files, &error);
        return files;
    }
    vxtest::ScratchFolder scratch{"vx-folder"};
    // Members are initialised in declaration order, so this has to stay below the scratch folder
    // it reads.
    const std::string folder = scratch.path();
};

TEST_F(ImageFolder, ListsWhatTheImageLibraryRecognisesAndNothingElse) {
    const std::string png = encoded("png", 8, 6);
    // The 16 bytes cut from the truncated file are PNG's 12-byte end chunk and the checksum of the
    // chunk before it, so the header stays whole. The huge image is listed too, although its size
    // is not showable.
    std::vector<std::string> expected = {
        put("Vellumix_2024-05-01_14-03-07.png", png),
        put("jpeg without extension", encoded("jpeg", 8, 6)),
        // Image data cut short: listed, though it fails to load.
        put("truncated.png", png.substr(0, png.size() - 16)),
        put("with space.png", png),
        put("new\nline.png", png),
        put("\xff\xfe invalid utf-8.png", png),
        put(".hidden.png", png),
        put("huge.png", png_announcing(20000, 20000)),
    };
    put("not an image.png", "plain text, named like an image");
    put("zero bytes.png", "");
    ASSERT_EQ(mkfifo((folder + "/fifo.png").c_str(), 0644), 0);  // would block a reader
    ASSERT_EQ(symlink("nowhere.png", (folder + "/dangling.png").c_str()), 0);
    ASSERT_EQ(symlink("loop-b.png", (folder + "/loop-a.png").c_str()), 0);
    ASSERT_EQ(symlink("loop-a.png", (folder + "/loop-b.png").c_str()), 0);
    // A link that resolves to an image is listed under its own path, not its target's.
    ASSERT_EQ(symlink("with space.png", (folder + "/link to image.png").c_str()), 0);
    expected.push_back(folder + "/link to image.png");
    // A folder is left out even when named like an image, and the scan does not descend to the
    // image inside it.
    ASSERT_EQ(g_mkdir((folder + "/sub.png").c_str(), 0755), 0);
    put("sub.png/inside.png", png);
    // Sorted with the program's own function, so this test settles only which entries appear; the
    // next one spells out the order by hand.
    sort_image_paths(&expected);

    ImageFolderScanner scanner;
    std::vector<std::string> files;
    std::string error;
    // The looping links are reported, and every other entry is still listed.
    EXPECT_FALSE(scanner.scan(folder, &files, &error));
    // Matches only the shared prefix, so either of the two links may be the one named.
    EXPECT_NE(error.find("loop-"), std::string::npos) << error;
    EXPECT_EQ(files, expected);
}

TEST_F(ImageFolder, OrderIsByteWiseOverWholePaths) {
    const std::string png = encoded("png", 2, 2);
    for (const char* name :
         {"Vellumix_2024-05-01_14-03-07_2.png", "b.png", "B.png", "\xc3\xa9.png",
          "Vellumix_2024-05-01_14-03-07_10.png", "1.png", "Vellumix_2024-05-01_14-03-07.png",
          "Vellumix_2024-05-01_14-03-07_1.png", "Vellumix_2024-05-01_14-03-07.png.png"})
        put(name, png);
    ImageFolderScanner scanner;
    std::vector<std::string> names;
    for (const std::string& path : listed(scanner))
        names.push_back(path.substr(folder.size() + 1));
    // Plain byte order: '.' sorts before '_' and digits, so the unnumbered name leads and _1
    // precedes _10, while _10 precedes _2 because '1' is less than '2'. The byte 0xc3 comes last,
    // so bytes compare as unsigned.
    const std::vector<std::string> expected = {
        "1.png",
        "B.png",
        "Vellumix_2024-05-01_14-03-07.png",
        "Vellumix_2024-05-01_14-03-07.png.png",
        "Vellumix_2024-05-01_14-03-07_1.png",
        "Vellumix_2024-05-01_14-03-07_10.png",
        "Vellumix_2024-05-01_14-03-07_2.png",
        "b.png",
        "\xc3\xa9.png",
    };
    EXPECT_EQ(names, expected);
}

TEST_F(ImageFolder, FolderProblems) {
    ImageFolderScanner scanner;
    // The leftover entry proves that a scan clears the list even when it finds no folder.
    std::vector<std::string> files = {"stale"};
    std::string error;
    // Missing: an empty list and no complaint.
    EXPECT_TRUE(scanner.scan(folder + "/missing", &files, &error));
    EXPECT_TRUE(files.empty());
    // Here the parent is missing as well, since "plain" is created only afterwards.
    EXPECT_TRUE(scanner.scan(folder + "/plain/below", &files, &error));

    put("plain", "x");
    EXPECT_FALSE(scanner.scan(folder + "/plain", &files, &error));
    EXPECT_EQ(error, g_strerror(ENOTDIR));
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0644), 0);
    EXPECT_FALSE(scanner.scan(folder + "/fifo", &files, &error));
    EXPECT_TRUE(files.empty());
}

TEST_F(ImageFolder, TrailingSlashJoinsOnceAndTheLookupIgnoresDoubledSlashes) {
    const std::string saved = put("Vellumix_2024-05-01_14-03-07.png", encoded("png", 2, 2));
    ImageFolderScanner scanner;
    std::vector<std::string> files;
    std::string error;
    ASSERT_TRUE(scanner.scan(folder + "/", &files, &error));
    ASSERT_EQ(files, std::vector<std::string>{saved});
    // What Save records for a folder given with a trailing slash.
    EXPECT_EQ(find_listed_path(files, folder + "//Vellumix_2024-05-01_14-03-07.png"), 0);
    EXPECT_EQ(find_listed_path(files, saved), 0);
    EXPECT_EQ(find_listed_path(files, folder + "/Vellumix_2024-05-01_14-03-08.png"), -1);
    EXPECT_EQ(find_listed_path(files, ""), -1);
}

TEST_F(ImageFolder, RescanProbesOnlyNewOrChangedEntriesAndMatchesAFullProbe) {
    const std::string png = encoded("png", 8, 6);
    for (int i = 0; i < 20; ++i)
        put("img" + std::to_string(100 + i) + ".png", png);
    put("text.png", "no image");
    ImageFolderScanner scanner;
    EXPECT_EQ(listed(scanner), fresh_listing());
    // 20 images and one text file: a rejected file costs a probe too, and the rescan below shows
    // that the rejection is remembered.
    EXPECT_EQ(scanner.probes(), 21u);

    EXPECT_EQ(listed(scanner), fresh_listing());
    EXPECT_EQ(scanner.probes(), 21u) << "an unchanged folder is not probed again";

    struct Step {
        const char* what;
        std::function<void()> change;
        size_t probes;  // new probes the rescan needs
    };
    // The steps build on each other, all using the same folder and scanner. A rename costs a probe
    // although the file itself is unchanged.
    const Step kSteps[] = {
        {"image overwritten with text", [&] { put("img100.png", "now text, same name"); }, 1},
        {"text overwritten with an image", [&] { put("text.png", png); }, 1},
        {"new file", [&] { put("img200.png", png); }, 1},
        {"file removed", [&] { g_unlink((folder + "/img101.png").c_str()); }, 0},
        {"replaced by another file of the same size (new inode)",
         [&] {
             const std::string path = folder + "/img102.png";
             struct stat st;
             ASSERT_EQ(stat(path.c_str(), &st), 0);
             const std::string tmp = put("tmp", std::string(png.size(), 'x'));
             // Size and modification time are copied from the old file, so they cannot give the
             // replacement away. The temporary name is gone again before the rescan and adds no
             // probe.
             struct timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, tmp.c_str(), times, 0), 0);
             g_rename(tmp.c_str(), path.c_str());
         },
         1},
        {"renamed",
         [&] { g_rename((folder + "/img103.png").c_str(), (folder + "/z.png").c_str()); }, 1},
        {"rewritten in place, same size, another modification time",
         [&] {
             const std::string path = folder + "/img104.png";
             struct stat st;
             ASSERT_EQ(stat(path.c_str(), &st), 0);
             put("img104.png", std::string(png.size(), 'y'));
             // The kernel's file clock is coarse: make the difference certain.
             struct timespec times[2] = {st.st_atim, st.st_mtim};
             times[1].tv_sec += 1;
             ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         },
         1},
    };
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.what);
        const size_t before = scanner.probes();
        step.change();
        // The fresh listing counts probes on its own scanner, so the difference below belongs to
        // the cached one alone.
        EXPECT_EQ(listed(scanner), fresh_listing());
        EXPECT_EQ(scanner.probes() - before, step.probes);
    }

    // Another folder starts a new cache.
    const std::string other = folder + "/other";
    ASSERT_EQ(g_mkdir(other.c_str(), 0755), 0);
    std::vector<std::string> files;
    std::string error;
    EXPECT_TRUE(scanner.scan(other, &files, &error));
    const size_t before = scanner.probes();
    listed(scanner);
    // Still 21 files: the steps added one, removed one and renamed one, and the new subfolder is
    // not probed.
    EXPECT_EQ(scanner.probes() - before, 21u) << "every file probed again";
}

TEST(ShowableImageSize, SideAndPixelBounds) {
    struct Case {
        int width, height;
        bool showable;
    };
    // Both 16384x4096 and 8192x8192 come to 67108864 pixels and pass, while 8193x8192 is 8192
    // pixels more and fails. A side of 16385 fails even when the other is 1.
    const Case kCases[] = {
        {1, 1, true},      {7680, 4320, true}, {16384, 4096, true}, {8192, 8192, true},
        {16385, 1, false}, {1, 16385, false},  {8193, 8192, false}, {20000, 20000, false},
        {0, 10, false},    {10, -1, false},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(showable_image_size(c.width, c.height), c.showable) << c.width << "x" << c.height;
}

}  // namespace
