// The main window driven as a user drives it, on Qt's offscreen platform.
#include <QAccessible>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include <malloc.h>
#include <unistd.h>

#include "analysis/errors.h"
#include "analysis/key_check.h"
#include "analysis/line_store.h"
#include "analysis/reasons.h"
#include "analysis/visible.h"
#include "tests/modal_answers.h"
#include "tests/reason_cases.h"
#include "window/Unit1.h"
#include "window/application.h"
#include "window/dialogs.h"
#include "window/error_box.h"
#include "window/qt_messages.h"
#include "window/title.h"

using keycheck_tests::Answer;
using keycheck_tests::Box;
using keycheck_tests::Cancel;
using keycheck_tests::ChooseFile;
using keycheck_tests::CloseBox;
using keycheck_tests::IdentityKey;
using keycheck_tests::LinesOf;
using keycheck_tests::ModalAnswers;
using keycheck_tests::ReadDetails;

namespace {

// The lists keycheck-cli's golden output for a key holds, read from the
// data folder: values, then for an accepted key slot positions and slot
// usage, each list ended by an empty line.
struct Golden {
    QStringList values, positions, usage;
};
Golden ReadGolden(const char* name)
{
    QFile file(QStringLiteral(KEYCHECK_TEST_DATA "/%1.out").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read the golden file %s", qPrintable(file.fileName()));
    QList<QStringList> lists(1);
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty()) {
            lists.append(QStringList());
        } else {
            lists.last() << QString::fromLatin1(line);
        }
    }
    lists.resize(3);
    return {lists[0], lists[1], lists[2]};
}

// What the analysis alone makes of a file: the error it ends in.
struct AnalysisError {
    std::string message, reason;
    std::optional<std::string> line; // the text of a line that did not convert
};
AnalysisError AnalyseFile(const std::string& name)
{
    keycheck::NullSink values;
    try {
        keycheck::StringList store;
        store.LoadFromFile(name);
        keycheck::ReadKeyValues(store, values);
    } catch (const keycheck::EConvertError& error) {
        return {error.Message(), error.Reason(), std::string(error.Text())};
    } catch (const keycheck::Exception& error) {
        return {error.Message(), error.Reason(), std::nullopt};
    }
    return {};
}

// The title rule applied to the name of the executable that runs.
QString RuleTitle()
{
    return ApplicationTitle(QCoreApplication::applicationFilePath());
}

// AddressSanitizer's allocator holds freed memory back on purpose, for a
// while, to catch its later use.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool AllocatorKeepsFreedMemory = true;
#else
constexpr bool AllocatorKeepsFreedMemory = false;
#endif

long ResidentKiB()
{
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What the heap keeps resident of the memory the program has freed: what a
// trim of it gives back to the system.
long FreedButResidentKiB()
{
    const long before = ResidentKiB();
    malloc_trim(0);
    return before - ResidentKiB();
}

// The smallest rectangle that holds the pixels of image inside area that
// are darker than half grey: the text drawn there.
QRect DarkPixels(const QImage& image, const QRect& area, const QRect& skip)
{
    QRect dark;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!skip.contains(x, y) && qGray(image.pixel(x, y)) < 128) dark |= QRect(x, y, 1, 1);
        }
    }
    return dark;
}

int PixelsOf(const QImage& image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == colour ? 1 : 0;
    }
    return count;
}

// True when the last character of label's text, laid out on one line as
// the label lays it out, is drawn to the right of every other: nothing
// before it was moved past it.
bool LastStaysLast(const QLabel& label)
{
    const QString text = label.text();
    QTextLayout layout(text, label.font());
    QTextOption option;
    option.setTextDirection(label.layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e9);
    layout.endLayout();
    // Without a font nothing has a place, and any order would pass.
    if (line.naturalTextWidth() <= 0) return false;
    const qreal last = line.cursorToX(static_cast<int>(text.size()) - 1);
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (line.cursorToX(i) > last) return false;
    }
    return true;
}

} // namespace

class WindowTest : public keycheck_tests::FormTest {
    Q_OBJECT

private slots:
    void init() { ShowForm(); }
    void cleanup() { form_.reset(); }
    // Nothing is written into the home, whatever the window did.
    void cleanupTestCase() { keycheck_tests::TheHome->CheckUntouched(); }

