#include "window/dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>

#include "analysis/visible.h"
#include "window/placement.h"

namespace {

QString IconName(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Critical: return QStringLiteral("Error");
    case QMessageBox::Warning: return QStringLiteral("Warning");
    case QMessageBox::Information: return QStringLiteral("Information");
    case QMessageBox::Question: return QStringLiteral("Question");
    case QMessageBox::NoIcon: break;
    }
    return {};
}

// A box that stays wholly on its screen: Qt sizes a box with a long word
// up to the screen's whole width, frame not counted.
class TMessageBox final : public QMessageBox {
public:
    TMessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text,
                const QString& details)
        : QMessageBox(icon, caption, ShownText(text), QMessageBox::Ok, owner), message_(text)
    {
        setTextFormat(Qt::PlainText);
        if (!details.isEmpty()) setDetailedText(details);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setDefaultButton(QMessageBox::Ok);
        setEscapeButton(QMessageBox::Ok);
        if (auto* buttons = findChild<QDialogButtonBox*>()) buttons->setCenterButtons(true);
        // Qt gives the icon's image no name, so a screen reader would say
        // nothing of what kind of message this is.
        if (auto* image = findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"))) {
            image->setAccessibleName(IconName(icon));
        }
    }

protected:
    // Ctrl+C copies what is selected of the text, or else the whole of it.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            const auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            const QString selected = label != nullptr ? label->selectedText() : QString();
            QGuiApplication::clipboard()->setText(selected.isEmpty() ? message_ : selected);
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    // Qt sizes the box again whenever its layout asks, after it is shown
    // too, and on "Show Details...", where it drops the layout's request:
    // the box is held again whenever it is resized.
    bool event(QEvent* event) override
    {
        const bool handled = QMessageBox::event(event);
        const bool sized = event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize;
        if (sized && isVisible()) KeepOnScreen();
        return handled;
    }

    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        KeepOnScreen();
    }

private:
    void KeepOnScreen()
    {
        // Widened for the caption, never narrowed below the width its text
        // was laid out for, and held at that width: a compositor may size a
        // window anywhere from its minimum to its maximum (mutter takes the
        // maximum, and Qt 6.4 draws its title bar and borders inside that),
        // and Qt's own fixed size would leave the maximum below the widened
        // minimum.
        setFixedWidth(std::max(minimumWidth(), CaptionWidth()));
        const QRect available = screen()->availableGeometry();
        const QMargins frame = FrameMargins(*this);
        const int widest = available.width() - frame.left() - frame.right();
        if (width() > widest) {
            setFixedWidth(widest);
            if (layout() != nullptr && layout()->hasHeightForWidth()) {
                setFixedHeight(layout()->totalHeightForWidth(widest));
            }
        }
        const QSize outer = size().grownBy(frame);
        const QPoint centred(available.left() + (available.width() - outer.width()) / 2,
                             available.top() + std::max(0, (available.height() - outer.height()) / 2));
        if (KnownFrame(*this) || !OthersFrame(*this)) {
            if (pos() != centred) move(centred);
            return;
        }
        // Not yet framed, the box is placed by its inner corner: Qt may learn
        // of its frame late or never, and a window manager then frames it
        // around where it stands. Its frame will be like the other windows'.
        const QPoint inner = centred + QPoint(frame.left(), frame.top());
        if (pos() != inner) move(inner);
    }

    // Wide enough that a title bar shows the whole caption beside the
    // window manager's icon and buttons, each about two lines high and wide.
    int CaptionWidth() const
    {
        QFont title = font();
        title.setBold(true);
        const QFontMetrics metrics(title);
        constexpr int TitleBarControls = 5;
        return metrics.horizontalAdvance(windowTitle()) + TitleBarControls * 2 * metrics.height();
    }

    // The whole message, which the box may show shortened.
    QString message_;
};

// How long a box waits for its owner to reach the screen; an owner that
// never does (shown minimised) keeps it from the user no longer than this.
constexpr std::chrono::seconds OwnerWait{5};

// A box shown before its owner is on the screen, as one at start-up is, was
// mapped first, and mutter then gave the keyboard to the owner as it came,
// the window the box blocks: the box waits for its owner to be exposed.
void WaitForOwner(const QWidget* owner)
{
    QWindow* window = owner != nullptr ? owner->windowHandle() : nullptr;
    if (window == nullptr || !window->isVisible() || window->isExposed()) return;
    QEventLoop waiting;
    class Exposed final : public QObject {
    public:
        explicit Exposed(QEventLoop& loop) : loop_(loop) {}

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) loop_.quit();
            return false;
        }

    private:
        QEventLoop& loop_;
    } exposed(waiting);
    window->installEventFilter(&exposed);
    QTimer::singleShot(OwnerWait, &waiting, &QEventLoop::quit);
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
    window->removeEventFilter(&exposed);
}

// Whether focused is the window of the dialog's owner, which the dialog
// blocks while it is the modal window on top.
bool Blocks(const QDialog& dialog, const QWindow* focused)
{
    const QWidget* owner = dialog.parentWidget();
    return focused != nullptr && owner != nullptr && focused == owner->window()->windowHandle() &&
           QGuiApplication::modalWindow() == dialog.windowHandle();
}

