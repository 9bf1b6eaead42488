// What the Qt Test files that drive the window offscreen share: answers to
// the modal dialogs that code under test opens, a window to drive with a
// scratch folder for its keys, and a main that runs in a home of its own.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "analysis/key_check.h"
#include "window/Unit1.h"
#include "window/application.h"
#include "window/controls.h"

namespace keycheck_tests {

// The window's code finds some of Qt's own widgets by the object names Qt
// gives them (window/dialogs.cpp). A test that leans on one fails when it
// is not found, so that a rename in Qt is seen instead of passing unchecked.
inline QByteArray NotFound(const char* name)
{
    return QByteArray("no widget named ") + name + " (has Qt renamed it?)";
}

// Makes window the active one, as a click on it would, and waits for it:
// Qt 6.8 deprecates QApplication::setActiveWindow, which did it at once.
[[nodiscard]] inline bool Activate(QWidget* window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Handles one modal dialog; it must close the dialog before it returns.
using Answer = std::function<void(QWidget*)>;

// Answers the modal dialogs that the code under test opens, one answer per
// dialog in the order they open. A dialog that nobody expected is closed and
// reported. An answer whose check fails returns early with its dialog still
// open, so the dialog is closed here: the code that opened it goes on and
// the test reports the failure instead of waiting forever.
class ModalAnswers : public QObject {
public:
    explicit ModalAnswers(QList<Answer> answers) : answers_(std::move(answers))
    {
        connect(&timer_, &QTimer::timeout, this, &ModalAnswers::Poll);
        timer_.start(5);
    }
    bool AllUsed() const { return answers_.isEmpty() && problems_.isEmpty(); }
    QString Unexpected() const { return problems_.join(QStringLiteral("; ")); }

private:
    void Poll()
    {
        // A dialog that has closed may open again (the file dialog is kept):
        // then it is a new dialog to answer.
        answered_.removeIf([](const QPointer<QWidget>& seen) { return seen == nullptr || !seen->isVisible(); });
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible() || answered_.contains(modal)) return;
        answered_ << modal;
        // Answered outside the timer's handler: Qt does not run a timer's
        // handler again while it runs, and a dialog that opens from inside
        // an answer (a question before accepting) must be seen too.
        QMetaObject::invokeMethod(
            this, [this, dialog = QPointer<QWidget>(modal)] { Respond(dialog); }, Qt::QueuedConnection);
    }

    void Respond(const QPointer<QWidget>& modal)
    {
        if (modal == nullptr || !modal->isVisible()) return;
        const QString name = QString::fromLatin1(modal->metaObject()->className());
        // Once the test has failed nothing more is answered: every later
        // dialog is closed so that the test can end.
        if (answers_.isEmpty() || QTest::currentTestFailed()) {
            problems_ << (answers_.isEmpty() ? QStringLiteral("unexpected ") : QStringLiteral("not answered ")) + name;
            Close(modal);
            return;
        }
        answers_.takeFirst()(modal);
        if (QTest::currentTestFailed()) {
            problems_ << QStringLiteral("the answer to ") + name + QStringLiteral(" failed");
            Close(modal);
        } else if (modal != nullptr && modal->isVisible()) {
            problems_ << QStringLiteral("the answer left ") + name + QStringLiteral(" open");
            Close(modal);
        }
    }

    static void Close(QWidget* modal)
    {
        if (modal == nullptr || !modal->isVisible()) return;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }

    QList<Answer> answers_;
    // The dialogs seen and still open; an entry becomes null when its dialog
    // is deleted, so a new dialog at the same address is not taken for an
    // old one.
    QList<QPointer<QWidget>> answered_;
    QStringList problems_;
    QTimer timer_;
};

// Types path into the file dialog's name box and presses Enter. offered
// gets the file that the dialog started with.
inline Answer ChooseFile(const QString& path, QString* offered = nullptr)
{
    return [=](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY2(nameBox != nullptr, NotFound("fileNameEdit"));
        if (offered != nullptr) *offered = nameBox->text().isEmpty() ? QString() : dialog->selectedFiles().value(0);
        // The dialog follows typing only in a name box that has the focus.
        QVERIFY(Activate(dialog));
        nameBox->setFocus();
        QVERIFY(nameBox->hasFocus());
        nameBox->selectAll();
        QTest::keyClicks(nameBox, path);
        QTest::keyClick(nameBox, Qt::Key_Return);
    };
}

inline Answer Cancel()
{
    return [](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        dialog->reject();
    };
}

struct Box {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Reads a message box and closes it with key, as a user would.
inline Answer CloseBox(Box* seen, Qt::Key key = Qt::Key_Return)
{
    return [=](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        *seen = {box->windowTitle(), box->text(), box->icon()};
        // OK, and "Show Details..." when there are details.
        QCOMPARE(box->buttons().size(), box->detailedText().isEmpty() ? 1 : 2);
        QTest::keyClick(box, key);
    };
}

// Reads an error box and its details and closes it from the keyboard, as a
// user who asks why would: Tab reaches "Show Details...", the space bar
// shows the details, Esc closes the box.
inline Answer ReadDetails(Box* seen, QString* details)
{
    return [=](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        *seen = {box->windowTitle(), box->text(), box->icon()};
        *details = box->detailedText();
        const auto* shown = box->findChild<QTextEdit*>();
        QVERIFY2(shown != nullptr, "the box has no details view");
        QVERIFY(!shown->isVisible());
        QPushButton* showDetails = nullptr;
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            if (button != box->button(QMessageBox::Ok)) showDetails = button;
        }
        QVERIFY2(showDetails != nullptr, "the box has no button beside OK");
        QVERIFY(Activate(box));
        for (int tab = 0; tab < 3 && !showDetails->hasFocus(); ++tab) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QVERIFY2(showDetails->hasFocus(), "Tab does not reach the details button");
        QTest::keyClick(showDetails, Qt::Key_Space);
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->toPlainText(), *details);
        QTest::keyClick(box, Qt::Key_Escape);
    };
}

