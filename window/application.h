// The application object: the title its dialogs carry, and the error box
// that every error leaving an event handler ends in.
#pragma once

#include <QApplication>

#include <exception>
#include <string>
#include <string_view>

// The title taken from a program file's name: the name up to its first
// ".", every character after the first in lower case.
QString ApplicationTitle(const QString& programPath);

// The error box's text for a message: a "." is added unless the message is
// empty or already ends in "." or a character that sorts before it.
std::string ErrorBoxText(std::string_view message);

class TApplication : public QApplication {
    Q_OBJECT
public:
    // The program reads no command line, so Qt is given none either.
    explicit TApplication(char* programName);

    const QString& Title() const { return title_; }

    // Shows error in the error box and returns; EAbort is dropped silently.
    void ShowException(const std::exception& error);

    // Runs an event handler; an error that leaves it is shown, and the
    // program goes on.
    template <typename Handler> void Dispatch(Handler&& handler)
    {
        try {
            handler();
        } catch (const std::exception& error) {
            ShowException(error);
        }
    }

    // For an error before the message loop runs: shows it in a box captioned
    // "Application Error" with the error's class and returns the exit code.
    int ShowStartupError(const std::exception& error);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    QString title_;
};

// The one application object, while it exists.
extern TApplication* Application;
