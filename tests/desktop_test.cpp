// The window as a desktop program, on Qt's offscreen platform: placement on
// the screen, a file dialog that changes and keeps nothing, input given
// while busy, undo, boxes, drops, the command line and signals.
#include <QAbstractItemView>
#include <QAccessible>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOption>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QWindow>

#include <climits>
#include <csignal>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/errors.h"
#include "analysis/key_check.h"
#include "tests/modal_answers.h"
#include "window/Unit1.h"
#include "window/application.h"
#include "window/command_line.h"
#include "window/dialogs.h"
#include "window/drops.h"
#include "window/placement.h"

using keycheck_tests::Answer;
using keycheck_tests::Box;
using keycheck_tests::Cancel;
using keycheck_tests::ChooseFile;
using keycheck_tests::CloseBox;
using keycheck_tests::IdentityKey;
using keycheck_tests::LinesOf;
using keycheck_tests::ModalAnswers;
using keycheck_tests::NotFound;

namespace {

std::string KeyWithLine(int line, const std::string& text)
{
    std::string key;
    for (int i = 0; i < keycheck::KeyLineCount; ++i) key += (i == line ? text : std::to_string(i)) + "\n";
    return key;
}

QFileDialog* FileDialogOf(QWidget* modal)
{
    return qobject_cast<QFileDialog*>(modal);
}

QLineEdit* NameBoxOf(QWidget* modal)
{
    return modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// A label's text as the label shows it: "&" marks the next character as the
// label's shortcut and is not shown, "&&" shows one "&". Qt 6.11 marks a
// shortcut in some of its texts that 6.4 and 6.8 show without one.
QString AsShown(const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

QMimeData* UriList(const QByteArray& uris)
{
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/uri-list"), uris);
    return data;
}

} // namespace

class DesktopTest : public keycheck_tests::FormTest {
    Q_OBJECT

public slots:
    // A portal's setting changed, counted where a test asks.
    void CountSetting()
    {
        if (settingsSeen_ != nullptr) ++*settingsSeen_;
    }

private:
    int* settingsSeen_ = nullptr;

    // Runs what a dropped text/uri-list asks for, as Qt delivers a drop:
    // the window is asked first whether it takes it. Returns whether it did.
    bool Drop(const QByteArray& uris, QList<Answer> answers = {})
    {
        const std::unique_ptr<QMimeData> data(UriList(uris));
        const QPoint at = form_->Memo1->geometry().center();
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form_.get(), &enter);
        if (!enter.isAccepted()) return false;
        ModalAnswers modals(std::move(answers));
        QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form_.get(), &drop);
        // The Load runs once the drop is over.
        QCoreApplication::processEvents();
        if (!modals.AllUsed()) qWarning("unanswered or unexpected dialogs: %s", qPrintable(modals.Unexpected()));
        return drop.isAccepted() && modals.AllUsed();
    }

private slots:
    void init() { ShowForm(); }
    void cleanup() { form_.reset(); }

    // Nothing of Qt's file dialog is kept: not read at start, not written
    // when the dialog goes, however many Loads it served.
    void cleanupTestCase()
    {
        form_.reset();
        keycheck_tests::TheHome->CheckUntouched();
    }

