// D-Bus: the desktop's session bus or none, never one started for the
// program.
#pragma once

// A desktop's session bus is named in DBUS_SESSION_BUS_ADDRESS or listens
// at $XDG_RUNTIME_DIR/bus. Without either, D-Bus would start a bus of its
// own for the program (dbus-launch --autolaunch), writing under ~/.dbus and
// leaving the bus running after the program ends; there is then no screen
// reader's bus to find either, so the program goes without.
// Called before Qt starts.
void UseOnlyTheDesktopsBus();