// The lines a view shows, without the empty piece after a final break.
inline QStringList LinesOf(const TMemo* memo)
{
    QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// A key whose line i holds i, for every key line.
inline std::string IdentityKey()
{
    std::string text;
    for (int i = 0; i < keycheck::KeyLineCount; ++i) text += std::to_string(i) + "\n";
    return text;
}

// The home, configuration, cache and data folders of a test run: empty but
// for a file dialog history that Qt would read if it were allowed to. Made
// before the application, so that nothing of the developer's own is read
// or written.
class OwnHome {
public:
    OwnHome()
    {
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
            qputenv(variable, QFile::encodeName(folder_.path()));
        }
        QDir(folder_.path()).mkdir(QStringLiteral("seeded"));
        const QByteArray seeded = QFile::encodeName(Seeded());
        settings_ = "[FileDialog]\nlastVisited=file://" + seeded + "\nhistory=file://" + seeded + "\n";
        QFile settings(folder_.filePath(QStringLiteral("QtProject.conf")));
        if (!settings.open(QIODevice::WriteOnly) || settings.write(settings_) != settings_.size()) {
            qFatal("cannot seed the settings in %s", qPrintable(folder_.path()));
        }
    }

    // The folder that the seeded history names.
    QString Seeded() const { return folder_.filePath(QStringLiteral("seeded")); }

    // Holds only what it was made with: nothing added, the history as seeded.
    void CheckUntouched() const
    {
        const QDir folder(folder_.path());
        QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{QStringLiteral("QtProject.conf"), QStringLiteral("seeded")}));
        QCOMPARE(QDir(Seeded()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QFile settings(folder_.filePath(QStringLiteral("QtProject.conf")));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QCOMPARE(settings.readAll(), settings_);
    }

private:
    QTemporaryDir folder_;
    QByteArray settings_;
};

// The home of the running test program, made by RunFormTests.
inline const OwnHome* TheHome = nullptr;

// The main window, made afresh by each test function, and a scratch folder
// for the keys it loads.
class FormTest : public QObject {
protected:
    void ShowForm()
    {
        form_ = std::make_unique<TForm1>();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }

    // A folder of its own inside the scratch folder.
    QString MakeFolder(const QString& name)
    {
        if (!QDir(dir_.path()).mkdir(name)) qFatal("cannot make %s in %s", qPrintable(name), qPrintable(dir_.path()));
        return dir_.filePath(name);
    }

    QString WriteKey(const QString& name, const std::string& bytes)
    {
        QString path = dir_.filePath(name);
        std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary) << bytes;
        return path;
    }

    // Presses Load and answers the dialogs that it opens.
    void Load(QList<Answer> answers)
    {
        ModalAnswers modals(std::move(answers));
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QVERIFY2(modals.AllUsed(), qPrintable("unanswered or unexpected dialogs: " + modals.Unexpected()));
        // The event that ran the Load is over before the user can do more.
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir_;
    std::unique_ptr<TForm1> form_;
};

// The main of a Qt Test file of the window: the test runs in a home of its
// own, under the application object the window needs.
template <class Test> int RunFormTests(int argc, char* argv[])
{
    const OwnHome home;
    TheHome = &home;
    TApplication application(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace keycheck_tests
