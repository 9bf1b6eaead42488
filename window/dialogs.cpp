#include "window/dialogs.h"

#include <QFileDialog>

#include "window/application.h"

namespace {

// A message longer than this is shown as its start and end around an
// ellipsis; the whole of it would not fit on a screen.
constexpr qsizetype MaxShownLength = 600;

// A run of characters without a blank gets a break opportunity this often,
// so that a box wraps it instead of growing past the screen.
constexpr qsizetype MaxUnbrokenRun = 60;

constexpr QChar ZeroWidthSpace(0x200B);

} // namespace

QString ShownText(const QString& text)
{
    QString shown = text;
    if (shown.size() > MaxShownLength) {
        const qsizetype half = (MaxShownLength - 1) / 2;
        shown = shown.left(half) + QChar(0x2026) + shown.right(half);
    }
    QString broken;
    broken.reserve(shown.size() + shown.size() / MaxUnbrokenRun);
    qsizetype run = 0;
    for (const QChar c : shown) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > MaxUnbrokenRun) {
            broken.append(ZeroWidthSpace);
            run = 1;
        }
        broken.append(c);
    }
    return broken;
}

void ShowBox(const QString& caption, const QString& text, QMessageBox::Icon icon)
{
    // Without a parent the box is centred on the screen, and exec() makes it
    // modal to the whole application.
    QMessageBox box(icon, caption, ShownText(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

void ShowMessage(const QString& text)
{
    ShowBox(Application->Title(), text, QMessageBox::NoIcon);
}

bool TOpenDialog::Execute()
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!FileName.isEmpty()) dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
}
