// keycheck: the key check and slot analysis in a window.
#include <QTimer>

#include "window/Unit1.h"
#include "window/application.h"
#include "window/command_line.h"

int main(int argc, char* argv[])
{
    TApplication application(argc, argv);
    const TCommandLine commandLine = ParseCommandLine(argc, argv);
    // A command line that does not parse ends the run through UsageError, before any window is
    // made.
    if (!commandLine.valid) return UsageError(commandLine.problem);
    try {
        TForm1 Form1;
        Form1.show();
        if (const auto& keyFile = commandLine.keyFile) {
            // The zero-delay timer runs the load only once exec() starts the event loop, after the
            // window shows; the captured references hold because commandLine and Form1 outlive
            // exec().
            QTimer::singleShot(0, &Form1, [&] { Form1.Dispatch([&] { Form1.OpenKeyFile(*keyFile); }); });
        }
        return application.exec();
    } catch (const std::exception& error) {
        return application.ShowStartupError(error);
    }
}
