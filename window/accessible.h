// What screen readers find on the accessibility bus: the window's panels as
// groupings inside it, the main window as a window, and the icon of every
// message box named.
#pragma once

// Installed once, when the application object has been made, before any
// window exists.
void InstallAccessibility();
