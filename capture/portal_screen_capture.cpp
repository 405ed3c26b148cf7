// The desktop-portal capture backend: the Screenshot request, its Response,
// loading and removing the portal's file, completion.
#include "capture/portal_screen_capture.h"

#include <cstring>
#include <utility>

#include "capture/trace.h"

namespace {

// Takes a screenshot through the desktop portal over D-Bus and passes the loaded picture on to the
// selection surface. A request subscribes to the Response signal, sends the Screenshot call, then
// waits in the main loop for either the signal or a timeout. An accepted Response leads to loading
// the file, deleting it and showing the selection. Failures along the way end in complete(), which
// stops the waiting and reports an empty result. The subscription id, the timeout id and the
// active flag tie these steps together, with an id of 0 meaning there is nothing to remove.
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenshotInterface = "org.freedesktop.portal.Screenshot";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

}  // namespace

PortalScreenCapture::PortalScreenCapture() = default;

PortalScreenCapture::~PortalScreenCapture() {
    // Emptied first: a destroyed window looks itself up in the list.
    std::vector<SelectionSurface> gone;
    gone.swap(surfaces);
    for (SelectionSurface& s : gone)
        gtk_widget_destroy(s.window);
    screenshot_surface.reset();
    screenshot.reset();
    // The timeout and the subscription both carry this object as their user data, so both must go
    // before it does, or a late event would reach freed memory.
    if (response_timeout_id != 0)
        g_source_remove(response_timeout_id);
    if (subscription_id != 0 && connection)
        g_dbus_connection_signal_unsubscribe(connection.get(), subscription_id);
    connection.reset();
    release_app_hold();
    callback = nullptr;
}

// The session type is tried first; otherwise the type name of GDK's default display decides, such
// as GdkWaylandDisplay. Without a display the answer is false.
bool PortalScreenCapture::is_available() const {
    const char* session = g_getenv("XDG_SESSION_TYPE");
    if (session != nullptr && std::strcmp(session, "wayland") == 0)
        return true;
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && std::strstr(G_OBJECT_TYPE_NAME(display), "Wayland") != nullptr;
}

void PortalScreenCapture::start_interactive_capture(GtkApplication* app_,
                                                    CaptureCallback on_complete) {
    // While a request is running, a second one is dropped here and its callback is never called.
    if (!begin_capture_request(capture_active, callback, app, app_held, app_,
                               std::move(on_complete)))
        return;
    // The request is already active at this point, so a failed connection must go through
    // complete() to clear the flag, call the callback and release the application.
    if (!init_dbus()) {
        complete({nullptr, 0, 0, false});
        return;
    }
    call_screenshot();
}

bool PortalScreenCapture::init_dbus() {
    // The connection outlives a request: complete() leaves it open and the next request reuses it.
    if (connection)
        return true;
    g_autoptr(GError) error = nullptr;
    connection.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!connection) {
        g_printerr("PortalScreenCapture: Failed to connect to D-Bus: %s\n",
                   error != nullptr ? error->message : "unknown error");
        return false;
    }
    return true;
}

void PortalScreenCapture::cleanup_dbus() {
    if (subscription_id != 0) {
        if (!connection)
            return;
        // The id has meaning only on the connection that issued it, so the subscription is dropped
        // before the connection.
        g_dbus_connection_signal_unsubscribe(connection.get(), subscription_id);
        subscription_id = 0;
    }
    connection.reset();
}

