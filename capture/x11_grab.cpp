// Reading the screen's pixels straight from the X server into an image.
#include "capture/x11_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <gdk/gdkx.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

bool is_xrgb(const XImage* image) {
    const bool host_lsb = G_BYTE_ORDER == G_LITTLE_ENDIAN;
    return image->bits_per_pixel == 32 && (image->byte_order == LSBFirst) == host_lsb;
}

// A segment of shared memory attached on both sides, into which the server
// writes what XShmGetImage asks for; gone from the system as soon as both
// have detached.
class SharedImage {
public:
    SharedImage(Display* display, Visual* visual, int depth, int width, int height)
        : display(display), visual(visual), depth(depth), width(width), height(height) {
        XImage* whole = header(width, height);
        if (whole == nullptr)
            return;
        bytes = static_cast<size_t>(whole->bytes_per_line) * height;
        XDestroyImage(whole);
        info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (info.shmid < 0)
            return;
        void* address = shmat(info.shmid, nullptr, 0);
        // Marked for removal at once: it goes with the last detach, even if
        // the process dies in between.
        shmctl(info.shmid, IPC_RMID, nullptr);
        if (address == reinterpret_cast<void*>(-1))
            return;
        info.shmaddr = static_cast<char*>(address);
        info.readOnly = False;
        GdkDisplay* gdk_display = gdk_x11_lookup_xdisplay(display);
        gdk_x11_display_error_trap_push(gdk_display);
        const bool sent = XShmAttach(display, &info) != 0;
        XSync(display, False);
        attached = gdk_x11_display_error_trap_pop(gdk_display) == 0 && sent;
    }
    ~SharedImage() {
        drop_image();
        if (attached)
            XShmDetach(display, &info);
        if (info.shmaddr != nullptr)
            shmdt(info.shmaddr);
    }
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    size_t size() const { return bytes; }

    bool holds(Display* d, int w, int h) const {
        return attached && info.shmaddr != nullptr && d == display && w <= width && h <= height;
    }

    // The pixels of the last read converted where they lie into an RGB
    // image that takes over this process's mapping of the segment (a new
    // screen-sized image cost 20 ms of page faults at 4K before the first
    // pixel was written); null when the read failed. Worth it only for an
    // image of about the segment's size.
    GdkPixbuf* read_into_rgb_image(int w, int h) {
        if (image == nullptr || !is_xrgb(image))
            return nullptr;
        const int rowstride = (w * 3 + 3) & ~3;
        auto* pixels = reinterpret_cast<guchar*>(info.shmaddr);
        // Each row's RGB samples start no later than its pixels did.
        xrgb_rows_to_rgb(pixels, image->bytes_per_line, pixels, rowstride, w, h);
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
            pixels, GDK_COLORSPACE_RGB, FALSE, 8, w, h, rowstride,
            +[](guchar* data, gpointer) { shmdt(data); }, nullptr);
        if (pixbuf == nullptr)
            return nullptr;
        drop_image();
        info.shmaddr = nullptr;
        // The pages past the image go back to the system now, before the
        // window's view surface (as large again) is made.
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t start = (static_cast<size_t>(rowstride) * h + page - 1) / page * page;
        if (start < bytes)
            madvise(pixels + start, bytes - start, MADV_REMOVE);
        return pixbuf;
    }

    // The image once the server has filled it with the root's pixels of the
    // region; null on failure. Valid until the next read.
    XImage* read(Window root, int x, int y, int w, int h) {
        drop_image();
        if (!attached || (image = header(w, h)) == nullptr)
            return nullptr;
        if (static_cast<size_t>(image->bytes_per_line) * h > bytes)
            return nullptr;
        image->data = info.shmaddr;
        GdkDisplay* gdk_display = gdk_x11_lookup_xdisplay(display);
        gdk_x11_display_error_trap_push(gdk_display);
        const bool ok = XShmGetImage(display, root, image, x, y, AllPlanes) != 0;
        return gdk_x11_display_error_trap_pop(gdk_display) == 0 && ok ? image : nullptr;
    }

private:
    XImage* header(int w, int h) {
        return XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                               &info, static_cast<unsigned>(w), static_cast<unsigned>(h));
    }
    void drop_image() {
        if (image != nullptr) {
            image->data = nullptr;  // the segment, not Xlib's to free
            XDestroyImage(image);
            image = nullptr;
        }
    }

    Display* display;
    Visual* visual;
    int depth;
    int width;
    int height;
    XShmSegmentInfo info{};
    size_t bytes = 0;
    XImage* image = nullptr;
    bool attached = false;
};

// The segment made ready while the user selects (prepare_root_grab).
std::unique_ptr<SharedImage>& prepared() {
    static std::unique_ptr<SharedImage> segment;
    return segment;
}

// The segment of the last grab, until release_spent_grab.
std::unique_ptr<SharedImage>& spent() {
    static std::unique_ptr<SharedImage> segment;
    return segment;
}

