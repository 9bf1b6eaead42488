#include "window/Unit1.h"

#include <QFile>

#include "window/dialogs.h"
#include "analysis/key_check.h"
#include "analysis/render.h"
#include "ui_Unit1.h"

TForm1::TForm1(QWidget* parent) : TForm(parent), OpenDialog1(new TOpenDialog(this))
{
    Ui::TForm1 layout;
    layout.setupUi(this);
    Panel1 = layout.Panel1;
    Panel2 = layout.Panel2;
    Panel3 = layout.Panel3;
    Button1 = layout.Button1;
    Memo1 = layout.Memo1;
    Memo2 = layout.Memo2;
    Memo3 = layout.Memo3;
}

void TForm1::Button1Click(QObject* /*Sender*/)
{
    Memo1->Lines.Clear();
    Memo2->Lines.Clear();
    Memo3->Lines.Clear();
    if (!OpenDialog1->Execute()) return;

    Memo1->Lines.LoadFromFile(QFile::encodeName(OpenDialog1->FileName).toStdString());
    const std::int32_t BadLine = keycheck::ReadKeyValues(Memo1->Lines, Memo2->Lines);
    if (BadLine != keycheck::NoBadLine) {
        ShowMessage(QString::fromStdString(keycheck::BadKeyMessage(BadLine)));
        return;
    }
    Memo1->Lines.Clear();
    keycheck::ReplaySlots(Memo1->Lines, Memo3->Lines);
}
