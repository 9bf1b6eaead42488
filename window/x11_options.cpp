/*
 * Renames X11 window options in argv, in place, to Qt's platform-independent spellings, stopping
 * at "--".
 */
#include "window/x11_options.h"

#include <string_view>

void GiveX11OptionsTheirMeaning(int argc, char** argv)
{
    static char windowGeometry[] = "-qwindowgeometry";
    static char windowTitle[] = "-qwindowtitle";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") return;
        if (arg == "-geometry" || arg == "--geometry") {
            // Static buffers stay valid for Qt; i++ skips the option's value so it is never
            // renamed.
            argv[i++] = windowGeometry;
        } else if (arg == "-title" || arg == "--title") {
            argv[i++] = windowTitle;
        }
    }
}
