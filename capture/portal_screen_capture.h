// Capture through the desktop portal's Screenshot service, then a selection
// on the returned still picture.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "app/owned.h"
#include "capture/portal_geometry.h"
#include "capture/screen_capture.h"

// Longest wait for the portal's Response after it accepted the request; a
// portal that never answers must not keep the program running.
constexpr guint kPortalResponseTimeoutSeconds = 30;

class PortalScreenCapture : public IScreenCapture {
public:
    PortalScreenCapture();
    // Closes the selection surface, drops the subscription and the
    // connection and releases the hold; an unfinished request's callback is
    // dropped without a call.
    ~PortalScreenCapture() override;
    PortalScreenCapture(const PortalScreenCapture&) = delete;
    PortalScreenCapture& operator=(const PortalScreenCapture&) = delete;

    void start_interactive_capture(GtkApplication* app, CaptureCallback on_complete) override;
    const char* get_backend_name() const override { return "Portal"; }
    bool is_available() const override;

    // The bus side (portal_screen_capture.cpp).
    bool init_dbus();
    void cleanup_dbus();
    void call_screenshot();
    static void on_screenshot_response(GDBusConnection* connection, const char* sender_name,
                                       const char* object_path, const char* interface_name,
                                       const char* signal_name, GVariant* parameters,
                                       gpointer user_data);
    static gboolean on_response_timeout(gpointer self);
    void handle_screenshot_result(guint32 response, GVariant* results);
    // A new image (one reference for the caller), or null with a message.
    GdkPixbuf* load_pixbuf_from_uri(const char* uri);
    // Drops the subscription, hands `result` to the callback, then releases
    // the hold.
    void complete(CaptureResult result);
    void release_app_hold();

    // The selection surface (portal_selection_surface.cpp).
    // Takes over the image's reference.
    void show_selection_ui(GdkPixbuf* image);
    void cleanup_selection_ui();
    // Crops the picture (picture pixels, clamped), closes the surface and
    // completes the request.
    void finish_selection(int x, int y, int width, int height);
    static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
    static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean on_button_release(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self);
    // A surface closed from outside (by the compositor) ends the request.
    static void on_window_destroy(GtkWidget* widget, gpointer self);

private:
    // One full-screen window per monitor, showing that monitor's part of
    // the picture.
    struct SelectionSurface {
        GtkWidget* window = nullptr;  // owned by the application's window list
        GtkWidget* area = nullptr;    // borrowed, inside `window`
        MonitorView view;
    };
    const SelectionSurface* surface_of(GtkWidget* widget) const;
    bool other_windows_open() const;
    void queue_selection_redraw(int old_end_x, int old_end_y);

    GObjectPtr<GDBusConnection> connection;
    GtkApplication* app = nullptr;  // borrowed; null when idle
    CaptureCallback callback;
    std::string request_path;
    // The connection that answered the request: the only one whose
    // Response counts.
    std::string portal_sender;
    guint subscription_id = 0;
    guint response_timeout_id = 0;
    bool app_held = false;
    bool capture_active = false;

    std::vector<SelectionSurface> surfaces;
    GObjectPtr<GdkPixbuf> screenshot;
    CairoSurfacePtr screenshot_surface;   // `screenshot` as cairo paints it
    GtkWidget* selecting_area = nullptr;  // the area the drag began on
    bool selecting = false;
    int start_x = 0;  // picture pixels
    int start_y = 0;
    int end_x = 0;
    int end_y = 0;
};
