// The dialogs of the platform: the file-open dialog and the message boxes.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>

class QFileDialog;
class QLineEdit;

// A modal message box with one OK button, centred below the text, that
// Enter and Esc press; centred on the screen and wholly on it, and a dialog
// of owner, where there is one. Text too long for a screen is shortened for
// showing (its start and end are kept); Ctrl+C copies the whole of it.
// Details, when given, are behind Qt's "Show Details..." button, which Tab
// reaches.
void ShowBox(QWidget* owner, const QString& caption, const QString& text, QMessageBox::Icon icon,
             const QString& details = {});

// The shown form of a text: at most a screenful. Long words are wrapped by
// the box, never by changing the text, so a copy of it is the message.
QString ShownText(const QString& text);

// The file-open dialog: Qt's own, so it behaves alike on every desktop. It
// lists every file, cannot rename, delete or create anything, and keeps
// nothing from one run of the program to the next.
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    // The dialog is one of owner's.
    explicit TOpenDialog(QWidget* owner);

    // True when the user chose a file; FileName then holds its full path.
    // Any name is returned as chosen, an existing file or not. The dialog
    // starts with FileName.
    bool Execute();

    QString FileName;

private:
    void OfferFileName();
    void PlaceOnScreen();

    QWidget* owner_;
    // Built once, and owned by owner: the next Load opens the same dialog
    // again.
    QFileDialog* dialog_ = nullptr;
    // Its file name box, where Qt's dialog has one.
    QLineEdit* nameBox_ = nullptr;
};
