#!/usr/bin/python3
"""Stand-ins for the desktop's notification server and file-chooser portal on a test session bus.

Each notification received and each save request is appended as one JSON line to
<log dir>/notifications.jsonl or <log dir>/save-requests.jsonl. A save request is answered
with the path written in <log dir>/save-answer (empty or absent: the user cancels).
Prints "ready" once both names are owned.
"""
import json
import os
import sys

from gi.repository import Gio, GLib

LOG_DIR = sys.argv[1]

NOTIFICATIONS_XML = """
<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/><arg type="s" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
</interface></node>
"""

PORTAL_XML = """
<node><interface name="org.freedesktop.portal.FileChooser">
  <method name="SaveFile">
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
    <arg type="o" direction="out"/>
  </method>
  <property name="version" type="u" access="read"/>
</interface>
<interface name="org.freedesktop.portal.ProxyResolver">
  <method name="Lookup"><arg type="s" direction="in"/><arg type="as" direction="out"/></method>
  <property name="version" type="u" access="read"/>
</interface>
<interface name="org.freedesktop.portal.NetworkMonitor">
  <method name="GetStatus"><arg type="a{sv}" direction="out"/></method>
  <method name="GetAvailable"><arg type="b" direction="out"/></method>
  <method name="GetMetered"><arg type="b" direction="out"/></method>
  <method name="GetConnectivity"><arg type="u" direction="out"/></method>
  <signal name="changed"/>
  <property name="version" type="u" access="read"/>
</interface>
<interface name="org.freedesktop.portal.Settings">
  <method name="ReadAll"><arg type="as" direction="in"/><arg type="a{sa{sv}}" direction="out"/></method>
  <method name="Read">
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
  </method>
  <property name="version" type="u" access="read"/>
</interface></node>
"""

next_id = [1]


def append(name, record):
    with open(os.path.join(LOG_DIR, name), "a", encoding="utf-8") as log:
        log.write(json.dumps(record, ensure_ascii=False) + "\n")


def on_notifications_call(conn, sender, path, iface, method, params, invocation):
    if method == "Notify":
        app_name, _replaces, _icon, summary, body, _actions, hints, _timeout = params.unpack()
        append("notifications.jsonl", {"app_name": app_name, "summary": summary, "body": body,
                                       "desktop_entry": hints.get("desktop-entry")})
        invocation.return_value(GLib.Variant("(u)", (next_id[0],)))
        next_id[0] += 1
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("test-notifications", "korvane-e2e", "1", "1.2")))
    else:
        invocation.return_value(None)


def bytes_option(options, key):
    value = options.get(key)
    return bytes(value).rstrip(b"\0").decode("utf-8", "replace") if value is not None else None


def on_portal_call(conn, sender, path, iface, method, params, invocation):
    # The other portals GIO and GTK consult once a portal is in use: a direct network,
    # no desktop settings.
    if iface == "org.freedesktop.portal.ProxyResolver":
        return invocation.return_value(GLib.Variant("(as)", (["direct://"],)))
    if iface == "org.freedesktop.portal.NetworkMonitor":
        answers = {"GetStatus": GLib.Variant("(a{sv})", ({"available": GLib.Variant("b", True),
                                                          "metered": GLib.Variant("b", False),
                                                          "connectivity": GLib.Variant("u", 4)},)),
                   "GetAvailable": GLib.Variant("(b)", (True,)), "GetMetered": GLib.Variant("(b)", (False,)),
                   "GetConnectivity": GLib.Variant("(u)", (4,))}
        return invocation.return_value(answers[method])
    if iface == "org.freedesktop.portal.Settings":
        if method == "ReadAll":
            return invocation.return_value(GLib.Variant("(a{sa{sv}})", ({},)))
        return invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")
    _parent, title, options = params.unpack()
    token = options.get("handle_token", "t%d" % next_id[0])
    next_id[0] += 1
    handle = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
    append("save-requests.jsonl", {"title": title, "current_name": options.get("current_name"),
                                   "current_folder": bytes_option(options, "current_folder"),
                                   "filters": options.get("filters")})
    invocation.return_value(GLib.Variant("(o)", (handle,)))
    try:
        with open(os.path.join(LOG_DIR, "save-answer"), encoding="utf-8") as answer_file:
            answer = answer_file.read().strip()
    except FileNotFoundError:
        answer = ""
    # As the real portal does, the answer always carries "uris", empty on cancel: GTK 3 reads
    # the list without checking it is there.
    uris = [Gio.File.new_for_path(answer).get_uri()] if answer else []
    response = (0 if answer else 1, {"uris": GLib.Variant("as", uris)})
    conn.emit_signal(sender, handle, "org.freedesktop.portal.Request", "Response",
                     GLib.Variant("(ua{sv})", response))


def on_portal_property(conn, sender, path, iface, prop):
    return GLib.Variant("u", 3 if iface == "org.freedesktop.portal.FileChooser" else 1)


def main():
    loop = GLib.MainLoop()
    conn = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    notifications = Gio.DBusNodeInfo.new_for_xml(NOTIFICATIONS_XML).interfaces[0]
    portals = Gio.DBusNodeInfo.new_for_xml(PORTAL_XML).interfaces
    conn.register_object("/org/freedesktop/Notifications", notifications, on_notifications_call, None, None)
    for portal in portals:
        conn.register_object("/org/freedesktop/portal/desktop", portal, on_portal_call, on_portal_property, None)
    owned = []

    def acquired(_conn, name):
        owned.append(name)
        if len(owned) == 2:
            print("ready", flush=True)

    for name in ("org.freedesktop.Notifications", "org.freedesktop.portal.Desktop"):
        Gio.bus_own_name_on_connection(conn, name, Gio.BusNameOwnerFlags.NONE, acquired, None)
    loop.run()


main()
