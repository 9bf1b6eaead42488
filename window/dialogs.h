// The dialogs of the platform: the file-open dialog and the message boxes.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>

// Shows text in a modal box with one OK button that Enter and Esc press,
// captioned with the application title and centred on the screen.
void ShowMessage(const QString& text);

// A modal message box of the application, captioned with its title. Text too
// long for a screen is shortened for showing: its start and end are kept.
void ShowBox(const QString& caption, const QString& text, QMessageBox::Icon icon);

// The shown form of a text: at most a screenful, with long words broken.
QString ShownText(const QString& text);

// The file-open dialog: Qt's own, so it behaves alike on every desktop.
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject* owner = nullptr) : QObject(owner) {}

    // True when the user chose a file; FileName then holds its full path.
    // Any name is returned as chosen, an existing file or not.
    bool Execute();

    QString FileName;
    int FilterIndex = 1;
};
