// Beginning and ending a capture request: the callback and the application
// hold that both backends keep while a request runs.
#include "capture/screen_capture.h"

bool begin_capture_request(bool& active, CaptureCallback& callback, GtkApplication*& app,
                           bool& app_held, GtkApplication* new_app, CaptureCallback on_complete) {
    if (active)
        return false;
    active = true;
    app = new_app;
    callback = std::move(on_complete);
    if (app != nullptr) {
        g_application_hold(G_APPLICATION(app));
        app_held = true;
    }
    return true;
}

void finish_capture_request(CaptureCallback& callback, GtkApplication*& app, bool& app_held,
                            CaptureResult result) {
    CaptureCallback receiver = std::move(callback);
    callback = nullptr;
    // Taken before the call: a request started from inside the callback
    // holds the application on its own account.
    GtkApplication* held = app_held ? app : nullptr;
    app_held = false;
    app = nullptr;
    if (receiver)
        receiver(std::move(result));
    if (held != nullptr)
        g_application_release(G_APPLICATION(held));
}

void release_capture_hold(GtkApplication*& app, bool& app_held) {
    if (app_held && app != nullptr)
        g_application_release(G_APPLICATION(app));
    app_held = false;
    app = nullptr;
}
