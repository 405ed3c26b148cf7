// The direct read of the screen's pixels against GDK's, on a real X server
// with openbox and a window of known pixels on it.
// session-options: --screen 1280x720x24
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/owned.h"
#include "capture/x11_grab.h"
#include "support/capture_support.h"

namespace {

using vxtest::pattern_mismatches;
using vxtest::PatternWindow;
using vxtest::PixbufPtr;

// Pixels of `a` and `b` that differ; -1 when their shapes do.
long differing_pixels(GdkPixbuf* a, GdkPixbuf* b) {
    const int w = gdk_pixbuf_get_width(a);
    const int h = gdk_pixbuf_get_height(a);
    const int n = gdk_pixbuf_get_n_channels(a);
    if (w != gdk_pixbuf_get_width(b) || h != gdk_pixbuf_get_height(b) ||
        n != gdk_pixbuf_get_n_channels(b) ||
        gdk_pixbuf_get_has_alpha(a) != gdk_pixbuf_get_has_alpha(b))
        return -1;
    long count = 0;
    for (int y = 0; y < h; ++y) {
        const guint8* ra = gdk_pixbuf_read_pixels(a) + y * gdk_pixbuf_get_rowstride(a);
        const guint8* rb = gdk_pixbuf_read_pixels(b) + y * gdk_pixbuf_get_rowstride(b);
        for (int x = 0; x < w; ++x)
            count += std::memcmp(ra + x * n, rb + x * n, n) != 0;
    }
    return count;
}

// Shared-memory segments attached to this process.
int attached_segments() {
    g_autofree char* maps = nullptr;
    if (!g_file_get_contents("/proc/self/maps", &maps, nullptr, nullptr))
        return -1;
    int count = 0;
    for (const char* at = maps; (at = strstr(at, "/SYSV")) != nullptr; ++at)
        ++count;
    return count;
}

// The memory in use (bytes) of each screen-sized segment (32-bit pixels)
// this process created that still exists: attached here or by the server.
std::vector<long> screen_segments() {
    GdkWindow* root = gdk_get_default_root_window();
    const long screen_bytes = 4L * gdk_window_get_width(root) * gdk_window_get_height(root);
    std::vector<long> found;
    g_autofree char* table = nullptr;
    if (!g_file_get_contents("/proc/sysvipc/shm", &table, nullptr, nullptr))
        return found;
    g_auto(GStrv) lines = g_strsplit(table, "\n", -1);
    for (int i = 1; lines[i] != nullptr; ++i) {  // after the header
        long key, id, perms, size, creator, last, attaches, uid, gid, cuid, cgid, atime, dtime,
            ctime, rss;
        if (sscanf(lines[i], "%ld %ld %lo %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld", &key,
                   &id, &perms, &size, &creator, &last, &attaches, &uid, &gid, &cuid, &cgid, &atime,
                   &dtime, &ctime, &rss) == 15 &&
            creator == getpid() && size == screen_bytes)
            found.push_back(rss);
    }
    return found;
}

TEST(X11Grab, APreparedSegmentServesOneGrabAndGoes) {
    vxtest::PatternWindow pattern(
        {"--x", "200", "--y", "100", "--width", "300", "--height", "200", "--undecorated"});
    ASSERT_TRUE(pattern.ready());
    GdkWindow* root = gdk_get_default_root_window();
    const SelectionRect& a = pattern.area;
    const int before = attached_segments();
    prepare_root_grab(root);
    EXPECT_EQ(attached_segments(), before + 1);
    vxtest::PixbufPtr image(grab_root_region(root, a.x + 5, a.y + 3, 120, 80));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(vxtest::pattern_mismatches(image.get(), 5, 3), 0);
    // Kept, here and by the server, until the window would be on the screen.
    gdk_display_sync(gdk_display_get_default());
    EXPECT_EQ(attached_segments(), before + 1);
    EXPECT_EQ(screen_segments().size(), 1u);
    release_spent_grab();
    gdk_display_sync(gdk_display_get_default());
    EXPECT_EQ(attached_segments(), before);
    EXPECT_EQ(screen_segments().size(), 0u);
    // Dropped unused as well.
    prepare_root_grab(root);
    discard_root_grab();
    EXPECT_EQ(attached_segments(), before);

    // A grab of the whole screen becomes the image in the segment itself,
    // which keeps no memory beyond the image, and goes with the image.
    const int width = gdk_window_get_width(root);
    const int height = gdk_window_get_height(root);
    vxtest::PixbufPtr gdk(gdk_pixbuf_get_from_window(root, 0, 0, width, height));
    const int mapped = attached_segments();  // with cairo's own, if it made one
    prepare_root_grab(root);
    vxtest::PixbufPtr whole(grab_root_region(root, 0, 0, width, height));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(differing_pixels(whole.get(), gdk.get()), 0);
    const long page = sysconf(_SC_PAGESIZE);
    const long image_bytes = static_cast<long>(gdk_pixbuf_get_rowstride(whole.get())) * height;
    EXPECT_EQ(screen_segments(), std::vector<long>{(image_bytes + page - 1) / page * page});
    release_spent_grab();
    whole.reset();
    gdk_display_sync(gdk_display_get_default());
    EXPECT_EQ(screen_segments().size(), 0u);
    EXPECT_EQ(attached_segments(), mapped);
}

TEST(X11Grab, GivesGdksPixelsAndLeavesTheRestToIt) {
    PatternWindow pattern(
        {"--x", "37", "--y", "50", "--width", "300", "--height", "200", "--undecorated"});
    ASSERT_TRUE(pattern.ready());
    GdkWindow* root = gdk_get_default_root_window();
    const int width = gdk_window_get_width(root);
    const int height = gdk_window_get_height(root);
    const SelectionRect& a = pattern.area;
    struct Region {
        int x, y, w, h;
    };
    const Region inside[] = {{a.x, a.y, a.width, a.height},  // the pattern alone
                             {a.x + 7, a.y + 9, 1, 1},
                             {a.x - 20, a.y - 30, 101, 77},  // the pattern and the desktop
                             {0, 0, width, height},
                             {width - 1, height - 1, 1, 1}};
    for (const Region& r : inside) {
        SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << "+" << r.x << "+" << r.y);
        PixbufPtr direct(grab_root_region(root, r.x, r.y, r.w, r.h));
        PixbufPtr gdk(gdk_pixbuf_get_from_window(root, r.x, r.y, r.w, r.h));
        ASSERT_NE(direct, nullptr);
        ASSERT_NE(gdk, nullptr);
        EXPECT_EQ(differing_pixels(direct.get(), gdk.get()), 0);
    }
    PixbufPtr exact(grab_root_region(root, a.x, a.y, a.width, a.height));
    EXPECT_EQ(pattern_mismatches(exact.get(), 0, 0), 0);

    // Not wholly on the screen, or empty: GDK's way, which the caller takes.
    const Region outside[] = {{width - 10, height - 10, 30, 30},
                              {-1, 0, 10, 10},
                              {0, -5, 10, 10},
                              {0, 0, 0, 10},
                              {0, 0, 10, 0}};
    for (const Region& r : outside) {
        SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << "+" << r.x << "+" << r.y);
        EXPECT_EQ(grab_root_region(root, r.x, r.y, r.w, r.h), nullptr);
    }
}

}  // namespace
