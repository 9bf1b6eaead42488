// The application object: the title its dialogs carry, the error box that
// every error leaving an event handler ends in, and the program's start and
// end on a desktop.
#pragma once

#include <QApplication>

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/errors.h"

class QSocketNotifier;

// The silent error: it ends an event and is shown to nobody.
class EAbort : public keycheck::Exception {
public:
    EAbort() : Exception(keycheck::OtherError{{}, true}) {}
};

// The title taken from a program file's name: the name up to its first
// ".", every character after the first in lower case.
QString ApplicationTitle(const QString& programPath);

// The error box's text for a message: a "." is added unless the message is
// empty or already ends in "." or a character that sorts before it.
std::string ErrorBoxText(std::string_view message);

// What the command line asks for once Qt has taken its own options out.
struct TCommandLine {
    bool valid = true;
    // A key file to load at start, as its bytes were given.
    std::optional<std::string> keyFile;
    // What is wrong when the line is not valid: the option or file it names.
    std::string problem;
};
TCommandLine ParseCommandLine(int argc, char** argv);

class TApplication : public QApplication {
    Q_OBJECT
public:
    // Qt takes its own options (-platform, -style, -geometry, ...) out of
    // argc and argv; X11's -geometry and -title reach it as -qwindowgeometry
    // and -qwindowtitle, which every platform takes. When no window system can be reached, says so in one
    // line on stderr and ends the program with exit code 1.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    const QString& Title() const { return title_; }

    // Shows error in the error box and returns; EAbort is dropped silently.
    // The box's details hold the error's reason and the line a conversion
    // error quotes, every byte of it visible.
    void ShowException(const std::exception& error);

    // Shows text in the plain message dialog: a box captioned with the
    // title, with one OK button that Enter and Esc press.
    void ShowMessage(const QString& text);

    // For an error before the message loop runs: shows it in a box captioned
    // "Application Error" with the error's class and returns the exit code.
    int ShowStartupError(const std::exception& error);

    // Says what is wrong and how the program is called, on stderr, and
    // returns the exit code.
    static int UsageError(const std::string& problem);

private:
    void TranslateQtTexts();
    // SIGTERM, SIGINT and SIGHUP end the message loop, modal dialogs
    // included, so that the program shuts down as when its window closes.
    void EndOnSignals();

    QString title_;
    QSocketNotifier* signals_ = nullptr;
};

// The one application object, while it exists.
extern TApplication* Application;
