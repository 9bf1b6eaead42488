#include "window/Unit1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "analysis/errors.h"
#include "analysis/key_check.h"
#include "analysis/render.h"
#include "ui_Unit1.h"
#include "window/application.h"
#include "window/busy.h"
#include "window/dialogs.h"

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
    connect(this, &TForm::OnDropFile, this, &TForm1::FormDropFile);
    connect(this, &TForm::OnException, Application, &TApplication::ShowException);
}

void TForm1::Button1Click(QObject* /*Sender*/)
{
    // A Load asked for while another runs is input given during it.
    if (TBusy::Active()) return;
    EmptyViews();
    if (!OpenDialog1->Execute()) return;
    LoadKey(QFile::encodeName(OpenDialog1->FileName).toStdString());
}

void TForm1::FormDropFile(const std::string& fileName)
{
    OpenKeyFile(fileName);
}

void TForm1::OpenKeyFile(const std::string& fileName)
{
    if (TBusy::Active()) return;
    EmptyViews();
    // The bytes of the name are loaded as they are, a relative name from the
    // working folder as any program opens it, however deep that lies. The
    // dialog offers the name as well as Qt can show it.
    const QString shown = QFile::decodeName(QByteArray::fromStdString(fileName));
    OpenDialog1->FileName = QDir::cleanPath(QFileInfo(shown).absoluteFilePath());
    LoadKey(fileName);
}

void TForm1::EmptyViews()
{
    Memo1->Lines.Clear();
    Memo2->Lines.Clear();
    Memo3->Lines.Clear();
}

void TForm1::LoadKey(const std::string& fileName)
{
    std::int32_t BadLine = keycheck::NoBadLine;
    RunBusy([&] {
        Memo1->Lines.LoadFromFile(fileName);
        BadLine = ReadKey();
        if (BadLine == keycheck::NoBadLine) {
            Memo1->Lines.Clear();
            keycheck::ReplaySlots(Memo1->Lines, Memo3->Lines);
        }
    });
    if (BadLine == keycheck::NoBadLine) return;
    Memo1->MarkLine(BadLine);
    Application->ShowMessage(QString::fromStdString(keycheck::BadKeyMessage(BadLine)));
}

std::int32_t TForm1::ReadKey()
{
    try {
        return keycheck::ReadKeyValues(Memo1->Lines, Memo2->Lines);
    } catch (const keycheck::EConvertError& error) {
        // A line past the end of the file is not there to be marked.
        if (const auto failed = error.Line(); failed && *failed < Memo1->Lines.Count()) Memo1->MarkLine(*failed);
        throw;
    }
}
