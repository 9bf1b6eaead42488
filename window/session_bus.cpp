#include "window/session_bus.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>

void UseOnlyTheDesktopsBus()
{
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        struct stat bus = {};
        const std::string path = std::string(runtime) + "/bus";
        if (::stat(path.c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode)) return;
    }
    // An address of no transport, so that no connection is tried.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}
