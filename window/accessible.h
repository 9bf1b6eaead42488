// What screen readers find on the accessibility bus that Qt would not give
// by itself: the window's panels as groupings inside it, and the main
// window as a window.
#pragma once

// Installed once, when the application object has been made, before any
// window exists.
void InstallAccessibility();