    // Whatever the screen, the window opens at its stored place when that
    // fits, and else wholly on the screen; the test runs under several.
    void opensWhollyOnItsScreen()
    {
        const QRect available = form_->screen()->availableGeometry();
        const QRect frame = form_->frameGeometry();
        QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("frame %1,%2 %3x%4 on %5x%6")
                                                           .arg(frame.x())
                                                           .arg(frame.y())
                                                           .arg(frame.width())
                                                           .arg(frame.height())
                                                           .arg(available.width())
                                                           .arg(available.height())));
        const QSize stored(515, 435);
        const QRect inner = form_->geometry();
        const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                               frame.bottom() - inner.bottom());
        const QSize outer = stored.grownBy(margins);
        if (available.contains(QRect(QPoint(419, 416), outer))) {
            QCOMPARE(form_->pos(), QPoint(419, 416));
            QCOMPARE(form_->size(), stored);
        } else if (outer.width() <= available.width() && outer.height() <= available.height()) {
            QCOMPARE(form_->size(), stored);
        } else {
            QCOMPARE(frame.size(), outer.boundedTo(available.size()));
        }
    }

    // The file dialog opens centred across the screen with a third of the
    // free height above it, each box centred on it, with its details shown
    // too; all lie wholly on it.
    void dialogsOpenWhollyOnTheScreen()
    {
        const auto wholly = [](QWidget* modal) {
            const QRect available = modal->screen()->availableGeometry();
            const QRect frame = modal->frameGeometry();
            QVERIFY2(available.contains(frame),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                    .arg(QString::fromLatin1(modal->metaObject()->className()))
                                    .arg(frame.x())
                                    .arg(frame.y())
                                    .arg(frame.width())
                                    .arg(frame.height())));
        };
        Load({[&](QWidget* modal) {
            wholly(modal);
            const QRect available = modal->screen()->availableGeometry();
            const QRect frame = modal->frameGeometry();
            QVERIFY(std::abs(frame.center().x() - available.center().x()) <= 2);
            QVERIFY(std::abs((frame.top() - available.top()) - (available.bottom() - frame.bottom()) / 2) <= 2);
            Cancel()(modal);
        }});
        const QString wide = "Cannot open file /" + QString(590, QLatin1Char('k'));
        struct Row {
            QMessageBox::Icon icon;
            QString text, details;
        };
        const Row boxes[] = {
            {QMessageBox::Critical, wide, {}},
            {QMessageBox::NoIcon, wide, {}},
            {QMessageBox::NoIcon, QStringLiteral("Bad key : line no - 5"), {}},
            {QMessageBox::Critical, wide, QStringLiteral("Name: /") + QString(590, QLatin1Char('k'))},
            {QMessageBox::Critical, QStringLiteral("Cannot open file /k."), QStringLiteral("Name: /k")},
        };
        for (const Row& row : boxes) {
            const auto placed = [&row](QWidget* modal) {
                const QRect available = modal->screen()->availableGeometry();
                const QRect frame = modal->frameGeometry();
                const QPoint off = frame.center() - available.center();
                QVERIFY2(available.contains(frame) && std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1,
                         qPrintable(QStringLiteral("%1 at %2,%3 %4x%5, off the centre by %6,%7")
                                        .arg(row.text.left(20))
                                        .arg(frame.x())
                                        .arg(frame.y())
                                        .arg(frame.width())
                                        .arg(frame.height())
                                        .arg(off.x())
                                        .arg(off.y())));
            };
            ModalAnswers modals({[&](QWidget* modal) {
                placed(modal);
                auto* box = qobject_cast<QMessageBox*>(modal);
                QVERIFY(box != nullptr);
                // "Show Details..." keeps the box wholly on the screen, centred,
                // and no narrower.
                for (QAbstractButton* button : box->buttons()) {
                    if (button == box->button(QMessageBox::Ok)) continue;
                    const int width = box->width();
                    button->click();
                    QCoreApplication::processEvents();
                    placed(modal);
                    QVERIFY2(box->width() >= width, qPrintable(QStringLiteral("%1 < %2").arg(box->width()).arg(width)));
                }
                QTest::keyClick(box, Qt::Key_Return);
            }});
            ShowBox(form_.get(), Application->Title(), row.text, row.icon, row.details);
            QVERIFY2(modals.AllUsed(), qPrintable(modals.Unexpected()));
        }
    }

    // A box shown while its owner is not yet on the screen, as one at
    // start-up is, opens only once the owner is: opened first, mutter gave
    // the keyboard to the owner as it came, the window the box blocks.
    void boxWaitsForItsOwnerOnTheScreen()
    {
        form_->hide();
        QTRY_VERIFY(!form_->windowHandle()->isExposed());
        form_->show();
        QVERIFY(!form_->windowHandle()->isExposed());
        struct Opening : QObject {
            const QWindow* owner;
            bool seen = false, ownerShown = false;
            explicit Opening(const QWindow* o) : owner(o) {}
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr) {
                    seen = true;
                    ownerShown = owner->isExposed();
                }
                return false;
            }
        } opening(form_->windowHandle());
        qApp->installEventFilter(&opening);
        Box seen;
        ModalAnswers modals({CloseBox(&seen)});
        ShowBox(form_.get(), Application->Title(), QStringLiteral("Bad key : line no - 5"), QMessageBox::NoIcon);
        qApp->removeEventFilter(&opening);
        QVERIFY2(modals.AllUsed(), qPrintable(modals.Unexpected()));
        QVERIFY(opening.seen);
        QVERIFY(opening.ownerShown);
    }

    void fitInsideTheAvailableArea_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("placed");
        const QRect stored(419, 416, 523, 462);
        QTest::newRow("fits: unchanged") << stored << QRect(0, 0, 1280, 1024) << stored;
        QTest::newRow("exactly fills") << QRect(0, 0, 640, 512) << QRect(0, 0, 640, 512) << QRect(0, 0, 640, 512);
        QTest::newRow("scale 2 on 1280x1024") << stored << QRect(0, 0, 640, 512) << QRect(117, 50, 523, 462);
        QTest::newRow("font dpi 144") << stored << QRect(0, 0, 853, 682) << QRect(330, 220, 523, 462);
        QTest::newRow("1366x768 with a panel") << stored << QRect(0, 32, 1366, 736) << QRect(419, 306, 523, 462);
        QTest::newRow("too large: shrunk") << stored << QRect(0, 0, 400, 300) << QRect(0, 0, 400, 300);
        QTest::newRow("too tall only") << stored << QRect(0, 0, 1280, 400) << QRect(419, 0, 523, 400);
        QTest::newRow("left of the screen")
            << QRect(-600, -50, 523, 462) << QRect(0, 0, 1280, 1024) << QRect(0, 0, 523, 462);
        QTest::newRow("second screen to the right")
            << QRect(1300, 900, 523, 462) << QRect(1280, 0, 1920, 1080) << QRect(1300, 618, 523, 462);
    }
    void fitInsideTheAvailableArea()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, available);
        QFETCH(QRect, placed);
        QCOMPARE(FitInside(frame, available), placed);
    }

    // The file dialog lists every file, cannot delete, rename or create, and
    // offers the last file's whole path even when its folder has gone.
    void fileDialogChangesNothing()
    {
        const QString victim = WriteKey(QStringLiteral("victim"), IdentityKey());
        MakeFolder(QStringLiteral("gone"));
        const QString lost = WriteKey(QStringLiteral("gone/key"), IdentityKey());
        const QString seeded = keycheck_tests::TheHome->Seeded();

        Load({[&](QWidget* modal) {
            QFileDialog* dialog = FileDialogOf(modal);
            QVERIFY(dialog != nullptr);
            QVERIFY(QDir(dialog->directory()) != QDir(seeded));
            QVERIFY(dialog->testOption(QFileDialog::ReadOnly));
            // The dialog code hides the file types by these names.
            for (const char* name : {"fileTypeCombo", "fileTypeLabel"}) {
                const auto* types = dialog->findChild<QWidget*>(QLatin1String(name));
                QVERIFY2(types != nullptr, NotFound(name));
                QVERIFY2(!types->isVisible(), name);
            }
            // The screen shows the dialog whole.
            QVERIFY(modal->screen()->availableGeometry().contains(modal->frameGeometry()));
            // Delete on a listed file asks nothing and deletes nothing.
            dialog->setDirectory(dir_.path());
            auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            QVERIFY2(list != nullptr, NotFound("listView"));
            auto* files = dialog->findChild<QFileSystemModel*>();
            QVERIFY(files != nullptr);
            QTRY_VERIFY(files->index(victim).isValid());
            list->setCurrentIndex(files->index(victim));
            QVERIFY(list->selectionModel()->isSelected(files->index(victim)));
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Delete);
            QVERIFY(QFile::exists(victim));
            auto* newFolder = dialog->findChild<QWidget*>(QStringLiteral("newFolderButton"));
            QVERIFY2(newFolder != nullptr, NotFound("newFolderButton"));
            QVERIFY(!newFolder->isEnabled() || !newFolder->isVisible());
            ChooseFile(lost)(modal);
        }});
        QCOMPARE(form_->OpenDialog1->FileName, lost);
        QCOMPARE(LinesOf(form_->Memo3).size(), keycheck::SlotCount);

        QVERIFY(QFile::remove(lost));
        QVERIFY(QDir(dir_.path()).rmdir(QStringLiteral("gone")));
        Box box;
        Load({[&](QWidget* modal) {
                  QVERIFY2(NameBoxOf(modal) != nullptr, NotFound("fileNameEdit"));
                  QCOMPARE(NameBoxOf(modal)->text(), lost);
                  QTest::keyClick(NameBoxOf(modal), Qt::Key_Return);
              },
              CloseBox(&box)});
        QCOMPARE(box.text, "Cannot open file " + lost + ".");
        QCOMPARE(form_->OpenDialog1->FileName, lost);
    }

    // From the confirmed file to the end of the Load the dialog is off the
    // screen and the wait cursor shows; clicks and keys given meanwhile
    // are dropped.
    void busyWhileLoading()
    {
        const QString path = WriteKey(QStringLiteral("busy"), IdentityKey());
        const QString bad = WriteKey(QStringLiteral("busy-bad"), "99\n");
        bool dialogShown = true;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        bool posted = false;
        const QMetaObject::Connection reading = connect(form_->Memo1, &QPlainTextEdit::textChanged, this, [&] {
            if (posted || form_->Memo1->toPlainText().isEmpty()) return;
            posted = true;
            dialogShown = QApplication::activeModalWidget() != nullptr;
            for (const QWidget* window : QApplication::topLevelWidgets()) {
                if (qobject_cast<const QFileDialog*>(window) != nullptr && window->isVisible()) dialogShown = true;
            }
            if (const QCursor* override = QGuiApplication::overrideCursor()) cursor = override->shape();
            // What a user does while the key is read.
            const QPoint centre = form_->Button1->rect().center();
            QCoreApplication::postEvent(form_->Button1, new QMouseEvent(QEvent::MouseButtonPress, centre,
                                                                        form_->Button1->mapToGlobal(centre),
                                                                        Qt::LeftButton, Qt::LeftButton, {}));
            QCoreApplication::postEvent(form_->Button1, new QMouseEvent(QEvent::MouseButtonRelease, centre,
                                                                        form_->Button1->mapToGlobal(centre),
                                                                        Qt::LeftButton, Qt::NoButton, {}));
            QCoreApplication::postEvent(
                form_->Memo2, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
            // A dropped key's Load, queued while this one runs.
            QMetaObject::invokeMethod(
                form_.get(),
                [&] { form_->Dispatch([&] { form_->OpenKeyFile(QFile::encodeName(bad).toStdString()); }); },
                Qt::QueuedConnection);
        });
        Load({ChooseFile(path)});
        disconnect(reading);
        QVERIFY(posted);
        QVERIFY(!dialogShown);
        QCOMPARE(cursor, Qt::WaitCursor);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // Whatever is still queued runs now: no second Load, no typing.
        ModalAnswers none({});
        QTest::qWait(50);
        QVERIFY2(none.AllUsed(), qPrintable(none.Unexpected()));
        QVERIFY(!form_->Memo2->toPlainText().contains(QLatin1Char('x')));
        QCOMPARE(LinesOf(form_->Memo3).size(), keycheck::SlotCount);
    }

    // Input is dropped only before the result is shown: once a view paints
    // the result, what the user gives is taken.
    void inputAfterTheResultShowsIsKept()
    {
        struct Probe : QObject {
            bool pressed = false;
            bool event(QEvent* event) override
            {
                if (event->type() == QEvent::KeyPress) pressed = true;
                return QObject::event(event);
            }
        } probe;
        struct PaintWatch : QObject {
            TMemo* memo;
            Probe* probe;
            int paints = 0, dropped = 0;
            PaintWatch(TMemo* m, Probe* p) : memo(m), probe(p) {}
            bool eventFilter(QObject* /*watched*/, QEvent* event) override
            {
                if (event->type() != QEvent::Paint || LinesOf(memo).size() != keycheck::SlotCount) return false;
                ++paints;
                // A key pressed as this paint reaches the screen.
                probe->pressed = false;
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(probe, &key);
                if (!probe->pressed) ++dropped;
                return false;
            }
        } watch(form_->Memo3, &probe);
        form_->Memo3->viewport()->installEventFilter(&watch);
        Load({ChooseFile(WriteKey(QStringLiteral("shown"), IdentityKey()))});
        QTRY_VERIFY(watch.paints > 0);
        QCOMPARE(watch.dropped, 0);
    }

    // What a Load puts into a view is not the user's to undo; what the user
    // types afterwards is.
    void outputCannotBeUndone()
    {
        Load({ChooseFile(WriteKey(QStringLiteral("undo"), IdentityKey()))});
        for (TMemo* memo : {form_->Memo1, form_->Memo2, form_->Memo3}) {
            const QString shown = memo->toPlainText();
            memo->setFocus();
            for (int i = 0; i < 3; ++i) QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(memo->toPlainText(), shown);
            QTest::keyClicks(memo, QStringLiteral("typed"));
            QVERIFY(memo->toPlainText() != shown);
            QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(memo->toPlainText(), shown);
        }
    }

    // A box's text is the message, character for character, in every way it
    // can be read; a long word wraps inside a box that fits the screen.
    void boxTextIsTheMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("icon");
        QTest::newRow("bad key") << QStringLiteral("Bad key : line no - 200") << int(QMessageBox::NoIcon);
        QTest::newRow("long path") << "Cannot open file /" + QString(300, QLatin1Char('d')) + "/" +
                                          QString(200, QLatin1Char('k')) + "."
                                   << int(QMessageBox::Critical);
        QTest::newRow("long number") << "'" + QString(560, QLatin1Char('7')) + "' is not a valid integer value."
                                     << int(QMessageBox::Critical);
    }
    void boxTextIsTheMessage()
    {
        QFETCH(QString, message);
        QFETCH(int, icon);
        ModalAnswers modals({[&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            QCOMPARE(box->text(), message);
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QVERIFY2(label != nullptr, NotFound("qt_msgbox_label"));
            QCOMPARE(label->text(), message);
            QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), message);
            QVERIFY(box->screen()->availableGeometry().contains(box->frameGeometry()));
            // Copied whole with Ctrl+C, or selected and copied.
            QGuiApplication::clipboard()->clear();
            QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QGuiApplication::clipboard()->text(), message);
            QGuiApplication::clipboard()->clear();
            label->setSelection(0, static_cast<int>(message.size()));
            QCOMPARE(label->selectedText(), message);
            QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QGuiApplication::clipboard()->text(), message);
            // Ctrl+C on the box copies the part selected in the label.
            QGuiApplication::clipboard()->clear();
            label->setSelection(1, 5);
            QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QGuiApplication::clipboard()->text(), message.mid(1, 5));
            // The one button stands centred below the text.
            const QList<QAbstractButton*> buttons = box->buttons();
            QCOMPARE(buttons.size(), 1);
            const int middle = buttons.first()->mapTo(box, buttons.first()->rect().center()).x();
            QVERIFY2(std::abs(middle - box->width() / 2) <= 2, qPrintable(QString::number(middle)));
            QVERIFY(buttons.first()->mapTo(box, QPoint(0, 0)).y() > label->geometry().bottom());
            QTest::keyClick(box, Qt::Key_Return);
        }});
        ShowBox(form_.get(), Application->Title(), message, QMessageBox::Icon(icon));
        QVERIFY2(modals.AllUsed(), qPrintable(modals.Unexpected()));
    }

    void droppedUriList_data()
    {
        QTest::addColumn<QByteArray>("uris");
        QTest::addColumn<QByteArray>("file"); // empty: refused
        QTest::newRow("plain") << QByteArray("file:///tmp/key\r\n") << QByteArray("/tmp/key");
        QTest::newRow("no final break") << QByteArray("file:///tmp/key") << QByteArray("/tmp/key");
        QTest::newRow("escaped") << QByteArray("file:///tmp/a%20b%25.key\r\n") << QByteArray("/tmp/a b%.key");
        QTest::newRow("not UTF-8") << QByteArray("file:///tmp/%FF%FEk\r\n") << QByteArray("/tmp/\xFF\xFEk");
        QTest::newRow("localhost") << QByteArray("file://localhost/tmp/key\r\n") << QByteArray("/tmp/key");
        QTest::newRow("comment") << QByteArray("# from a file manager\r\nfile:///k\r\n") << QByteArray("/k");
        QTest::newRow("two files") << QByteArray("file:///a\r\nfile:///b\r\n") << QByteArray();
        QTest::newRow("web") << QByteArray("https://example.org/key\r\n") << QByteArray();
        QTest::newRow("other host") << QByteArray("file://elsewhere.example/key\r\n") << QByteArray();
        QTest::newRow("relative") << QByteArray("file:key\r\n") << QByteArray();
        QTest::newRow("NUL") << QByteArray("file:///tmp/a%00b\r\n") << QByteArray();
        QTest::newRow("nothing") << QByteArray("") << QByteArray();
    }
    void droppedUriList()
    {
        QFETCH(QByteArray, uris);
        QFETCH(QByteArray, file);
        const auto dropped = DroppedLocalFile(uris);
        QCOMPARE(dropped.has_value(), !file.isEmpty());
        if (dropped) QCOMPARE(QByteArray::fromStdString(*dropped), file);
    }

    // A dropped key is loaded as a chosen one, whatever the bytes of its
    // name; nothing dropped is typed into a view.
    void droppingAKeyLoadsIt()
    {
        const QByteArray name = QFile::encodeName(dir_.path()) + "/dropped-\xFF.key";
        const std::string key = IdentityKey();
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, key.data(), key.size()), static_cast<ssize_t>(key.size()));
        ::close(fd);
        const QByteArray uri = "file://" + name.toPercentEncoding("/") + "\r\n";

        // Qt gives a drop to the innermost control that takes drops.
        for (const QWidget* view : {form_->Memo1, form_->Memo2, form_->Memo3}) QVERIFY(!view->acceptDrops());
        // Refused while dragged: nothing is emptied, nothing reported.
        const QByteArray folder = "file://" + QFile::encodeName(dir_.path()) + "/\r\n";
        const QByteArray absent = "file://" + QFile::encodeName(dir_.path()) + "/absent\r\n";
        for (const QByteArray& refused :
             {QByteArray("file:///a\r\nfile:///b\r\n"), QByteArray("https://example.org/key\r\n"), folder, absent,
              QByteArray("file:///dev/null\r\n")}) {
            QVERIFY2(!Drop(refused), refused.constData());
        }
        QCOMPARE(LinesOf(form_->Memo1), QStringList{QStringLiteral("Memo1")});

        QVERIFY(Drop(uri));
        QCOMPARE(LinesOf(form_->Memo2).size(), keycheck::KeyLineCount);
        QCOMPARE(LinesOf(form_->Memo3).size(), keycheck::SlotCount);
        QVERIFY(!form_->Memo1->toPlainText().contains(QStringLiteral("file:")));
        QVERIFY(form_->OpenDialog1->FileName.startsWith(dir_.path() + QStringLiteral("/dropped-")));

        // A file that is there but cannot be opened, held by another
        // program's lock, is reported as from the dialog.
        const QString held = WriteKey(QStringLiteral("held"), IdentityKey());
        const int holder = ::open(QFile::encodeName(held).constData(), O_RDONLY);
        QVERIFY(holder >= 0 && ::flock(holder, LOCK_EX) == 0);
        Box box;
        QVERIFY(Drop("file://" + QFile::encodeName(held) + "\r\n", {CloseBox(&box)}));
        ::close(holder);
        QCOMPARE(box.text, "Cannot open file " + held + ".");
        QVERIFY(form_->Memo2->toPlainText().isEmpty());
        // Qt cannot name this file to remove it with its folder.
        QCOMPARE(::unlink(name.constData()), 0);
    }

    // keycheck KEYFILE: the Load runs with the file as if it had been chosen,
    // and the dialog offers it next.
    void commandLineFile()
    {
        const QString path = WriteKey(QStringLiteral("named"), IdentityKey());
        const QString here = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir_.path()));
        form_->OpenKeyFile("named");
        QVERIFY(QDir::setCurrent(here));
        QCOMPARE(form_->OpenDialog1->FileName, path);
        QCOMPARE(LinesOf(form_->Memo3).size(), keycheck::SlotCount);
        QString offered;
        Load({ChooseFile(path, &offered)});
        QCOMPARE(offered, path);
    }

    // A relative name is the file that any program started there opens:
    // from the root, and from a folder whose path is longer than a path
    // may be, where the working folder has no name.
    void commandLineRelativeName()
    {
        const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(here >= 0);
        Box box;
        {
            QVERIFY(::chdir("/") == 0);
            ModalAnswers modals({CloseBox(&box)});
            form_->Dispatch([&] { form_->OpenKeyFile("keycheck-absent/bad.key"); });
            QVERIFY(modals.AllUsed());
        }
        QCOMPARE(box.text, QStringLiteral("Cannot open file keycheck-absent/bad.key."));

        QVERIFY(::chdir(QFile::encodeName(dir_.path()).constData()) == 0);
        const std::string step(200, 'd');
        int depth = 0;
        for (; depth * (step.size() + 1) <= PATH_MAX; ++depth) {
            QVERIFY(::mkdir(step.c_str(), 0700) == 0 && ::chdir(step.c_str()) == 0);
        }
        QVERIFY(QDir::currentPath().isEmpty() || QDir::currentPath().size() > PATH_MAX);
        std::ofstream("deep.key") << IdentityKey();
        form_->OpenKeyFile("deep.key");
        const bool loaded = LinesOf(form_->Memo3).size() == keycheck::SlotCount;
        QVERIFY(::unlink("deep.key") == 0);
        for (; depth > 0; --depth) QVERIFY(::chdir("..") == 0 && ::rmdir(step.c_str()) == 0);
        QVERIFY(::fchdir(here) == 0);
        ::close(here);
        QVERIFY(loaded);
    }

    void commandLineArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("keyFile"); // empty: none
        QTest::addColumn<QString>("problem"); // empty: the line is valid
        QTest::newRow("none") << QStringList() << QString() << QString();
        QTest::newRow("a file") << QStringList{"key.txt"} << QStringLiteral("key.txt") << QString();
        QTest::newRow("a lone dash is a file") << QStringList{"-"} << QStringLiteral("-") << QString();
        QTest::newRow("after --") << QStringList{"--", "-odd"} << QStringLiteral("-odd") << QString();
        // What Qt's X11 platform would have taken, left when another runs.
        QTest::newRow("X11 options passed over")
            << QStringList{"-display", ":5", "-name", "-odd", "--visual", "v", "-nograb", "--dograb", "key"}
            << QStringLiteral("key") << QString();
        QTest::newRow("X11 option without its value")
            << QStringList{"a", "-display"} << QString() << QStringLiteral("option -display needs a value");
        QTest::newRow("X11 option after --")
            << QStringList{"--", "-display", ":5"} << QString() << QStringLiteral("one KEYFILE at a time, not also :5");
        QTest::newRow("two files") << QStringList{"a", "b"} << QString()
                                   << QStringLiteral("one KEYFILE at a time, not also b");
        QTest::newRow("unknown option") << QStringList{"--frobnicate", "a"} << QString()
                                        << QStringLiteral("unknown option --frobnicate");
        QTest::newRow("option after file")
            << QStringList{"a", "-x"} << QString() << QStringLiteral("unknown option -x");
    }
    void commandLineArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, keyFile);
        QFETCH(QString, problem);
        QList<QByteArray> bytes{QByteArrayLiteral("keycheck")};
        for (const QString& argument : arguments) bytes << argument.toUtf8();
        std::vector<char*> argv;
        for (QByteArray& argument : bytes) argv.push_back(argument.data());
        const TCommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        QCOMPARE(line.valid, problem.isEmpty());
        QCOMPARE(QString::fromStdString(line.problem), problem);
        QCOMPARE(line.keyFile.has_value(), !keyFile.isEmpty());
        if (line.keyFile) QCOMPARE(QString::fromStdString(*line.keyFile), keyFile);
    }

    // After a bad key Memo1 shows the failing line, marked; after a line that
    // does not convert, that line. The next Load takes the mark away.
    void failingLineIsShownAndMarked_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("marked"); // -1: no mark
        QTest::newRow("bad key at 200") << QByteArray::fromStdString(KeyWithLine(200, "500")) << 200;
        QTest::newRow("bad key at 3") << QByteArray::fromStdString(KeyWithLine(3, "99")) << 3;
        QTest::newRow("line 250 not a number") << QByteArray::fromStdString(KeyWithLine(250, "x")) << 250;
        QTest::newRow("short key") << QByteArray("1\n2\n") << -1;
    }
    void failingLineIsShownAndMarked()
    {
        QFETCH(QByteArray, key);
        QFETCH(int, marked);
        Box box;
        Load({ChooseFile(WriteKey(QStringLiteral("marked"), key.toStdString())), [&](QWidget* modal) {
                  // The mark shows while the box is open.
                  QCOMPARE(form_->Memo1->MarkedLine().value_or(-1), marked);
                  CloseBox (&box)(modal);
              }});
        QVERIFY(!form_->Memo1->textCursor().hasSelection());
        QCOMPARE(form_->Memo1->textCursor().position(), 0);
        if (marked >= 0) {
            const QTextBlock block = form_->Memo1->document()->findBlockByNumber(marked);
            const QRect shown = form_->Memo1->cursorRect(QTextCursor(block));
            QVERIFY2(form_->Memo1->viewport()->rect().contains(shown),
                     qPrintable(QStringLiteral("line %1 is not in view").arg(marked)));
        }
        Load({Cancel()});
        QVERIFY(!form_->Memo1->MarkedLine());
    }

    void loadFromAnywhereWithCtrlO()
    {
        form_->Memo2->setFocus();
        ModalAnswers modals({Cancel()});
        QTest::keyClick(form_->Memo2, Qt::Key_O, Qt::ControlModifier);
        QVERIFY2(modals.AllUsed(), qPrintable(modals.Unexpected()));
        QVERIFY(form_->Memo2->toPlainText().isEmpty());
    }

    void focusRingShowsOnLoadAtStart()
    {
        QStyleOptionButton option;
        option.initFrom(form_->Button1);
        QVERIFY(option.state & QStyle::State_HasFocus);
        QVERIFY(option.state & QStyle::State_KeyboardFocusChange);
    }

    void controlsHaveAccessibleNames()
    {
        const QList<QWidget*> named = {form_->Button1, form_->Memo1,  form_->Memo2, form_->Memo3,
                                       form_->Panel1,  form_->Panel2, form_->Panel3};
        for (QWidget* widget : named) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(accessible != nullptr);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(widget->objectName()));
        }
        for (QWidget* widget : QList<QWidget*>{form_->Button1, form_->Memo1, form_->Memo2, form_->Memo3}) {
            QVERIFY2(!QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Description).isEmpty(),
                     qPrintable(widget->objectName()));
        }
        QVERIFY(QAccessible::queryAccessibleInterface(form_->Memo2)
                    ->text(QAccessible::Description)
                    .contains(QStringLiteral("line - value")));
    }

    // The view with the focus shows it on its edge, which the style draws
    // alike with the focus and without.
    void focusShowsOnTheViews()
    {
        const auto edge = [](TMemo* memo) {
            const QImage image = memo->grab().toImage();
            QList<QRgb> pixels;
            for (int x = 0; x < image.width(); ++x) pixels << image.pixel(x, 0) << image.pixel(x, image.height() - 1);
            for (int y = 0; y < image.height(); ++y) pixels << image.pixel(0, y) << image.pixel(image.width() - 1, y);
            return pixels;
        };
        QVERIFY(keycheck_tests::Activate(form_.get()));
        for (TMemo* memo : {form_->Memo2, form_->Memo1, form_->Memo3}) {
            form_->Button1->setFocus();
            QTRY_VERIFY(form_->Button1->hasFocus());
            const QList<QRgb> without = edge(memo);
            memo->setFocus();
            QTRY_VERIFY(memo->hasFocus());
            QVERIFY2(edge(memo) != without, qPrintable(memo->objectName()));
        }
    }

    // After a Load the caret of every view is at its top, where the view is
    // shown, whatever path the Load took.
    void caretsStartAtTheTop_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("accepted") << QByteArray::fromStdString(IdentityKey());
        QTest::newRow("bad key") << QByteArray::fromStdString(KeyWithLine(200, "500"));
        QTest::newRow("line 250 not a number") << QByteArray::fromStdString(KeyWithLine(250, "x"));
    }
    void caretsStartAtTheTop()
    {
        QFETCH(QByteArray, key);
        const QString path = WriteKey(QStringLiteral("caret"), key.toStdString());
        QList<Answer> answers{ChooseFile(path)};
        Box box;
        if (key != QByteArray::fromStdString(IdentityKey())) answers << CloseBox(&box);
        Load(answers);
        QVERIFY(!form_->Memo2->toPlainText().isEmpty());
        for (TMemo* memo : {form_->Memo1, form_->Memo2, form_->Memo3}) {
            QCOMPARE(memo->textCursor().position(), 0);
        }
        QCOMPARE(form_->Memo2->verticalScrollBar()->value(), 0);
    }

    // A box shortens a long message for showing; Ctrl+C copies all of it.
    void boxCopiesTheWholeMessage()
    {
        const QString message = "Cannot open file /" + QString(4240, QLatin1Char('k')) + ".";
        ModalAnswers modals({[&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            QVERIFY(box->text().size() < message.size());
            QGuiApplication::clipboard()->clear();
            QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QGuiApplication::clipboard()->text(), message);
            QTest::keyClick(box, Qt::Key_Return);
        }});
        ShowBox(form_.get(), Application->Title(), message, QMessageBox::Critical);
        QVERIFY2(modals.AllUsed(), qPrintable(modals.Unexpected()));
    }

    // A title bar holds the caption beside an icon and three buttons, each
    // about as wide as the bar is high: the box is at least that wide, so
    // that the whole caption shows.
    void boxIsWideEnoughForItsCaption()
    {
        ModalAnswers modals({[&](QWidget* modal) {
            QFont bold = modal->font();
            bold.setBold(true);
            const int bar = modal->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, modal);
            const int needed = QFontMetrics(bold).horizontalAdvance(modal->windowTitle()) + 4 * bar;
            QVERIFY2(modal->width() >= needed, qPrintable(QStringLiteral("%1 < %2").arg(modal->width()).arg(needed)));
            QTest::keyClick(modal, Qt::Key_Return);
        }});
        Application->ShowMessage(QStringLiteral("Bad key : line no - 0"));
        QVERIFY2(modals.AllUsed(), qPrintable(modals.Unexpected()));
    }

    // A window system may size a window anywhere between the minimum and
    // maximum it is told (mutter takes the maximum, KWin 6 keeps within
    // both), and Qt draws the box at its own width: both bounds hold that
    // width, whether its caption or its text sets it.
    void boxSizeBoundsHoldItsWidth()
    {
        for (const QString& text :
             {QStringLiteral("Bad key : line no - 0"),
              QStringLiteral("Cannot open file /") + QString(40, QLatin1Char('k')) + QStringLiteral("/") +
                  QString(60, QLatin1Char('x')) + QStringLiteral(" that goes on for more than one line of the box.")}) {
            ModalAnswers modals({[&](QWidget* modal) {
                // What the window system is told.
                const QWindow* window = modal->windowHandle();
                QVERIFY(window != nullptr);
                const int least = window->minimumWidth();
                const int most = window->maximumWidth();
                QVERIFY2(least >= modal->width() && most >= modal->width(),
                         qPrintable(QStringLiteral("minimum %1, maximum %2, width %3 for %4")
                                        .arg(least)
                                        .arg(most)
                                        .arg(modal->width())
                                        .arg(text)));
                QTest::keyClick(modal, Qt::Key_Return);
            }});
            ShowBox(form_.get(), Application->Title(), text, QMessageBox::Critical);
            QVERIFY2(modals.AllUsed(), qPrintable(modals.Unexpected()));
        }
    }

    // A box and the file dialog are dialogs of the main window, which the
    // window system keeps above it.
    void dialogsBelongToTheMainWindow()
    {
        const auto owned = [&](QWidget* modal) {
            QVERIFY(modal->windowHandle() != nullptr);
            QCOMPARE(modal->windowHandle()->transientParent(), form_->windowHandle());
        };
        Box box;
        Load({[&](QWidget* modal) {
                  owned(modal);
                  ChooseFile(WriteKey(QStringLiteral("owned"), KeyWithLine(3, "99")))(modal);
              },
              [&](QWidget* modal) {
                  owned(modal);
                  CloseBox (&box)(modal);
              }});
        QCOMPARE(box.text, QStringLiteral("Bad key : line no - 3"));
    }

    // The desktop's preference for dark (the portal's color-scheme, which
    // GNOME's Dark switch sets) shows light text on dark grounds, a change of
    // it while running is followed, and the edges of the views stay visible.
    // CTest runs this as desktop_dark, with a stand-in portal on a bus of its
    // own that prefers dark at start.
    void followsTheDesktopsDarkPreference()
    {
        if (qEnvironmentVariableIsEmpty("KEYCHECK_FAKE_PORTAL")) QSKIP("needs the stand-in portal of desktop_dark");
        const auto lightness = [](const QColor& colour) { return colour.toHsl().lightness(); };
        const auto set = [](uint scheme) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.keycheck.FakePortal"), QStringLiteral("Set"));
            call << scheme;
            const QDBusMessage answer = QDBusConnection::sessionBus().call(call);
            QVERIFY2(answer.type() == QDBusMessage::ReplyMessage, qPrintable(answer.errorMessage()));
        };
        const auto dark = [&] {
            const QPalette colours = form_->Memo1->palette();
            // The selection of a view without the focus stays hidden too.
            return lightness(colours.color(QPalette::Base)) < 64 && lightness(colours.color(QPalette::Text)) > 192 &&
                   lightness(colours.color(QPalette::Inactive, QPalette::Highlight)) < 64 &&
                   lightness(form_->palette().color(QPalette::Window)) < 64;
        };
        QTRY_VERIFY2(dark(), "the window is not dark while the desktop prefers dark");
        // Each view's outermost pixels stand apart from the window around it.
        const int window = lightness(form_->palette().color(QPalette::Window));
        for (TMemo* memo : {form_->Memo2, form_->Memo1, form_->Memo3}) {
            const QImage image = memo->grab().toImage();
            const int edge = lightness(image.pixelColor(0, image.height() / 2));
            QVERIFY2(
                std::abs(edge - window) >= 24,
                qPrintable(QStringLiteral("%1: edge %2 on window %3").arg(memo->objectName()).arg(edge).arg(window)));
        }
        set(2);
        QTRY_VERIFY2(lightness(form_->palette().color(QPalette::Window)) > 128, "prefer light left the window dark");
        set(1);
        QTRY_VERIFY2(dark(), "the window did not follow a change to dark");
        set(0);
        QTRY_VERIFY2(!dark(), "no preference left the window dark");
    }

    // A platform theme that shows its own dark palette as the desktop asks
    // for dark (Breeze Dark) keeps it: it stands here as the palette the
    // application shows. Run after followsTheDesktopsDarkPreference, which
    // leaves the preference unset.
    void keepsThePlatformsOwnDark()
    {
        if (qEnvironmentVariableIsEmpty("KEYCHECK_FAKE_PORTAL")) QSKIP("needs the stand-in portal of desktop_dark");
        QPalette platform(QColor(49, 54, 59));
        platform.setColor(QPalette::WindowText, QColor(252, 252, 252));
        QApplication::setPalette(platform);
        // The program's own follower was connected first, so it has the
        // change once this has.
        int seen = 0;
        QDBusConnection::sessionBus().connect(QStringLiteral("org.freedesktop.portal.Desktop"),
                                              QStringLiteral("/org/freedesktop/portal/desktop"),
                                              QStringLiteral("org.freedesktop.portal.Settings"),
                                              QStringLiteral("SettingChanged"), this, SLOT(CountSetting()));
        settingsSeen_ = &seen;
        for (const uint scheme : {1U, 0U, 1U}) {
            const int before = seen;
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.keycheck.FakePortal"), QStringLiteral("Set"));
            call << scheme;
            QCOMPARE(QDBusConnection::sessionBus().call(call).type(), QDBusMessage::ReplyMessage);
            QTRY_VERIFY(seen > before);
            QCoreApplication::processEvents();
            QCOMPARE(form_->palette().color(QPalette::Window), QColor(49, 54, 59));
        }
        settingsSeen_ = nullptr;
    }

    // Qt's texts follow the language of the run (CTest runs this in German
    // too); the program's own texts stay as they are.
    void qtTextsFollowTheLanguage()
    {
        const bool german = QLocale().language() == QLocale::German;
        Load({[&](QWidget* modal) {
            auto* buttons = modal->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            QVERIFY2(buttons != nullptr, NotFound("buttonBox"));
            QVERIFY(buttons->button(QDialogButtonBox::Cancel) != nullptr);
            QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(),
                     german ? QStringLiteral("Abbrechen") : QStringLiteral("Cancel"));
            const auto* lookIn = modal->findChild<QLabel*>(QStringLiteral("lookInLabel"));
            QVERIFY2(lookIn != nullptr, NotFound("lookInLabel"));
            QCOMPARE(AsShown(lookIn->text()), german ? QStringLiteral("Suchen in:") : QStringLiteral("Look in:"));
            const auto* fileName = modal->findChild<QLabel*>(QStringLiteral("fileNameLabel"));
            QVERIFY2(fileName != nullptr, NotFound("fileNameLabel"));
            QCOMPARE(AsShown(fileName->text()), german ? QStringLiteral("Dateiname:") : QStringLiteral("File name:"));
            Cancel()(modal);
        }});
        QCOMPARE(form_->Button1->text(), QStringLiteral("Load"));
        QCOMPARE(form_->windowTitle(), QStringLiteral("Form1"));
    }

    // Last: a signal ends every event loop, the box's included, so no loop
    // may run after it in this process.
    void endSignalClosesAnOpenBox()
    {
        bool raised = false;
        bool closedByTest = false;
        QTimer raiser;
        connect(&raiser, &QTimer::timeout, this, [&] {
            if (!raised && QApplication::activeModalWidget() != nullptr) {
                raised = true;
                std::raise(SIGTERM);
            }
        });
        raiser.start(5);
        // Should the signal not end the box, the test must still end.
        QTimer::singleShot(10000, this, [&] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                closedByTest = true;
                box->reject();
            }
        });
        Application->ShowMessage(QStringLiteral("Bad key : line no - 0"));
        QVERIFY(raised);
        QVERIFY(!closedByTest);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }
};

int main(int argc, char* argv[])
{
    return keycheck_tests::RunFormTests<DesktopTest>(argc, argv);
}

#include "desktop_test.moc"
