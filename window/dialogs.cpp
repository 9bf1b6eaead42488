#include "window/dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>

#include "window/application.h"
#include "window/controls.h"

namespace {

// A message longer than this is shown as its start and end around an
// ellipsis; the whole of it would not fit on a screen.
constexpr qsizetype MaxShownLength = 600;

// A box that stays wholly on its screen: Qt sizes a box with a long word
// up to the screen's whole width, frame not counted.
class TMessageBox final : public QMessageBox {
public:
    TMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text, QWidget* owner)
        : QMessageBox(icon, caption, text, QMessageBox::Ok, owner)
    {
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setDefaultButton(QMessageBox::Ok);
        setEscapeButton(QMessageBox::Ok);
        if (auto* buttons = findChild<QDialogButtonBox*>()) buttons->setCenterButtons(true);
    }

protected:
    // Ctrl+C copies what is selected of the text, or else the whole of it.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            const auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            const QString selected = label != nullptr ? label->selectedText() : QString();
            QGuiApplication::clipboard()->setText(selected.isEmpty() ? text() : selected);
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    // Qt sizes the box again whenever its layout asks, after it is shown too.
    bool event(QEvent* event) override
    {
        const bool handled = QMessageBox::event(event);
        if (event->type() == QEvent::LayoutRequest && isVisible()) KeepOnScreen();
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
        if (pos() != centred) move(centred);
    }
};

// The program's own window, which its dialogs belong to.
QWidget* MainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowType() == Qt::Window && widget->isVisible() && qobject_cast<QDialog*>(widget) == nullptr) {
            return widget;
        }
    }
    return nullptr;
}

} // namespace

QString ShownText(const QString& text)
{
    if (text.size() <= MaxShownLength) return text;
    const qsizetype half = (MaxShownLength - 1) / 2;
    return text.left(half) + QChar(0x2026) + text.right(half);
}

void ShowBox(const QString& caption, const QString& text, QMessageBox::Icon icon)
{
    // The main window as parent makes the box its dialog for the window
    // system (transient for it, or on Wayland its child toplevel), kept
    // above it; exec() makes it modal to the whole application.
    TMessageBox box(icon, caption, ShownText(text), MainWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void ShowMessage(const QString& text)
{
    ShowBox(Application->Title(), text, QMessageBox::NoIcon);
}

TOpenDialog::TOpenDialog(QObject* owner) : QObject(owner)
{
}

TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute()
{
    if (!dialog_) {
        // Its owner, the main window, as parent, for the same reason as a box's.
        dialog_ = std::make_unique<QFileDialog>(qobject_cast<QWidget*>(parent()));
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
    const bool chosen = dialog_->exec() == QDialog::Accepted && !dialog_->selectedFiles().isEmpty();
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
    const QWidget* owner = QApplication::activeWindow();
    QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    const QMargins frame = FrameMargins(*dialog_);
    const QSize room = available.size().shrunkBy(frame);
    dialog_->resize(dialog_->size().boundedTo(room));
    const QSize outer = dialog_->size().grownBy(frame);
    dialog_->move(available.left() + (available.width() - outer.width()) / 2,
                  available.top() + (available.height() - outer.height()) / 3);
}
