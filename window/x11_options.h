// X11's own options on every platform: -geometry and -title.
#pragma once

// Qt takes -geometry and -title out of argv only when it expects to run on
// X11, and otherwise leaves them to us. Its own -qwindowgeometry and
// -qwindowtitle mean the same and work on every platform, so the X11 names
// are given to Qt as those, up to "--", after which every argument is a file.
// Called before Qt sees argv.
void GiveX11OptionsTheirMeaning(int argc, char** argv);
