// The main window: a Load button above three text views.
#pragma once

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
};
