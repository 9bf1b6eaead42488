// The desktop's light or dark preference, followed while the program runs.
#pragma once

#include <QPalette>

// The preference that GNOME's Dark switch sets is published on the session
// bus by the desktop portal (org.freedesktop.appearance color-scheme). Qt
// 6.4 does not read it and Qt 6.8's GNOME theme does not apply it, so it is
// read here: a preference for dark shows DarkPalette where the platform's
// palette is light, and keeps a platform's own dark one; any other shows
// the palette the platform gave; a change is followed as it comes. Without
// a session bus or a portal nothing changes. Called once Qt has started.
void FollowDesktopColorScheme();

// Light text on dark grounds, with frame shades far enough from the
// window's that the edges between the views stay visible.
QPalette DarkPalette();