// The root's visual and depth when its pixels are 24-bit true colour.
bool xrgb_root(GdkWindow* root, Visual** visual, int* depth) {
    if (root == nullptr || !GDK_IS_X11_WINDOW(root) || gdk_window_get_scale_factor(root) != 1)
        return false;
    GdkVisual* gdk_visual = gdk_window_get_visual(root);
    if (gdk_visual == nullptr)
        return false;
    *visual = gdk_x11_visual_get_xvisual(gdk_visual);
    *depth = gdk_visual_get_depth(gdk_visual);
    return (*visual)->red_mask == 0xff0000 && (*visual)->green_mask == 0xff00 &&
           (*visual)->blue_mask == 0xff && (*depth == 24 || *depth == 32);
}

GdkPixbuf* to_pixbuf(const XImage* image, int width, int height) {
    if (image == nullptr || !is_xrgb(image))
        return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (pixbuf == nullptr)
        return nullptr;
    xrgb_rows_to_rgb(reinterpret_cast<const uint8_t*>(image->data), image->bytes_per_line,
                     gdk_pixbuf_get_pixels(pixbuf), gdk_pixbuf_get_rowstride(pixbuf), width,
                     height);
    return pixbuf;
}

}  // namespace

void xrgb_rows_to_rgb(const uint8_t* src, int src_stride, uint8_t* dst, int dst_stride, int width,
                      int height) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + static_cast<size_t>(y) * src_stride;
        uint8_t* d = dst + static_cast<size_t>(y) * dst_stride;
        for (int x = 0; x < width; ++x, s += 4, d += 3) {
            uint32_t pixel;
            std::memcpy(&pixel, s, sizeof pixel);
            d[0] = static_cast<uint8_t>(pixel >> 16);
            d[1] = static_cast<uint8_t>(pixel >> 8);
            d[2] = static_cast<uint8_t>(pixel);
        }
    }
}

void prepare_root_grab(GdkWindow* root) {
    Visual* visual = nullptr;
    int depth = 0;
    if (prepared() != nullptr || !xrgb_root(root, &visual, &depth))
        return;
    Display* display = GDK_WINDOW_XDISPLAY(root);
    if (!XShmQueryExtension(display))
        return;
    const int width = gdk_window_get_width(root);
    const int height = gdk_window_get_height(root);
    auto segment = std::make_unique<SharedImage>(display, visual, depth, width, height);
    // A first read faults in the segment's pages on both sides, work that
    // would otherwise fall on the grab.
    if (XImage* image = segment->read(GDK_WINDOW_XID(root), 0, 0, width, height)) {
        const size_t bytes = static_cast<size_t>(image->bytes_per_line) * height;
        volatile char sum = 0;
        for (size_t i = 0; i < bytes; i += 4096)
            sum = sum + image->data[i];
        prepared() = std::move(segment);
    }
}

void discard_root_grab() {
    prepared().reset();
}

void release_spent_grab() {
    if (spent() == nullptr)
        return;
    spent().reset();
    // The server's part of the release is done now, not whenever the
    // connection is next flushed.
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_flush(display);
}

GdkPixbuf* grab_root_region(GdkWindow* root, int x, int y, int width, int height) {
    Visual* visual = nullptr;
    int depth = 0;
    if (!xrgb_root(root, &visual, &depth))
        return nullptr;
    if (width < 1 || height < 1 || x < 0 || y < 0 || x + width > gdk_window_get_width(root) ||
        y + height > gdk_window_get_height(root))
        return nullptr;
    Display* display = GDK_WINDOW_XDISPLAY(root);
    const Window xroot = GDK_WINDOW_XID(root);

    // Used once, and kept until release_spent_grab: letting go of a
    // screen-sized segment costs milliseconds on both sides at 4K (the
    // server's detach frees every page, and the unmapping here took 2.6 ms),
    // which the window would wait for at its placement and its map.
    release_spent_grab();
    std::unique_ptr<SharedImage>& segment = spent();
    segment = std::move(prepared());
    if (segment == nullptr || !segment->holds(display, width, height)) {
        segment.reset();
        if (XShmQueryExtension(display))
            segment = std::make_unique<SharedImage>(display, visual, depth, width, height);
    }
    if (segment != nullptr) {
        XImage* image = segment->read(xroot, x, y, width, height);
        const size_t rgb_bytes = static_cast<size_t>((width * 3 + 3) & ~3) * height;
        GdkPixbuf* pixbuf = rgb_bytes * 2 >= segment->size()
                                ? segment->read_into_rgb_image(width, height)
                                : to_pixbuf(image, width, height);
        if (pixbuf != nullptr)
            return pixbuf;
        release_spent_grab();
    }
    GdkDisplay* gdk_display = gdk_window_get_display(root);
    gdk_x11_display_error_trap_push(gdk_display);
    XImage* image = XGetImage(display, xroot, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (gdk_x11_display_error_trap_pop(gdk_display) != 0 && image != nullptr) {
        XDestroyImage(image);
        image = nullptr;
    }
    GdkPixbuf* pixbuf = to_pixbuf(image, width, height);
    if (image != nullptr)
        XDestroyImage(image);
    return pixbuf;
}
