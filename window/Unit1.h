// The main window: a Load button above three text views.
#pragma once

#include <string>

#include "window/controls.h"

class TOpenDialog;

class TForm1 : public TForm {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    TPanel* Panel1;
    TPanel* Panel2;
    TPanel* Panel3;
    TButton* Button1;
    TOpenDialog* OpenDialog1;
    TMemo* Memo1;
    TMemo* Memo2;
    TMemo* Memo3;

public slots:
    // Load: asks for a key file, shows it and lists its values in Memo2;
    // then reports a bad key, or lists the slot positions in Memo1 and the
    // slot usage in Memo3.
    void Button1Click(QObject* Sender);

    // The Load of a file dropped on the window, as if chosen in the dialog.
    void FormDropFile(const std::string& fileName);

    // The Load of fileName, named on the command line or dropped, as if it
    // had been chosen in the dialog: the dialog offers it next time.
    void OpenKeyFile(const std::string& fileName);

private:
    void EmptyViews();
    // Loads the key text into Memo1 and runs the analysis on it.
    void LoadKey(const std::string& fileName);
    std::int32_t ReadKey();
};
