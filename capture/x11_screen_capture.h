// Capture on X11: a transparent overlay to select on, then a grab of the
// root window's pixels.
#pragma once

#include "capture/screen_capture.h"

class X11ScreenCapture : public IScreenCapture {
public:
    X11ScreenCapture();
    ~X11ScreenCapture() override;

    void start_interactive_capture(GtkApplication* app, CaptureCallback on_complete) override;
    const char* get_backend_name() const override { return "X11"; }
    bool is_available() const override;

private:
    CaptureCallback on_complete_;
};
