// Capture on X11: a transparent overlay to select on, then a delayed grab of
// the root window's pixels.
#pragma once

#include <memory>

#include "capture/screen_capture.h"

class SelectionOverlay;

class X11ScreenCapture : public IScreenCapture {
public:
    X11ScreenCapture();
    // Cancels a pending grab, closes the overlay and releases the hold; the
    // callback of an unfinished request is dropped without a call.
    ~X11ScreenCapture() override;
    X11ScreenCapture(const X11ScreenCapture&) = delete;
    X11ScreenCapture& operator=(const X11ScreenCapture&) = delete;

    void start_interactive_capture(GtkApplication* app, CaptureCallback on_complete) override;
    const char* get_backend_name() const override { return "X11"; }
    bool is_available() const override;
    // The overlay paints the screen, or clear pixels, and its marks with cairo;
    // nothing on it is themed.
    bool selection_paints_itself() const override { return true; }

    // The overlay's outcome: browse request, region (grabbed after the
    // delay) or nothing to capture.
    void on_selection_done(const SelectionRect& rect);
    // Esc with other windows open: the request ends without a callback.
    void on_selection_cancelled();
    static gboolean on_capture_timeout(gpointer self);
    // A new image of that root-window region (one reference for the
    // caller), or null with a message on standard error.
    GdkPixbuf* capture_region(int x, int y, int width, int height);
    // Grabs `pending_rect`, limited to the screen, and completes the request.
    void finish_capture();
    // Hands `result` to the callback, then releases the hold.
    void complete(CaptureResult result);
    void release_app_hold();

private:
    std::unique_ptr<SelectionOverlay> overlay;
    CaptureCallback callback;
    GtkApplication* app = nullptr;  // borrowed; null when idle
    SelectionRect pending_rect;
    guint timeout_id = 0;
    bool app_held = false;
    bool capture_active = false;
};
