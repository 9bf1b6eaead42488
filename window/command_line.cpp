#include "window/command_line.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>

#include <sysexits.h>

TCommandLine ParseCommandLine(int argc, char** argv)
{
    // Options of Qt's X11 platform, with the number of values each takes:
    // its plugin takes them out of argv when it runs, and on another
    // platform they do not apply, so they are passed over.
    struct X11Option {
        std::string_view name;
        int values = 0;
    };
    static constexpr X11Option X11Options[] = {
        {"display", 1}, {"name", 1}, {"visual", 1}, {"nograb", 0}, {"dograb", 0}};
    TCommandLine line;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            const std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
            const auto* option = std::find_if(std::begin(X11Options), std::end(X11Options),
                                              [&](const X11Option& known) { return known.name == name; });
            if (option == std::end(X11Options)) return {false, std::nullopt, "unknown option " + std::string(arg)};
            if (i + option->values >= argc)
                return {false, std::nullopt, "option " + std::string(arg) + " needs a value"};
            i += option->values;
        } else if (line.keyFile) {
            return {false, std::nullopt, "one KEYFILE at a time, not also " + std::string(arg)};
        } else {
            line.keyFile = std::string(arg);
        }
    }
    return line;
}

int UsageError(const std::string& problem)
{
    // One write, so that the two lines stay together.
    const std::string text = "keycheck: " + problem + "\nusage: keycheck [Qt options] [KEYFILE]\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    return EX_USAGE;
}
