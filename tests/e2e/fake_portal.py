"""A stand-in for the desktop portal's Screenshot service, for the answers
the real one does not give on demand.

    fake_portal.py MODE [ARG]

owns org.freedesktop.portal.Desktop on the session bus, prints "ready", and
answers every Screenshot call with the request handle, printing
"call SENDER TOKEN", then behaves as MODE says:

    uri URI           Response 0 with {"uri": URI}
    code N            Response N with no results
    no-uri            Response 0 with no results
    error             the call fails with org.freedesktop.portal.Error.NotAllowed
    silent            no Response at all
    spoof BAIT URI    first another connection of its own, a bus client that
                      is not the portal, sends Response 0 with {"uri": BAIT} on
                      the request path; then the portal sends Response 0 with
                      {"uri": URI}. Prints "spoofed SENDER" when both are out.
"""
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.portal.Screenshot">
    <method name="Screenshot">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""


def say(*words):
    print(*words, flush=True)


def request_path(sender, token):
    return "/org/freedesktop/portal/desktop/request/%s/%s" % (
        sender.lstrip(":").replace(".", "_"), token)


def response(code, results):
    return GLib.Variant("(ua{sv})", (code, {k: GLib.Variant("s", v) for k, v in results.items()}))


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def send(connection, sender, path, code, results):
        connection.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response",
                               response(code, results))
        connection.flush_sync(None)

    def on_call(connection, sender, path, interface, method, params, invocation):
        options = params.unpack()[1]
        token = options.get("handle_token", "")
        say("call", sender, token)
        if mode == "error":
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotAllowed", "denied")
            return
        handle = request_path(sender, token)
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        connection.flush_sync(None)
        if mode == "uri":
            send(connection, sender, handle, 0, {"uri": args[0]})
        elif mode == "code":
            send(connection, sender, handle, int(args[0]), {})
        elif mode == "no-uri":
            send(connection, sender, handle, 0, {})
        elif mode == "spoof":
            other = Gio.DBusConnection.new_for_address_sync(
                Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION),
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
            send(other, sender, handle, 0, {"uri": args[0]})
            send(connection, sender, handle, 0, {"uri": args[1]})
            say("spoofed", other.get_unique_name())

    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    bus.register_object("/org/freedesktop/portal/desktop", node.interfaces[0], on_call,
                        lambda *a: GLib.Variant("u", 3), None)

    loop = GLib.MainLoop()
    Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop",
                                   Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                                   lambda *a: say("ready"), lambda *a: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
