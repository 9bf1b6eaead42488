// The application object: what ties the program's start on a desktop
// together (the files of window/ that each hold one part of it), the title
// its boxes carry, and the main window that owns them.
#pragma once

#include <QApplication>

#include <exception>

#include "window/end_signals.h"

class TApplication : public QApplication {
    Q_OBJECT
public:
    // Qt takes its own options (-platform, -style, -geometry, ...) out of
    // argc and argv; X11's -geometry and -title reach it as -qwindowgeometry
    // and -qwindowtitle, which every platform takes. When no window system
    // can be reached, says so in one line on stderr and ends the program
    // with exit code 1.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    const QString& Title() const { return title_; }

    // Shows error in the error box (error_box.h), captioned with the title.
    void ShowException(const std::exception& error);

    // Shows text in the plain message dialog: a box captioned with the
    // title, with one OK button that Enter and Esc press.
    void ShowMessage(const QString& text);

    // For an error before the message loop runs: shows it in its box
    // (error_box.h) and returns the exit code.
    int ShowStartupError(const std::exception& error);

private:
    QString title_;
    TEndSignals endSignals_{*this};
};

// The one application object, while it exists.
extern TApplication* Application;
