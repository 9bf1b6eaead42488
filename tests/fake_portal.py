#!/usr/bin/python3
"""A stand-in desktop portal on the session bus: it answers Settings.Read
and ReadOne for org.freedesktop.appearance color-scheme, and Set(u) on
org.keycheck.FakePortal changes the value and emits SettingChanged, as
GNOME's Dark switch does. Runs COMMAND while it serves and exits with
COMMAND's status.
   fake_portal.py SCHEME -- COMMAND [ARG...]   (run in dbus-run-session)"""
import os
import subprocess
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SETTINGS = "org.freedesktop.portal.Settings"
KEY = ("org.freedesktop.appearance", "color-scheme")


class Portal(dbus.service.Object):
    def __init__(self, bus, scheme):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.scheme = scheme

    def value(self, group, key):
        if (group, key) != KEY:
            raise dbus.exceptions.DBusException(f"no setting {group} {key}",
                                                name="org.freedesktop.portal.Error.NotFound")
        return dbus.UInt32(self.scheme)

    # Read, older than ReadOne, wraps the value in a second variant.
    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def Read(self, group, key):
        return dbus.UInt32(self.value(group, key), variant_level=2)

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def ReadOne(self, group, key):
        return self.value(group, key)

    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, group, key, value):
        pass

    @dbus.service.method("org.keycheck.FakePortal", in_signature="u")
    def Set(self, scheme):
        self.scheme = int(scheme)
        self.SettingChanged(*KEY, dbus.UInt32(self.scheme))


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        sys.exit(__doc__)
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus, int(sys.argv[1]))
    name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
    loop = GLib.MainLoop()
    command = subprocess.Popen(sys.argv[3:], env=dict(os.environ, KEYCHECK_FAKE_PORTAL="1"))
    status = []
    # GLib reaps the child, so its status comes from here, not from wait().
    GLib.child_watch_add(command.pid, lambda _, code: (status.append(os.waitstatus_to_exitcode(code)), loop.quit()))
    loop.run()
    del portal, name
    sys.exit(status[0])


main()
