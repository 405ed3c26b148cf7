// Capture through the desktop portal's Screenshot service.
#pragma once

#include "capture/screen_capture.h"

class PortalScreenCapture : public IScreenCapture {
public:
    PortalScreenCapture();
    ~PortalScreenCapture() override;

    void start_interactive_capture(GtkApplication* app, CaptureCallback on_complete) override;
    const char* get_backend_name() const override { return "Portal"; }
    bool is_available() const override;

private:
    CaptureCallback on_complete_;
};
