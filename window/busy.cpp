#include "window/busy.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QWidget>

namespace {

// Eats the user's input while a TBusy ends.
class InputDrop final : public QObject {
protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: return true;
        default: return false;
        }
    }
};

// The windows that may show a result, and so must not be painted while
// input given before it is dropped.
QList<QWidget*> ShownWindows()
{
    QList<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->updatesEnabled()) shown << window;
    }
    return shown;
}

} // namespace

TBusy::TBusy() : drop_(std::make_unique<InputDrop>())
{
    ++depth_;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::instance()->installEventFilter(drop_.get());
    // A dialog just closed leaves the screen before the work starts.
    // Painting here, not through the event loop (QGuiApplication::sync()
    // runs it too), runs nothing else that is queued.
    for (QWidget* window : ShownWindows()) window->repaint();
}

void TBusy::End()
{
    if (ended_) return;
    ended_ = true;
    // Everything the window system holds by now was given while busy; it is
    // dropped before any window shows the result, so that input given after
    // the result is on the screen is never lost.
    const QList<QWidget*> frozen = ShownWindows();
    for (QWidget* window : frozen) window->setUpdatesEnabled(false);
    QGuiApplication::sync();
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(drop_.get());
    // Painted at once: an update asked for while updates were held is lost.
    for (QWidget* window : frozen) {
        window->setUpdatesEnabled(true);
        window->repaint();
    }
    QGuiApplication::restoreOverrideCursor();
}

TBusy::~TBusy()
{
    // Left without End() only by an error: no event loop runs while it
    // unwinds, and the input given meanwhile waits for the next one.
    if (!ended_) {
        QCoreApplication::instance()->removeEventFilter(drop_.get());
        QGuiApplication::restoreOverrideCursor();
    }
    --depth_;
}
