// The controls the main window is built from, on Qt Widgets: a form that
// places its controls by alignment, raised panels with a caption, a push
// button, and wrapping text views whose lines are a line store. Their names
// and settings are those that the stored layout (Unit1.ui) uses.
#pragma once

#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <optional>
#include <string>

#include "window/alignment.h"
#include "window/memo_lines.h"

// A top-level window that opens at its stored place when that lies wholly
// on its screen (else as near to it as fits), gives the focus to the first
// control in tab order, and takes one local regular file dropped on it.
class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);

    void setLeft(int left);
    void setTop(int top);

    // Runs an event handler of the window or of one of its controls. An
    // error that leaves it goes to OnException and no further, so that it
    // never unwinds through Qt's own event handling.
    template <typename Handler> void Dispatch(Handler&& handler)
    {
        try {
            handler();
        } catch (const std::exception& error) {
            emit OnException(error);
        }
    }

signals:
    // One local regular file was dropped on the window; fileName is its
    // path's bytes.
    void OnDropFile(const std::string& fileName);
    // An error left an event handler of the window.
    void OnException(const std::exception& error);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Keeps the frame of the given widths, at place, wholly on the screen.
    void PlaceOnScreen(const QPoint& place, const QMargins& frame);

    bool shown_ = false;
    bool framed_ = false;
    // Where the frame was last asked to go.
    QPoint placed_;
};

// A raised panel with a centred caption; it never takes the focus.
class TPanel : public QFrame, public TAligned {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);

    void setCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString caption_;
};

// A push button that Enter presses too, as the space bar does, and that its
// shortcut presses from anywhere in its window, at once.
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);

signals:
    // Raised for every click, through the form's Dispatch.
    void OnClick(QObject* Sender);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// An editable, wrapping text view without scroll bars; Tab moves on, and
// its edge shows when it has the focus, and always on a dark palette.
class TMemo : public QPlainTextEdit, public TAligned {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    // The view's lines when the layout is built.
    void setLines(const QStringList& lines);

    // Scrolls line n into view and marks it with a background colour; the
    // text, the caret and the selection stay as they are. Emptying the
    // view's lines removes the mark.
    void MarkLine(int n);
    // The line that MarkLine marked, if any.
    std::optional<int> MarkedLine() const;

    TMemoLines Lines{*this};

protected:
    bool event(QEvent* event) override;

private:
    // From the application's palette, light or dark, as it changes.
    void ShowSelectionOnlyWithFocus();
};