void PortalScreenCapture::call_screenshot() {
    capture_trace("[Portal] call_screenshot() started\n");
    // Shared by all instances, so each request in this process gets its own token and path. A late
    // Response to an earlier request then fails the path comparison in on_screenshot_response.
    static int request_counter = 0;
    ++request_counter;
    char token[64];
    g_snprintf(token, sizeof token, "vellumix_%d", request_counter);

    request_path = portal_request_path(g_dbus_connection_get_unique_name(connection.get()), token);
    capture_trace("[Portal] Request path: %s\n", request_path.c_str());
    // Forgets the sender of the previous request; while this is empty, on_screenshot_response
    // ignores every signal.
    portal_sender.clear();

    // Subscribed before the call so that a quick Response is not lost. The
    // portal sends the signal to this connection directly, so no match rule
    // is needed; who sent it is checked on arrival.
    subscription_id = g_dbus_connection_signal_subscribe(
        connection.get(), nullptr, kRequestInterface, "Response", request_path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE, &PortalScreenCapture::on_screenshot_response, this,
        nullptr);

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token));
    g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(FALSE));

    // Sent as a message rather than through g_dbus_connection_call_sync so
    // that the reply tells which connection took the request.
    g_autoptr(GDBusMessage) call = g_dbus_message_new_method_call(
        kPortalName, kPortalPath, kScreenshotInterface, "Screenshot");
    // The message takes over the floating body, and building the body consumes the options
    // builder, so neither is freed here. The empty string is the parent window: none is given.
    g_dbus_message_set_body(call, g_variant_new("(sa{sv})", "", &options));
    g_autoptr(GError) error = nullptr;
    // Blocks until the reply arrives. Signal handlers run from the main loop, so even a very quick
    // Response is handled only after this method has stored the sender below.
    g_autoptr(GDBusMessage) reply = g_dbus_connection_send_message_with_reply_sync(
        connection.get(), call, G_DBUS_SEND_MESSAGE_FLAGS_NONE, -1, nullptr, nullptr, &error);
    // An error sent back by the portal still counts as a reply, so it has to be turned into a
    // GError here. A reply of the wrong type is made into an error too, and all failures then
    // share the branch below.
    if (reply != nullptr && !g_dbus_message_to_gerror(reply, &error)) {
        GVariant* body = g_dbus_message_get_body(reply);
        if (body == nullptr || !g_variant_is_of_type(body, G_VARIANT_TYPE("(o)")))
            g_set_error(&error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA,
                        "Method returned type '%s', expected '(o)'",
                        body != nullptr ? g_variant_get_type_string(body) : "()");
    }
    if (error != nullptr) {
        g_printerr("PortalScreenCapture: Screenshot call failed: %s\n", error->message);
        complete({nullptr, 0, 0, false});
        return;
    }
    const char* sender = g_dbus_message_get_sender(reply);
    // A reply without a sender leaves this empty. No Response can match then, and the request ends
    // by the timeout.
    portal_sender = sender != nullptr ? sender : "";
    g_autofree char* printed = g_variant_print(g_dbus_message_get_body(reply), TRUE);
    capture_trace("[Portal] Screenshot call returned: %s\n", printed);
    capture_trace("[Portal] Waiting for Response signal...\n");
    // The clock starts only once the portal has accepted the request, so time spent in the
    // blocking call doesn't count.
    response_timeout_id = g_timeout_add_seconds(kPortalResponseTimeoutSeconds,
                                                &PortalScreenCapture::on_response_timeout, this);
}

void PortalScreenCapture::on_screenshot_response(GDBusConnection*, const char* sender_name,
                                                 const char* object_path, const char*, const char*,
                                                 GVariant* parameters, gpointer user_data) {
    auto* self = static_cast<PortalScreenCapture*>(user_data);
    // Any client on the bus can send this signal; only the portal's counts,
    // or a forged "uri" would make us read and delete a file of its choice.
    if (sender_name == nullptr || self->portal_sender.empty() ||
        self->portal_sender != sender_name || self->request_path != object_path) {
        g_printerr("PortalScreenCapture: Ignoring a Response from %s that is not the portal's\n",
                   sender_name != nullptr ? sender_name : "(unknown)");
        return;
    }
    capture_trace("[Portal] Response signal received!\n");
    capture_trace("[Portal] Object path: %s\n", object_path);
    // The type is checked first because g_variant_get requires a value that matches its format
    // string.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
        g_printerr("PortalScreenCapture: Malformed Response (%s)\n",
                   g_variant_get_type_string(parameters));
        self->complete({nullptr, 0, 0, false});
        return;
    }
    guint32 response = 0;
    GVariant* results = nullptr;
    // The @ format hands out a new reference to the dictionary, released below. It must last
    // through handle_screenshot_result, which borrows the uri string from it.
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    capture_trace("[Portal] Response code: %u\n", response);
    self->handle_screenshot_result(response, results);
    g_variant_unref(results);
}