    void startsWithItsStoredLayout()
    {
        QCOMPARE(form_->windowTitle(), QStringLiteral("Form1"));
        QCOMPARE(form_->size(), QSize(515, 435));
        QCOMPARE(form_->Button1->text(), QStringLiteral("Load"));
        QCOMPARE(form_->Button1->geometry(), QRect(16, 16, 75, 25));
        QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("Memo1\n"));
        QCOMPARE(form_->Memo2->toPlainText(), QStringLiteral("Memo2\n"));
        QCOMPARE(form_->Memo3->toPlainText(), QStringLiteral("Memo3\n"));
        QCOMPARE(QApplication::focusWidget(), form_->Button1);
        QVERIFY(!QApplication::windowIcon().isNull());
    }

    // The program builds its icon in; the desktop gets the PNG file.
    void iconIsTheInstalledPicture()
    {
        const QImage installed = QImage(QStringLiteral(KEYCHECK_ICON_PNG)).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(installed.size(), QSize(32, 32));
        const QImage shown = QApplication::windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shown, installed);
        // Qt's own title bar shows it at 22 pixels; at twice the scale, 44
        // device pixels come from a picture at least that large, not an
        // enlarged 32.
        QCOMPARE(QApplication::windowIcon().pixmap(QSize(44, 44)).size(), QSize(44, 44));
    }

    void alignmentFollowsResize_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::newRow("stored") << QSize(515, 435);
        QTest::newRow("larger") << QSize(900, 700);
        QTest::newRow("narrower") << QSize(420, 300);
    }
    void alignmentFollowsResize()
    {
        QFETCH(QSize, client);
        form_->resize(client);
        const int w = client.width(), h = client.height();
        QCOMPARE(form_->Panel1->geometry(), QRect(0, 0, w, 81));
        QCOMPARE(form_->Panel2->geometry(), QRect(0, 81, 265, h - 81));
        QCOMPARE(form_->Panel3->geometry(), QRect(265, 81, w - 265, h - 81));
        QCOMPARE(form_->Memo2->geometry(), QRect(1, 1, 263, h - 83));
        QCOMPARE(form_->Memo3->geometry(), QRect(w - 265 - 1 - 113, 1, 113, h - 83));
        QCOMPARE(form_->Memo1->geometry(), QRect(1, 1, w - 265 - 2 - 113, h - 83));
        QCOMPARE(form_->Button1->geometry(), QRect(16, 16, 75, 25));
    }

    void tabVisitsButtonThenTheViews()
    {
        const QList<QWidget*> order = {form_->Memo2, form_->Memo1, form_->Memo3, form_->Button1};
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void buttonKeysPressLoadViewKeysDoNot()
    {
        QSignalSpy clicks(form_->Button1, &TButton::OnClick);
        for (const auto key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
            ModalAnswers modals({Cancel()});
            QTest::keyClick(form_->Button1, key);
            QVERIFY(modals.AllUsed());
        }
        QCOMPARE(clicks.size(), 3);
        form_->Memo2->setFocus();
        QTest::keyClick(form_->Memo2, Qt::Key_Return);
        QTest::keyClick(form_->Memo2, Qt::Key_Escape);
        QCOMPARE(clicks.size(), 3);
        QCOMPARE(form_->Memo2->toPlainText(), QStringLiteral("\n"));
    }

    // What each view holds once a Load has ended, outcome by outcome.
    void loadOutcomes()
    {
        const std::string bad = [] {
            std::string key = IdentityKey();
            key.replace(0, 1, "32"); // line 0 holds 32, over its bound of 31
            return key;
        }();
        std::string badLine;
        for (int i = 0; i < 10; ++i) badLine += std::to_string(i) + "\r\n";
        badLine += "\xE9 12\r\n";

        // The golden key holds i on line i, as IdentityKey does; its golden
        // file has the lists of any such key.
        const Golden identity = ReadGolden("accepted-mixed-breaks");
        QCOMPARE(identity.values.size(), 287);
        QCOMPARE(identity.values.last(), QStringLiteral("286 - 286"));
        // The golden key's first ten lines hold 0 to 9, as badLine's do.
        const QStringList firstTen = ReadGolden("bad-line-bytes").values;
        const QString missing = dir_.filePath(QStringLiteral("missing"));

        // No file chosen.
        Load({Cancel()});
        QCOMPARE(LinesOf(form_->Memo1), QStringList());
        QCOMPARE(LinesOf(form_->Memo2), QStringList());
        QCOMPARE(LinesOf(form_->Memo3), QStringList());

        // A file that cannot be opened.
        Box box;
        Load({ChooseFile(missing), CloseBox(&box)});
        QCOMPARE(box.text, "Cannot open file " + missing + ".");
        QCOMPARE(box.caption, RuleTitle());
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY(form_->Memo1->toPlainText().isEmpty());
        QVERIFY(form_->Memo2->toPlainText().isEmpty());

        // Line 10 does not convert: the values before it stay.
        box = {};
        Load({ChooseFile(WriteKey("badline", badLine)), CloseBox(&box)});
        QCOMPARE(box.text, QStringLiteral("'\u00E9 12' is not a valid integer value."));
        QCOMPARE(LinesOf(form_->Memo1).size(), 11);
        QCOMPARE(LinesOf(form_->Memo1).last(), QStringLiteral("\u00E9 12"));
        QCOMPARE(LinesOf(form_->Memo2), firstTen);
        QVERIFY(form_->Memo3->toPlainText().isEmpty());

        // A short key fails on the empty line after its end.
        box = {};
        Load({ChooseFile(WriteKey("short", "1\n2\n")), CloseBox(&box)});
        QCOMPARE(box.text, QStringLiteral("'' is not a valid integer value."));
        QCOMPARE(LinesOf(form_->Memo2), (QStringList{"0 - 1", "1 - 2"}));

        // A bad key: the key text stays, the message names the line.
        box = {};
        Load({ChooseFile(WriteKey("bad", bad)), CloseBox(&box, Qt::Key_Escape)});
        QCOMPARE(box.text, QStringLiteral("Bad key : line no - 0"));
        QCOMPARE(box.caption, RuleTitle());
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(LinesOf(form_->Memo1).first(), QStringLiteral("32"));
        QCOMPARE(LinesOf(form_->Memo1).size(), 287);
        QCOMPARE(LinesOf(form_->Memo2).size(), 287);
        QCOMPARE(LinesOf(form_->Memo2).first(), QStringLiteral("0 - 32"));
        QVERIFY(form_->Memo3->toPlainText().isEmpty());

        // An accepted key with lines past the key and lines far wider than
        // Memo1: each file line is one key line, however the view wraps it.
        std::string accepted = IdentityKey();
        accepted.replace(0, 1, std::string(500, ' ') + "0");
        accepted += std::string(3000, '9') + "\n";
        Load({ChooseFile(WriteKey("accepted", accepted))});
        QCOMPARE(LinesOf(form_->Memo1), identity.positions);
        QCOMPARE(LinesOf(form_->Memo2), identity.values);
        QCOMPARE(LinesOf(form_->Memo3), identity.usage);
        QCOMPARE(LinesOf(form_->Memo3).last(), QStringLiteral("31 - 7"));

        // Nothing of it survives a Load in which no file is chosen.
        Load({Cancel()});
        QVERIFY(form_->Memo1->toPlainText().isEmpty());
        QVERIFY(form_->Memo2->toPlainText().isEmpty());
        QVERIFY(form_->Memo3->toPlainText().isEmpty());
    }

    // Each golden key, loaded in the window, fills the views with the lists
    // of its golden file; a rejected key leaves the usage view empty.
    void viewsHoldTheGoldenLists_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("box"); // empty: none
        QTest::newRow("accepted, mixed breaks") << "accepted-mixed-breaks" << QString();
        QTest::newRow("accepted, number forms") << "accepted-number-forms" << QString();
        QTest::newRow("bad key") << "bad-key" << QStringLiteral("Bad key : line no - 200");
        QTest::newRow("line 10 not a number")
            << "bad-line-bytes" << QStringLiteral("'12\u00FF' is not a valid integer value.");
        QTest::newRow("NUL ends the text") << "nul" << QStringLiteral("'' is not a valid integer value.");
        QTest::newRow("short") << "short" << QStringLiteral("'' is not a valid integer value.");
    }
    void viewsHoldTheGoldenLists()
    {
        QFETCH(QString, name);
        QFETCH(QString, box);
        const Golden golden = ReadGolden(qPrintable(name));
        QList<Answer> answers{ChooseFile(QStringLiteral(KEYCHECK_TEST_DATA "/") + name + QStringLiteral(".key"))};
        Box seen;
        if (!box.isEmpty()) answers << CloseBox(&seen);
        Load(answers);
        QCOMPARE(seen.text, box);
        QCOMPARE(LinesOf(form_->Memo2), golden.values);
        if (box.isEmpty()) QCOMPARE(LinesOf(form_->Memo1), golden.positions);
        QCOMPARE(LinesOf(form_->Memo3), golden.usage);
    }

    void dialogOffersTheFileChosenLast()
    {
        const QString path = WriteKey("first", IdentityKey());
        QString offered = QStringLiteral("unset");
        Load({ChooseFile(path, &offered)});
        QCOMPARE(offered, QString());
        Load({ChooseFile(path, &offered)});
        QCOMPARE(offered, path);
        Load({Cancel()});
        QCOMPARE(form_->OpenDialog1->FileName, path);
    }

    void errorBoxGoesOnAfterwards()
    {
        Box box;
        {
            ModalAnswers modals({CloseBox(&box)});
            form_->Dispatch([] { throw keycheck::EConvertError("abc"); });
            QVERIFY(modals.AllUsed());
        }
        QCOMPARE(box.text, QStringLiteral("'abc' is not a valid integer value."));
        QCOMPARE(box.caption, RuleTitle());
        {
            ModalAnswers none({});
            form_->Dispatch([] { throw EAbort(); });
            QVERIFY(none.AllUsed());
        }
        QVERIFY(form_->isVisible());
        Load({ChooseFile(WriteKey("after", IdentityKey()))});
        QCOMPARE(LinesOf(form_->Memo3).size(), 32);
    }

    void outOfMemoryIsToldAsTheCliTellsIt()
    {
        Box box;
        ModalAnswers modals({CloseBox(&box)});
        form_->Dispatch([] { throw std::bad_alloc(); });
        QVERIFY(modals.AllUsed());
        QCOMPARE(box.text, QStringLiteral("out of memory."));
    }

    // The error box keeps its text, and behind Show Details... gives the
    // reason the analysis gives for the same file; for a line that did not
    // convert also the line, every byte visible, and for an encoding mark
    // how to save the key as plain text.
    void errorBoxDetailsGiveTheAnalysisReason_data()
    {
        QTest::addColumn<QString>("what");
        for (const char* what : {"missing file", "FIFO", "exclusive lock held", "too large", "UTF-8 byte-order mark",
                                 "UTF-16 little-endian", "UTF-16 big-endian", "space after the number",
                                 "control character", "no-break space in UTF-8", "past the end of the file"}) {
            QTest::newRow(what) << QString::fromLatin1(what);
        }
    }
    void errorBoxDetailsGiveTheAnalysisReason()
    {
        QFETCH(QString, what);
        const auto& cases = keycheck_tests::ReasonCases();
        const auto row = std::find_if(cases.begin(), cases.end(),
                                      [&](const keycheck_tests::ReasonCase& entry) { return what == entry.what; });
        QVERIFY(row != cases.end());
        keycheck_tests::HeldFiles held;
        const std::string name = row->make(QFile::encodeName(MakeFolder("reason " + what)).toStdString(), held);
        const AnalysisError analysis = AnalyseFile(name);
        QCOMPARE(QString::fromStdString(analysis.reason), QString::fromStdString(row->reason));

        Box box;
        QString details;
        {
            ModalAnswers modals({ReadDetails(&box, &details)});
            form_->Dispatch([&] { form_->OpenKeyFile(name); });
            QVERIFY2(modals.AllUsed(), qPrintable(modals.Unexpected()));
        }
        const QByteArray message = QByteArray::fromStdString(ErrorBoxText(analysis.message));
        QCOMPARE(box.text, analysis.line ? QString::fromLatin1(message) : QFile::decodeName(message));
        const QStringList lines = details.split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), "Reason: " + QString::fromStdString(analysis.reason) + ".");
        const QString advice = QStringLiteral("Save the key again as plain text");
        if (!analysis.line) {
            // A file that could not be had is named with every byte visible.
            const bool named = analysis.message.starts_with("Cannot open file ");
            QCOMPARE(lines.size(), named ? 3 : 1);
            if (named) {
                QCOMPARE(lines.value(1), "File name: " + QString::fromStdString(keycheck::VisibleText(name)));
            }
            return;
        }
        QCOMPARE(lines.value(1), QStringLiteral("Line %1 as read: ").arg(row->line) +
                                     QString::fromStdString(keycheck::VisibleText(*analysis.line)));
        QVERIFY2(lines.value(2).startsWith(QStringLiteral("(\u2423 is a space, \\t a tab")),
                 qPrintable(lines.value(2)));
        const bool mark = what.startsWith(QLatin1String("UTF-"));
        QCOMPARE(details.contains(advice), mark);
        if (mark)
            QCOMPARE(lines.last(), QString::fromStdString(std::string(keycheck::PlainTextAdvice(*analysis.line))));
    }

    // A file name or a key line in the error box cannot reorder the box's
    // own text or break it into lines, as the box shows it, as a screen
    // reader reads it and as Ctrl+C copies it: the name's controls show as
    // their bytes, the line's bytes as Latin-1 characters. The details give
    // either with every byte visible.
    void errorBoxTextStaysInOrder_data()
    {
        QTest::addColumn<bool>("isName"); // or else line 0 of a key
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("asRead");
        QTest::newRow("name, right-to-left override")
            << true << QByteArray("exe\xE2\x80\xAEgpj.key") << QStringLiteral("exe\\xE2\\x80\\xAEgpj.key")
            << QStringLiteral("exe\\xE2\\x80\\xAEgpj.key");
        QTest::newRow("name, its own isolate end, then an override")
            << true << QByteArray("a\xE2\x81\xA9\xE2\x80\xAEz") << QStringLiteral("a\\xE2\\x81\\xA9\\xE2\\x80\\xAEz")
            << QStringLiteral("a\\xE2\\x81\\xA9\\xE2\\x80\\xAEz");
        QTest::newRow("name, right-to-left isolate")
            << true << QByteArray("\xE2\x81\xA7x1") << QStringLiteral("\\xE2\\x81\\xA7x1")
            << QStringLiteral("\\xE2\\x81\\xA7x1");
        QTest::newRow("name, right-to-left embedding")
            << true << QByteArray("\xE2\x80\xABx1") << QStringLiteral("\\xE2\\x80\\xABx1")
            << QStringLiteral("\\xE2\\x80\\xABx1");
        QTest::newRow("name, Arabic letter mark")
            << true << QByteArray("x\xD8\x9Cz") << QStringLiteral("x\\xD8\\x9Cz") << QStringLiteral("x\\xD8\\x9Cz");
        QTest::newRow("name, line feed") << true << QByteArray("a\nb") << QStringLiteral("a\\x0Ab")
                                         << QStringLiteral("a\\x0Ab");
        QTest::newRow("name, line separator")
            << true << QByteArray("a\xE2\x80\xA8z") << QStringLiteral("a\\xE2\\x80\\xA8z")
            << QStringLiteral("a\\xE2\\x80\\xA8z");
        QTest::newRow("name, paragraph separator")
            << true << QByteArray("a\xE2\x80\xA9z") << QStringLiteral("a\\xE2\\x80\\xA9z")
            << QStringLiteral("a\\xE2\\x80\\xA9z");
        QTest::newRow("name, C1 control")
            << true << QByteArray("a\xC2\x9Dz") << QStringLiteral("a\\xC2\\x9Dz") << QStringLiteral("a\\xC2\\x9Dz");
        QTest::newRow("name, tab") << true << QByteArray("a\tb") << QStringLiteral("a\\tb") << QStringLiteral("a\\tb");
        QTest::newRow("name, Hebrew letters, kept")
            << true << QByteArray("\xD7\xA9\xD7\x9C.key") << QStringLiteral("\u05E9\u05DC.key")
            << QStringLiteral("\\xD7\\xA9\\xD7\\x9C.key");
        QTest::newRow("name, e acute and a key, kept")
            << true << QByteArray("caf\xC3\xA9\xF0\x9F\x94\x91") << QStringLiteral("caf\u00E9\U0001F511")
            << QStringLiteral("caf\\xC3\\xA9\\xF0\\x9F\\x94\\x91");
        QTest::newRow("name, no UTF-8") << true << QByteArray("a\xFF\xE2\x80z") << QStringLiteral("a\\xFF\\xE2\\x80z")
                                        << QStringLiteral("a\\xFF\\xE2\\x80z");
        QTest::newRow("line, right-to-left override")
            << false << QByteArray("1\xE2\x80\xAEz") << QStringLiteral("1\u00E2\u0080\u00AEz")
            << QStringLiteral("1\\xE2\\x80\\xAEz");
        QTest::newRow("line, its own isolate end, then an override")
            << false << QByteArray("1\xE2\x81\xA9\xE2\x80\xAE")
            << QStringLiteral("1\u00E2\u0081\u00A9\u00E2\u0080\u00AE")
            << QStringLiteral("1\\xE2\\x81\\xA9\\xE2\\x80\\xAE");
        QTest::newRow("line, Hebrew letters")
            << false << QByteArray("\xD7\xA9\xD7\x9C") << QStringLiteral("\u00D7\u00A9\u00D7\u009C")
            << QStringLiteral("\\xD7\\xA9\\xD7\\x9C");
        QTest::newRow("line, paragraph separators")
            << false << QByteArray("1\x1C\xC2\x85") << QStringLiteral("1\u001C\u00C2\u0085")
            << QStringLiteral("1\\x1C\\xC2\\x85");
    }
    void errorBoxTextStaysInOrder()
    {
        QFETCH(bool, isName);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(QString, asRead);
        const QString folder = dir_.path();
        const QByteArray base = QFile::encodeName(folder) + '/';
        const std::string name = (base + (isName ? bytes : QByteArray("key"))).toStdString();
        if (!isName) {
            std::string key = IdentityKey();
            key.replace(0, 1, bytes.toStdString());
            std::ofstream(name, std::ios::binary) << key;
        }
        const QString message =
            isName ? "Cannot open file " + folder + "/" + shown + "." : "'" + shown + "' is not a valid integer value.";
        const QString details =
            isName ? "File name: " + QString::fromStdString(keycheck::VisibleText(base.toStdString())) + asRead
                   : "Line 0 as read: " + asRead;

        Box box;
        QString seen;
        {
            ModalAnswers modals({[&](QWidget* modal) {
                auto* label = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                QVERIFY2(label != nullptr, keycheck_tests::NotFound("qt_msgbox_label"));
                QVERIFY2(LastStaysLast(*label), qPrintable(label->text()));
                QCOMPARE(label->text(), message);
                QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), message);
                QGuiApplication::clipboard()->clear();
                QTest::keyClick(modal, Qt::Key_C, Qt::ControlModifier);
                QCOMPARE(QGuiApplication::clipboard()->text(), message);
                ReadDetails(&box, &seen)(modal);
            }});
            form_->Dispatch([&] { form_->OpenKeyFile(name); });
            QVERIFY2(modals.AllUsed(), qPrintable(modals.Unexpected()));
        }
        QCOMPARE(box.text, message);
        QCOMPARE(seen.split(QLatin1Char('\n')).value(1), details);
    }

    void errorBoxFullStop_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("letter") << QByteArray("abc") << QByteArray("abc.");
        QTest::newRow("full stop") << QByteArray("done.") << QByteArray("done.");
        QTest::newRow("bracket") << QByteArray("(see above)") << QByteArray("(see above)");
        QTest::newRow("exclamation") << QByteArray("stop!") << QByteArray("stop!");
        QTest::newRow("question") << QByteArray("why?") << QByteArray("why?.");
        QTest::newRow("hyphen") << QByteArray("a -") << QByteArray("a -");
        QTest::newRow("slash") << QByteArray("a/") << QByteArray("a/.");
        QTest::newRow("digit") << QByteArray("line 7") << QByteArray("line 7.");
        QTest::newRow("colon") << QByteArray("as:") << QByteArray("as:.");
        QTest::newRow("space") << QByteArray("a ") << QByteArray("a ");
        QTest::newRow("high byte") << QByteArray("\xFF") << QByteArray("\xFF.");
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
    }
    void errorBoxFullStop()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, shown);
        QCOMPARE(QByteArray::fromStdString(ErrorBoxText(message.toStdString())), shown);
    }

    void longMessagesAreShortenedForShowing()
    {
        const QString message = "'" + QString(1 << 20, QLatin1Char('7')) + "x' is not a valid integer value.";
        const QString shown = ShownText(message);
        QVERIFY(shown.size() < 1000);
        QVERIFY(shown.startsWith(QStringLiteral("'777")));
        QVERIFY(shown.endsWith(QStringLiteral("7x' is not a valid integer value.")));
        QVERIFY(shown.contains(QChar(0x2026)));
        QCOMPARE(ShownText(QStringLiteral("short text")), QStringLiteral("short text"));

        // The box fits on the screen and its button can be pressed.
        Box box;
        ModalAnswers modals({[&](QWidget* modal) {
            const QRect screen = modal->screen()->availableGeometry();
            QVERIFY2(modal->width() <= screen.width(), qPrintable(QString::number(modal->width())));
            QVERIFY(modal->height() <= screen.height());
            // The details quote the line's start and end, not all of it.
            const QString details = qobject_cast<QMessageBox*>(modal)->detailedText();
            QVERIFY2(details.size() < 1000, qPrintable(QString::number(details.size())));
            QVERIFY(details.contains(QStringLiteral("777\u20267")));
            CloseBox (&box)(modal);
        }});
        Application->ShowException(keycheck::EConvertError(message.toStdString()));
        QVERIFY(modals.AllUsed());
    }

    // A long text is shortened between characters, never inside the
    // surrogate pair of one outside the Basic Multilingual Plane: half a
    // pair is no character, neither on the screen nor for a screen reader.
    void shorteningKeepsWholeCharacters_data()
    {
        const QString keys = QStringLiteral("\U0001F511").repeated(400);
        QTest::addColumn<QString>("message");
        QTest::newRow("start cut after an odd unit") << "Cannot open file /" + keys + ".";
        QTest::newRow("end cut after an odd unit") << "Cannot open file //" + keys + "x.";
    }
    void shorteningKeepsWholeCharacters()
    {
        QFETCH(QString, message);
        const QString shown = ShownText(message);
        QVERIFY(shown.size() <= qsizetype(keycheck::MaxShownLength));
        QVERIFY(QStringView(shown).isValidUtf16());
        const QStringList ends = shown.split(QChar(0x2026));
        QCOMPARE(ends.size(), 2);
        QVERIFY(message.startsWith(ends.first()));
        QVERIFY(message.endsWith(ends.last()));

        ModalAnswers modals({[&](QWidget* modal) {
            auto* label = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QVERIFY2(label != nullptr, keycheck_tests::NotFound("qt_msgbox_label"));
            QCOMPARE(label->text(), shown);
            QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), shown);
            QTest::keyClick(modal, Qt::Key_Return);
        }});
        ShowBox(form_.get(), RuleTitle(), message, QMessageBox::Critical);
        QVERIFY2(modals.AllUsed(), qPrintable(modals.Unexpected()));
    }

    // A name's controls show as their bytes here too.
    void startupErrorNamesItsClass()
    {
        for (const auto& [name, shown] : {std::pair{"x", "x"}, std::pair{"x\xE2\x80\xAE", R"(x\xE2\x80\xAE)"}}) {
            Box box;
            ModalAnswers modals({CloseBox(&box)});
            QCOMPARE(Application->ShowStartupError(keycheck::EFOpenError(name)), 1);
            QVERIFY(modals.AllUsed());
            QCOMPARE(box.caption, QStringLiteral("Application Error"));
            QCOMPARE(box.text, "EFOpenError: Cannot open file " + QString::fromLatin1(shown) + ".");
        }
    }

    void titleFromProgramName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("upper case") << "/opt/TOOL.EXE"
                                    << "Tool";
        QTest::newRow("several dots") << "/usr/bin/my.tool.exe"
                                      << "my";
        QTest::newRow("first kept") << "aBC.exe"
                                    << "abc";
        QTest::newRow("no extension") << "/x/y/Tool"
                                      << "Tool";
        QTest::newRow("this program") << "/usr/local/bin/keycheck"
                                      << "keycheck";
        QTest::newRow("dot first") << "/bin/.hidden"
                                   << "";
        QTest::newRow("too long") << "/b/" + QString(300, 'A') << 'A' + QString(254, 'a');
    }
    void titleFromProgramName()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitle(path), title);
    }

    // Qt words a broken connection differently by the path that found it;
    // each wording of the same fault gives the user the same line.
    void lostConnectionLine_data()
    {
        QTest::addColumn<QString>("qt");
        QTest::addColumn<QString>("line");
        const QString x11 = QStringLiteral("The X11 connection broke (error 1). Did the X11 server die?");
        QTest::newRow("X11, event queue") << "The X11 connection broke (error 1). Did the X11 server die?" << x11;
        QTest::newRow("X11, Xlib") << "The X11 connection broke: I/O error (code 1)" << x11;
        QTest::newRow("X11, other error")
            << "The X11 connection broke: Maximum allowed requested length exceeded (code 4)"
            << "The X11 connection broke (error 4). Did the X11 server die?";
        QTest::newRow("Wayland") << "The Wayland connection broke. Did the Wayland compositor die?\nmore"
                                 << "The Wayland connection broke. Did the Wayland compositor die?";
        QTest::newRow("another message") << "QXcbConnection: XCB error: 3 (BadWindow)" << QString();
    }
    void lostConnectionLine()
    {
        QFETCH(QString, qt);
        QFETCH(QString, line);
        QCOMPARE(LostConnectionLine(qt), line);
    }

    // Each byte but the line breaks and NUL is kept as it is, shown as its
    // Latin-1 character.
    void viewLinesKeepEveryByte()
    {
        std::string bytes;
        for (int c = 1; c < 256; ++c) {
            if (c != '\r' && c != '\n') bytes.push_back(static_cast<char>(c));
        }
        TMemoLines& lines = form_->Memo1->Lines;
        lines.SetText(bytes + "\r\n\r\n" + bytes);
        QCOMPARE(lines.Line(0), bytes);
        QCOMPARE(lines.Line(1), std::string());
        QCOMPARE(lines.Line(2), bytes);
        QCOMPARE(lines.Line(3), std::string());
        QCOMPARE(form_->Memo1->document()->firstBlock().text().at(0), QChar(1));
        lines.Add("x");
        QCOMPARE(lines.Line(3), std::string("x"));
        QCOMPARE(form_->Memo1->toPlainText().right(2), QStringLiteral("x\n"));
    }

    // What a large Load frees goes back to the system, while its box stays
    // open and once the Load is over: the heap then keeps little more of it
    // resident than after a small Load. With Qt 6.4, a 1 MiB line left 4 to
    // 8 MiB so kept when nothing gave it back, and under 1 MiB when
    // something did.
    void largeLoadGivesItsMemoryBack()
    {
        if (AllocatorKeepsFreedMemory) QSKIP("AddressSanitizer's allocator keeps freed memory on purpose");
        constexpr long MarginKiB = 2048;
        const std::string small = QFile::encodeName(WriteKey("small", IdentityKey())).toStdString();
        const std::string large =
            QFile::encodeName(WriteKey("large", std::string(keycheck::KeyTextCapacity, '7'))).toStdString();
        // What earlier tests left goes first.
        FreedButResidentKiB();
        form_->Dispatch([&] { form_->OpenKeyFile(small); });
        QCoreApplication::processEvents();
        QCOMPARE(LinesOf(form_->Memo3).size(), 32);
        const long afterSmall = FreedButResidentKiB();
        // The second Load meets a heap that the first has shaped.
        for (int load = 1; load <= 2; ++load) {
            long whileOpen = -1;
            ModalAnswers modals({[&](QWidget* box) {
                QVERIFY(QTest::qWaitForWindowExposed(box));
                // Drawn as the user sees them: Qt lays out the long line
                // again to paint it.
                form_->repaint();
                box->repaint();
                whileOpen = FreedButResidentKiB();
                QTest::keyClick(box, Qt::Key_Return);
            }});
            form_->Dispatch([&] { form_->OpenKeyFile(large); });
            QVERIFY2(modals.AllUsed(), qPrintable(modals.Unexpected()));
            QCoreApplication::processEvents();
            const long afterLarge = FreedButResidentKiB();
            const QByteArray held = QStringLiteral("Load %1: %2 KiB while the box was open, %3 KiB after, %4 KiB after "
                                                   "the small key")
                                        .arg(load)
                                        .arg(whileOpen)
                                        .arg(afterLarge)
                                        .arg(afterSmall)
                                        .toLatin1();
            QVERIFY2(whileOpen >= 0 && whileOpen - afterSmall < MarginKiB, held.constData());
            QVERIFY2(afterLarge - afterSmall < MarginKiB, held.constData());
        }
    }

    // CTest runs this program as WINDOW_tests.bin, a name in which the
    // rule's cut at the first dot and its lower case both show.
    void boxCaptionsFollowTheTitleRule()
    {
        const QString file = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        const QHash<QString, QString> titles = {{QStringLiteral("window_tests"), QStringLiteral("window_tests")},
                                                {QStringLiteral("WINDOW_tests.bin"), QStringLiteral("Window_tests")}};
        QVERIFY2(titles.contains(file), qPrintable("no expected title for " + file));
        QCOMPARE(RuleTitle(), titles.value(file));

        Box error, message;
        ModalAnswers modals({CloseBox(&error), CloseBox(&message)});
        form_->Dispatch([] { throw keycheck::EConvertError("abc"); });
        Application->ShowMessage(QStringLiteral("Bad key : line no - 0"));
        QVERIFY2(modals.AllUsed(), qPrintable(modals.Unexpected()));
        QCOMPARE(error.caption, titles.value(file));
        QCOMPARE(message.caption, titles.value(file));
        QCOMPARE(form_->windowTitle(), QStringLiteral("Form1"));
    }

    void startsNormalAtItsStoredPlace()
    {
        // The offscreen platform draws no frame, so the outer corner is the
        // client area's.
        QCOMPARE(form_->pos(), QPoint(419, 416));
        QCOMPARE(form_->size(), QSize(515, 435));
        QCOMPARE(form_->windowState(), Qt::WindowNoState);
        QVERIFY(!form_->isMaximized());
        QVERIFY(!form_->isMinimized());
    }

    void panelsAreRaisedByOnePixel_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::newRow("Panel1") << "Panel1";
        QTest::newRow("Panel2") << "Panel2";
        QTest::newRow("Panel3") << "Panel3";
    }
    void panelsAreRaisedByOnePixel()
    {
        QFETCH(QString, panel);
        auto* widget = form_->findChild<TPanel*>(panel);
        QVERIFY(widget != nullptr);
        const QImage image = widget->grab().toImage();
        const int w = image.width(), h = image.height();
        const int face = qGray(widget->palette().color(widget->backgroundRole()).rgb());
        // Sample away from the corners, where the edges meet.
        for (const int x : {5, w / 3, w - 6}) {
            QVERIFY2(qGray(image.pixel(x, 0)) > face, qPrintable(QString("top edge at %1").arg(x)));
            QVERIFY2(qGray(image.pixel(x, h - 1)) < face, qPrintable(QString("bottom edge at %1").arg(x)));
        }
        for (const int y : {5, h / 2, h - 6}) {
            QVERIFY2(qGray(image.pixel(0, y)) > face, qPrintable(QString("left edge at %1").arg(y)));
            QVERIFY2(qGray(image.pixel(w - 1, y)) < face, qPrintable(QString("right edge at %1").arg(y)));
        }
    }

    // Panel1 is the one panel whose face and caption are seen.
    void topPanelShowsItsFaceAndCentredCaption()
    {
        TPanel* panel = form_->Panel1;
        const QImage image = panel->grab().toImage();
        const int w = image.width(), h = image.height();
        const QRgb face = panel->palette().color(panel->backgroundRole()).rgb();
        // The edge is one pixel wide: the next pixel in is the face.
        for (const QPoint inside : {QPoint(w - 10, 1), QPoint(w - 10, h - 2), QPoint(1, h - 10), QPoint(w - 2, 10)}) {
            QVERIFY2(image.pixel(inside) == face, qPrintable(QString("at %1,%2").arg(inside.x()).arg(inside.y())));
        }
        const QRect caption =
            DarkPixels(image, QRect(2, 2, w - 4, h - 4), form_->Button1->geometry().adjusted(-2, -2, 2, 2));
        QVERIFY(caption.width() > 10);
        QVERIFY2(caption.width() < w / 2, qPrintable(QString::number(caption.width())));
        // Twice the centres, so that half pixels compare exactly.
        const int twiceX = caption.left() + caption.right() + 1, twiceY = caption.top() + caption.bottom() + 1;
        QVERIFY2(qAbs(twiceX - w) <= 4,
                 qPrintable(QString("caption across %1 to %2 of %3").arg(caption.left()).arg(caption.right()).arg(w)));
        QVERIFY2(qAbs(twiceY - h) <= 4,
                 qPrintable(QString("caption down %1 to %2 of %3").arg(caption.top()).arg(caption.bottom()).arg(h)));
    }

    void viewsWrapWithoutScrollBars_data()
    {
        QTest::addColumn<QString>("view");
        QTest::newRow("Memo1") << "Memo1";
        QTest::newRow("Memo2") << "Memo2";
        QTest::newRow("Memo3") << "Memo3";
    }
    void viewsWrapWithoutScrollBars()
    {
        QFETCH(QString, view);
        const auto* memo = form_->findChild<TMemo*>(view);
        QVERIFY(memo != nullptr);
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        const QList<QTextOption::WrapMode> wrapping = {QTextOption::WordWrap, QTextOption::WrapAnywhere,
                                                       QTextOption::WrapAtWordBoundaryOrAnywhere};
        QVERIFY2(wrapping.contains(memo->wordWrapMode()), qPrintable(QString::number(memo->wordWrapMode())));
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(!memo->isReadOnly());
    }

    // A selection shows while its view has the focus and not otherwise: the
    // view then looks as it does with nothing selected.
    void selectionHidesWithoutFocus_data() { viewsWrapWithoutScrollBars_data(); }
    void selectionHidesWithoutFocus()
    {
        QFETCH(QString, view);
        auto* memo = form_->findChild<TMemo*>(view);
        QVERIFY(memo != nullptr);
        QVERIFY(keycheck_tests::Activate(form_.get()));
        const QColor highlight = memo->palette().color(QPalette::Active, QPalette::Highlight);

        form_->Button1->setFocus();
        const QImage unselected = memo->grab().toImage();
        memo->setFocus();
        QVERIFY(memo->hasFocus());
        memo->selectAll();
        QVERIFY(PixelsOf(memo->grab().toImage(), highlight) > 0);
        form_->Button1->setFocus();
        QVERIFY(memo->textCursor().hasSelection());
        QVERIFY(memo->grab().toImage() == unselected);
    }

    // No filter: every file is listed. The dialog starts at FileName.
    void fileDialogListsEveryFileAndStartsWithFileName()
    {
        const QDir folder(MakeFolder(QStringLiteral("listed")));
        const QStringList files = {QStringLiteral("b.key"), QStringLiteral("c"), QStringLiteral("d.txt")};
        for (const QString& name : files) WriteKey(folder.dirName() + "/" + name, "0\n");
        form_->OpenDialog1->FileName = folder.filePath(QStringLiteral("b.key"));

        QStringList listed;
        Load({[&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog != nullptr);
            for (const QString& filter : dialog->nameFilters()) {
                QVERIFY2(filter.endsWith(QLatin1String("(*)")), qPrintable(filter));
            }
            QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
            QCOMPARE(dialog->directory().absolutePath(), folder.absolutePath());
            const auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY2(nameBox != nullptr, keycheck_tests::NotFound("fileNameEdit"));
            QCOMPARE(nameBox->text(), QStringLiteral("b.key"));

            const auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
            QVERIFY2(list != nullptr, keycheck_tests::NotFound("listView"));
            // The folder is read in the background; this waits for it, it
            // does not time it.
            const auto rows = [&] { return list->model()->rowCount(list->rootIndex()); };
            for (int wait = 0; wait < 400 && rows() < files.size(); ++wait) QTest::qWait(50);
            for (int row = 0; row < rows(); ++row) {
                listed << list->model()->index(row, 0, list->rootIndex()).data().toString();
            }
            dialog->reject();
        }});
        listed.sort();
        QCOMPARE(listed, files);
    }
};

int main(int argc, char* argv[])
{
    return keycheck_tests::RunFormTests<WindowTest>(argc, argv);
}

#include "window_test.moc"
