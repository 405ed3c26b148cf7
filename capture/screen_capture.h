// The capture interface shared by both backends, its records, and the
// factory that picks a backend for the running session.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "app/owned.h"

// Outcome of one interactive capture; the callback receives it and the image
// with it.
struct CaptureResult {
    GObjectPtr<GdkPixbuf> pixbuf;
    int x = 0;
    int y = 0;
    bool success = false;
};

// A rectangle in root-window pixels from the X11 overlay. Both sizes > 0 is a
// region; { 0, 0, -1, -1 } is the browse request; anything else captures
// nothing.
struct SelectionRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool is_region() const { return width > 0 && height > 0; }
    bool is_browse_request() const { return width == -1 && height == -1; }
};

using CaptureCallback = std::function<void(CaptureResult)>;

// Begins a backend's request unless one runs (`active`): marks it active,
// keeps `on_complete` in `callback` and holds `new_app`, if any, until the
// request ends. False, with nothing changed, while a request runs.
bool begin_capture_request(bool& active, CaptureCallback& callback, GtkApplication*& app,
                           bool& app_held, GtkApplication* new_app, CaptureCallback on_complete);
// Ends a backend's request: empties `callback` and the hold state, calls the
// callback with `result`, then releases the hold on `app` if one was taken.
void finish_capture_request(CaptureCallback& callback, GtkApplication*& app, bool& app_held,
                            CaptureResult result);
// Releases the hold of a request that ends without a callback.
void release_capture_hold(GtkApplication*& app, bool& app_held);

class IScreenCapture {
public:
    // Ends whatever the backend still has open: timer, selection windows,
    // bus subscription, application hold.
    virtual ~IScreenCapture() = default;
    // Returns at once. Ignored while a capture runs; otherwise ends later in
    // exactly one call of `on_complete`, made before the hold is released.
    virtual void start_interactive_capture(GtkApplication* app, CaptureCallback on_complete) = 0;
    // Informational name of the backend.
    virtual const char* get_backend_name() const = 0;
    // Whether this backend can work in the running session.
    virtual bool is_available() const = 0;
    // Whether the selection surface paints every pixel itself, so that
    // the user's theme and the icons may wait until its first frame is up.
    virtual bool selection_paints_itself() const { return false; }
};

class ScreenCaptureFactory {
public:
    enum class DisplayServer { X11 = 0, Wayland = 1, Unknown = 2 };

    static DisplayServer detect_display_server();
    // Always returns a backend (see the messages it prints).
    static std::unique_ptr<IScreenCapture> create();
    static std::unique_ptr<IScreenCapture> create_x11_backend();
    static std::unique_ptr<IScreenCapture> create_portal_backend();
};