// Shows a modal dialog until it is answered, and gives its result. A dialog
// the user minimised would leave its owner dead, with nothing to say why:
// GNOME 43 and KWin 5.27 minimise a dialog alone (mutter on Super+H, and
// Qt 6.4's own title bar offers it), and then give the keyboard to the
// owner. So whenever the owner gets the keyboard, the dialog is brought
// back, shown anew: on Wayland no client may restore or raise a window of
// its own (Qt 6.4 asks nothing when told to), and a window manager may
// refuse it too; a dialog newly shown is mapped and focused as a new
// dialog of its owner. Until the dialog has had the keyboard, the owner's
// keyboard is old news, given before the dialog was shown or shown anew.
int RunModal(QDialog& dialog)
{
    bool awaitingKeyboard = true;
    QEventLoop answered;
    const QMetaObject::Connection done = QObject::connect(&dialog, &QDialog::finished, &answered, &QEventLoop::quit);
    const QMetaObject::Connection back =
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &dialog, [&](QWindow* focused) {
            if (focused != nullptr && focused == dialog.windowHandle()) awaitingKeyboard = false;
            if (awaitingKeyboard || !Blocks(dialog, focused)) return;
            awaitingKeyboard = true;
            // Hidden and shown in this loop, not QDialog::exec's, which a
            // hidden dialog ends.
            dialog.hide();
            dialog.show();
        });
    dialog.setResult(0);
    dialog.show();
    answered.exec(QEventLoop::DialogExec);
    QObject::disconnect(back);
    QObject::disconnect(done);
    return dialog.result();
}

} // namespace

QString ShownText(const QString& text)
{
    // The ellipsis is one of the characters shown.
    const auto kept = static_cast<qsizetype>(keycheck::ShownAtEachEnd(static_cast<std::size_t>(text.size()), 1));
    if (kept == text.size()) return text;
    // Neither end keeps half of a surrogate pair.
    const qsizetype start = text.at(kept - 1).isHighSurrogate() ? kept - 1 : kept;
    const qsizetype end = text.at(text.size() - kept).isLowSurrogate() ? kept - 1 : kept;
    return text.left(start) + QChar(0x2026) + text.right(end);
}

void ShowBox(QWidget* owner, const QString& caption, const QString& text, QMessageBox::Icon icon,
             const QString& details)
{
    // The box is modal to the whole application; its owner makes it that
    // window's dialog for the window system, which keeps it above.
    WaitForOwner(owner);
    TMessageBox box(owner, icon, caption, text, details);
    box.setWindowModality(Qt::ApplicationModal);
    RunModal(box);
}

TOpenDialog::TOpenDialog(QWidget* owner) : QObject(owner), owner_(owner)
{
}

bool TOpenDialog::Execute()
{
    if (dialog_ == nullptr) {
        dialog_ = new QFileDialog(owner_);
        dialog_->setOption(QFileDialog::DontUseNativeDialog);
        // No renaming, deleting or new folders: choosing a key changes nothing.
        dialog_->setOption(QFileDialog::ReadOnly);
        dialog_->setAcceptMode(QFileDialog::AcceptOpen);
        dialog_->setFileMode(QFileDialog::AnyFile);
        dialog_->setWindowModality(Qt::ApplicationModal);
        // Every file is listed; a list of file types would offer nothing.
        for (const char* name : {"fileTypeCombo", "fileTypeLabel"}) {
            if (auto* widget = dialog_->findChild<QWidget*>(QLatin1String(name))) widget->hide();
        }
        nameBox_ = dialog_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    }
    OfferFileName();
    PlaceOnScreen();
    const bool chosen = RunModal(*dialog_) == QDialog::Accepted && !dialog_->selectedFiles().isEmpty();
    // The dialog is hidden, not destroyed: the completion list of its name
    // box would stay on the screen.
    if (nameBox_ != nullptr) {
        if (QCompleter* completer = nameBox_->completer()) completer->popup()->hide();
    }
    if (!chosen) return false;
    FileName = dialog_->selectedFiles().constFirst();
    return true;
}

void TOpenDialog::OfferFileName()
{
    if (FileName.isEmpty()) {
        if (nameBox_ != nullptr) nameBox_->clear();
        return;
    }
    // The dialog shows a name relative to the folder it lists; with the
    // folder gone that would be a different path, so the box gets it whole.
    if (QFileInfo(FileName).absoluteDir().exists() || nameBox_ == nullptr) {
        dialog_->selectFile(FileName);
    } else {
        nameBox_->setText(FileName);
    }
}

void TOpenDialog::PlaceOnScreen()
{
    // On the main window's screen, centred across it with a third of the
    // free height above, so the main window's title bar stays in sight.
    QScreen* screen = owner_ != nullptr ? owner_->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    const QMargins frame = FrameMargins(*dialog_);
    const QSize room = available.size().shrunkBy(frame);
    dialog_->resize(dialog_->size().boundedTo(room));
    const QSize outer = dialog_->size().grownBy(frame);
    dialog_->move(available.left() + (available.width() - outer.width()) / 2,
                  available.top() + (available.height() - outer.height()) / 3);
}