gboolean PortalScreenCapture::on_response_timeout(gpointer user_data) {
    auto* self = static_cast<PortalScreenCapture*>(user_data);
    // Returning G_SOURCE_REMOVE already ends this source. The id is cleared first so that
    // complete() doesn't try to remove it as well.
    self->response_timeout_id = 0;
    g_printerr("PortalScreenCapture: No response from the portal within %u s\n",
               kPortalResponseTimeoutSeconds);
    self->complete({nullptr, 0, 0, false});
    return G_SOURCE_REMOVE;
}

void PortalScreenCapture::handle_screenshot_result(guint32 response, GVariant* results) {
    // One Response settles the request, so both ways of being called again are shut off before the
    // result is examined. Otherwise the timeout could end the request while the user is still
    // selecting.
    if (subscription_id != 0) {
        g_dbus_connection_signal_unsubscribe(connection.get(), subscription_id);
        subscription_id = 0;
    }
    if (response_timeout_id != 0) {
        g_source_remove(response_timeout_id);
        response_timeout_id = 0;
    }
    // Only 0 means success; any other code ends the request with an empty result.
    if (response != 0) {
        g_printerr("PortalScreenCapture: Screenshot cancelled or failed (response=%u)\n", response);
        complete({nullptr, 0, 0, false});
        return;
    }
    const char* uri = nullptr;
    // Fails when the key is missing and also when its value isn't a string. The string found
    // belongs to `results` and isn't freed here.
    if (!g_variant_lookup(results, "uri", "&s", &uri)) {
        g_printerr("PortalScreenCapture: No URI in response\n");
        complete({nullptr, 0, 0, false});
        return;
    }
    capture_trace("[Portal] Screenshot URI: %s\n", uri);
    // The picture is decoded fully into memory here, which is why the file can be deleted right
    // after. Deletion also happens when loading failed, and a failed deletion is only reported.
    GdkPixbuf* image = load_pixbuf_from_uri(uri);
    if (g_str_has_prefix(uri, "file://")) {
        g_autoptr(GFile) file = g_file_new_for_uri(uri);
        g_autoptr(GError) error = nullptr;
        if (!g_file_delete(file, nullptr, &error))
            g_printerr("PortalScreenCapture: Failed to remove temporary screenshot: %s\n",
                       error->message);
    }
    if (image == nullptr) {
        g_printerr("PortalScreenCapture: Failed to load screenshot\n");
        complete({nullptr, 0, 0, false});
        return;
    }
    // Passes on the image's reference. The request stays active and the application held while the
    // user selects.
    show_selection_ui(image);
}

// The file and stream are released on every return path; only the image is handed out.
GdkPixbuf* PortalScreenCapture::load_pixbuf_from_uri(const char* uri) {
    g_autoptr(GFile) file = g_file_new_for_uri(uri);
    g_autoptr(GError) error = nullptr;
    g_autoptr(GFileInputStream) stream = g_file_read(file, nullptr, &error);
    if (stream == nullptr) {
        g_printerr("PortalScreenCapture: Failed to open file: %s\n",
                   error != nullptr ? error->message : "unknown error");
        return nullptr;
    }
    GdkPixbuf* image = gdk_pixbuf_new_from_stream(G_INPUT_STREAM(stream), nullptr, &error);
    if (image == nullptr)
        g_printerr("PortalScreenCapture: Failed to load pixbuf: %s\n",
                   error != nullptr ? error->message : "unknown error");
    return image;
}

void PortalScreenCapture::complete(CaptureResult result) {
    // Still needed when the call failed, the Response was malformed or the timeout fired. After
    // handle_screenshot_result both ids are already 0 and these steps do nothing.
    if (subscription_id != 0 && connection) {
        g_dbus_connection_signal_unsubscribe(connection.get(), subscription_id);
        subscription_id = 0;
    }
    if (response_timeout_id != 0) {
        g_source_remove(response_timeout_id);
        response_timeout_id = 0;
    }
    // Cleared before the callback runs, so the callback can start a new capture;
    // begin_capture_request would otherwise refuse it.
    capture_active = false;
    finish_capture_request(callback, app, app_held, std::move(result));
}

// Can be called repeatedly: the first call clears the flag and the pointer, so a hold is never
// released twice.
void PortalScreenCapture::release_app_hold() {
    release_capture_hold(app, app_held);
}
