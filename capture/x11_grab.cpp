// Reading the screen's pixels straight from the X server into an image.
#include "capture/x11_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <gdk/gdkx.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

namespace {

// A segment of shared memory attached on both sides for one XShmGetImage,
// gone from the system as soon as both have detached.
class SharedImage {
public:
    SharedImage(Display* display, Visual* visual, int depth, int width, int height)
        : display(display) {
        image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                                &info, static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (image == nullptr)
            return;
        info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height,
                            IPC_CREAT | 0600);
        if (info.shmid < 0)
            return;
        void* address = shmat(info.shmid, nullptr, 0);
        // Marked for removal at once: it goes with the last detach, even if
        // the process dies in between.
        shmctl(info.shmid, IPC_RMID, nullptr);
        if (address == reinterpret_cast<void*>(-1))
            return;
        info.shmaddr = image->data = static_cast<char*>(address);
        info.readOnly = False;
        GdkDisplay* gdk_display = gdk_x11_lookup_xdisplay(display);
        gdk_x11_display_error_trap_push(gdk_display);
        const bool sent = XShmAttach(display, &info) != 0;
        XSync(display, False);
        attached = gdk_x11_display_error_trap_pop(gdk_display) == 0 && sent;
    }
    ~SharedImage() {
        if (attached)
            XShmDetach(display, &info);
        if (info.shmaddr != nullptr)
            shmdt(info.shmaddr);
        if (image != nullptr) {
            image->data = nullptr;  // the segment, not Xlib's to free
            XDestroyImage(image);
        }
    }
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    // The image once the server has filled it with the root's pixels at
    // (x, y); null on failure.
    XImage* read(Window root, int x, int y) {
        if (!attached)
            return nullptr;
        GdkDisplay* gdk_display = gdk_x11_lookup_xdisplay(display);
        gdk_x11_display_error_trap_push(gdk_display);
        const bool ok = XShmGetImage(display, root, image, x, y, AllPlanes) != 0;
        return gdk_x11_display_error_trap_pop(gdk_display) == 0 && ok ? image : nullptr;
    }

private:
    Display* display;
    XShmSegmentInfo info{};
    XImage* image = nullptr;
    bool attached = false;
};

bool is_xrgb(const XImage* image) {
    const bool host_lsb = G_BYTE_ORDER == G_LITTLE_ENDIAN;
    return image->bits_per_pixel == 32 && (image->byte_order == LSBFirst) == host_lsb;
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

GdkPixbuf* grab_root_region(GdkWindow* root, int x, int y, int width, int height) {
    if (root == nullptr || !GDK_IS_X11_WINDOW(root) || gdk_window_get_scale_factor(root) != 1)
        return nullptr;
    if (width < 1 || height < 1 || x < 0 || y < 0 || x + width > gdk_window_get_width(root) ||
        y + height > gdk_window_get_height(root))
        return nullptr;
    GdkVisual* gdk_visual = gdk_window_get_visual(root);
    if (gdk_visual == nullptr)
        return nullptr;
    Visual* visual = gdk_x11_visual_get_xvisual(gdk_visual);
    const int depth = gdk_visual_get_depth(gdk_visual);
    if (visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 || visual->blue_mask != 0xff ||
        (depth != 24 && depth != 32))
        return nullptr;
    Display* display = GDK_WINDOW_XDISPLAY(root);
    const Window xroot = GDK_WINDOW_XID(root);

    if (XShmQueryExtension(display)) {
        SharedImage shared(display, visual, depth, width, height);
        if (GdkPixbuf* pixbuf = to_pixbuf(shared.read(xroot, x, y), width, height))
            return pixbuf;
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
