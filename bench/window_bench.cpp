// The Load command in a real window, on the offscreen platform unless
// KEYCHECK_BENCH_PLATFORM names another: from the
// press of Load to the views filled, any box open and one paint done. The
// file dialog and the boxes are answered as soon as they are shown. Each
// Load has a yardstick: bare Qt showing the same texts and the same box in
// views of the same size, with one kept file dialog answered alike and no
// analysis, line store or platform layer of keycheck's own.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include <string>
#include <unistd.h>

#include "analysis/errors.h"
#include "analysis/key_check.h"
#include "analysis/key_text.h"
#include "analysis/line_store.h"
#include "analysis/render.h"
#include "window/Unit1.h"
#include "window/application.h"
#include "window/dialogs.h"
#include "window/error_box.h"

namespace {

// Every file the benchmarks write goes here, and goes with it.
QTemporaryDir* folder = nullptr;

std::string WriteTemp(const std::string& bytes)
{
    static int files = 0;
    const std::string name = folder->filePath(QString::number(++files)).toStdString();
    std::ofstream(name, std::ios::binary) << bytes;
    return name;
}

// Accepts each file dialog with name, and closes each box, as it opens.
class Answerer {
public:
    explicit Answerer(const QString& name)
    {
        QObject::connect(&timer_, &QTimer::timeout, [name] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || !modal->isVisible()) return;
            auto* dialog = qobject_cast<QDialog*>(modal);
            if (auto* files = qobject_cast<QFileDialog*>(modal); files != nullptr && !name.isEmpty()) {
                files->selectFile(name);
                QMetaObject::invokeMethod(files, &QDialog::accept);
            } else if (dialog != nullptr) {
                dialog->reject();
            }
        });
        timer_.start(0);
    }

private:
    QTimer timer_;
};

void LoadFile(benchmark::State& state, const std::string& bytes)
{
    const std::string name = WriteTemp(bytes);
    TForm1 form;
    form.show();
    const Answerer answers(QString::fromStdString(name));
    for (auto _ : state) {
        form.Button1->click();
        form.repaint();
    }
    std::remove(name.c_str());
}

// Collects output lines as the text a plain view is given at once.
class Joined final : public keycheck::LineSink {
public:
    void Add(std::string_view line) override
    {
        text.append(line);
        text.push_back('\n');
    }
    std::string text;
};

// What a Load of bytes shows, worked out once by keycheck's analysis: the
// lists for the three views and the box that ends it, if any.
struct Shown {
    QString memo1, memo2, memo3;
    QString box;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

QString Latin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

Shown WhatLoadShows(const std::string& bytes)
{
    keycheck::StringList key;
    key.SetText(bytes.substr(0, bytes.find('\0')));
    Shown shown;
    Joined values;
    try {
        const std::int32_t bad = keycheck::ReadKeyValues(key, values);
        if (bad == keycheck::NoBadLine) {
            Joined positions;
            Joined usage;
            keycheck::ReplaySlots(positions, usage);
            shown.memo1 = Latin1(positions.text);
            shown.memo3 = Latin1(usage.text);
        } else {
            shown.box = QString::fromStdString(keycheck::BadKeyMessage(bad));
        }
    } catch (const keycheck::EConvertError& error) {
        shown.box = Latin1(ErrorBoxText(error.what()));
        shown.icon = QMessageBox::Critical;
    }
    shown.memo2 = Latin1(values.text);
    return shown;
}

// Three plain views the size of the window's, in a plain window.
struct BareWindow {
    BareWindow()
    {
        window.resize(515, 435);
        for (auto [view, rect] :
             {std::pair{&memo2, QRect(1, 82, 263, 352)}, std::pair{&memo1, QRect(266, 82, 135, 352)},
              std::pair{&memo3, QRect(401, 82, 113, 352)}}) {
            view->setParent(&window);
            view->setGeometry(rect);
            view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        window.show();
    }
    QWidget window;
    QPlainTextEdit memo1, memo2, memo3;
};

// The yardstick of a Load: the file chosen in a kept dialog and read whole,
// its text shown with the breaks a view takes, the lists and the box shown.
void LoadFileYardstick(benchmark::State& state, const std::string& bytes)
{
    const std::string name = WriteTemp(bytes);
    const Shown shown = WhatLoadShows(bytes);
    BareWindow bare;
    // Built at the first Load, as the window builds its own.
    std::unique_ptr<QFileDialog> dialog;
    const Answerer answers(QString::fromStdString(name));
    std::size_t run = 0;
    std::size_t longest = 0;
    for (const char c : bytes)
        longest = std::max(longest, run = (c == ' ' || c == '\t' || c == '\n' || c == '\r') ? 0 : run + 1);
    // As the window does, since Qt's word wrapping is quadratic in a word's length.
    const bool wrapsAnywhere = longest > 256;
    bare.memo1.setWordWrapMode(wrapsAnywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (auto _ : state) {
        bare.memo1.clear();
        bare.memo2.clear();
        bare.memo3.clear();
        if (!dialog) {
            dialog = std::make_unique<QFileDialog>();
            dialog->setOption(QFileDialog::DontUseNativeDialog);
        }
        if (dialog->exec() != QDialog::Accepted) state.SkipWithError("the file dialog was not accepted");
        QFile file(dialog->selectedFiles().constFirst());
        if (!file.open(QIODevice::ReadOnly)) state.SkipWithError("the file did not open");
        QByteArray text = file.readAll();
        text.replace("\r\n", "\n").replace('\r', '\n');
        bare.memo1.setPlainText(QString::fromLatin1(text));
        bare.memo2.setPlainText(shown.memo2);
        if (!shown.memo1.isEmpty()) bare.memo1.setPlainText(shown.memo1);
        bare.memo3.setPlainText(shown.memo3);
        if (!shown.box.isEmpty()) {
            QMessageBox box(shown.icon, QStringLiteral("Window_bench"), ShownText(shown.box), QMessageBox::Ok);
            box.exec();
        }
        bare.window.repaint();
    }
    std::remove(name.c_str());
}

std::string AcceptedKey()
{
    std::string text;
    for (int i = 0; i < keycheck::KeyLineCount; ++i) text += std::to_string(i) + "\r\n";
    return text;
}

void BM_LoadCancelled(benchmark::State& state)
{
    TForm1 form;
    form.show();
    const Answerer answers{QString()};
    for (auto _ : state) {
        form.Button1->click();
        form.repaint();
    }
}
BENCHMARK(BM_LoadCancelled)->Unit(benchmark::kMillisecond);

void BM_LoadAcceptedKey(benchmark::State& state)
{
    LoadFile(state, AcceptedKey());
}
BENCHMARK(BM_LoadAcceptedKey)->Unit(benchmark::kMillisecond);

void BM_LoadAcceptedKeyYardstick(benchmark::State& state)
{
    LoadFileYardstick(state, AcceptedKey());
}
BENCHMARK(BM_LoadAcceptedKeyYardstick)->Unit(benchmark::kMillisecond);

std::string ShortLines()
{
    std::string bytes;
    while (bytes.size() + 8 <= keycheck::KeyTextCapacity) bytes += "123456\r\n";
    return bytes;
}

// The most lines a key text holds: one digit and CR LF each.
std::string ThreeByteLines()
{
    std::string bytes;
    while (bytes.size() + 3 <= keycheck::KeyTextCapacity) bytes += "7\r\n";
    return bytes;
}

std::string OneLineOfDigits()
{
    return std::string(keycheck::KeyTextCapacity, '7');
}

std::string OneLineOfWords()
{
    std::string bytes;
    while (bytes.size() + 10 <= keycheck::KeyTextCapacity) bytes += "key slot ";
    return bytes;
}

std::string RandomBytes()
{
    std::mt19937 random(287);
    // A little under the capacity: the lone CRs and LFs among the bytes grow
    // by one byte each when unified.
    std::string bytes(keycheck::KeyTextCapacity - keycheck::KeyTextCapacity / 32, '\0');
    for (char& c : bytes) c = static_cast<char>(1 + random() % 255); // no NUL, so all of it loads
    return bytes;
}

void BM_LoadShortLines1MiB(benchmark::State& state)
{
    LoadFile(state, ShortLines());
}
BENCHMARK(BM_LoadShortLines1MiB)->Unit(benchmark::kMillisecond);

void BM_LoadShortLines1MiBYardstick(benchmark::State& state)
{
    LoadFileYardstick(state, ShortLines());
}
BENCHMARK(BM_LoadShortLines1MiBYardstick)->Unit(benchmark::kMillisecond);

void BM_LoadThreeByteLines1MiB(benchmark::State& state)
{
    LoadFile(state, ThreeByteLines());
}
BENCHMARK(BM_LoadThreeByteLines1MiB)->Unit(benchmark::kMillisecond);

void BM_LoadThreeByteLines1MiBYardstick(benchmark::State& state)
{
    LoadFileYardstick(state, ThreeByteLines());
}
BENCHMARK(BM_LoadThreeByteLines1MiBYardstick)->Unit(benchmark::kMillisecond);

void BM_LoadOneLineOfDigits1MiB(benchmark::State& state)
{
    LoadFile(state, OneLineOfDigits());
}
BENCHMARK(BM_LoadOneLineOfDigits1MiB)->Unit(benchmark::kMillisecond);

void BM_LoadOneLineOfDigits1MiBYardstick(benchmark::State& state)
{
    LoadFileYardstick(state, OneLineOfDigits());
}
BENCHMARK(BM_LoadOneLineOfDigits1MiBYardstick)->Unit(benchmark::kMillisecond);

void BM_LoadOneLineOfWords1MiB(benchmark::State& state)
{
    LoadFile(state, OneLineOfWords());
}
BENCHMARK(BM_LoadOneLineOfWords1MiB)->Unit(benchmark::kMillisecond);

void BM_LoadOneLineOfWords1MiBYardstick(benchmark::State& state)
{
    LoadFileYardstick(state, OneLineOfWords());
}
BENCHMARK(BM_LoadOneLineOfWords1MiBYardstick)->Unit(benchmark::kMillisecond);

void BM_LoadRandomBytes1MiB(benchmark::State& state)
{
    LoadFile(state, RandomBytes());
}
BENCHMARK(BM_LoadRandomBytes1MiB)->Unit(benchmark::kMillisecond);

void BM_LoadRandomBytes1MiBYardstick(benchmark::State& state)
{
    LoadFileYardstick(state, RandomBytes());
}
BENCHMARK(BM_LoadRandomBytes1MiBYardstick)->Unit(benchmark::kMillisecond);

// Resident memory of this process, in MiB.
double ResidentMiB()
{
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// What nine Loads of a 1 MiB line leave resident once the window has been
// idle for a while after them, against what the program held before.
void BM_MemoryAfterNineLoads(benchmark::State& state)
{
    const std::string name = WriteTemp(OneLineOfDigits());
    TForm1 form;
    form.show();
    QCoreApplication::processEvents();
    const Answerer answers(QString::fromStdString(name));
    const double before = ResidentMiB();
    for (auto _ : state) {
        for (int load = 0; load < 9; ++load) {
            form.Button1->click();
            form.repaint();
            QCoreApplication::processEvents();
        }
    }
    QTest::qWait(1500);
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_after_MiB"] = ResidentMiB();
    std::remove(name.c_str());
}
BENCHMARK(BM_MemoryAfterNineLoads)->Iterations(1)->Unit(benchmark::kMillisecond);

// One line of 1 MiB of junk: any byte but NUL, CR and LF, so no number.
std::string LineOfJunk1MiB()
{
    std::mt19937 random(23);
    std::string bytes(keycheck::KeyTextCapacity, 'x');
    for (char& c : bytes) {
        const auto byte = static_cast<char>(1 + random() % 255);
        if (byte != '\r' && byte != '\n') c = byte;
    }
    bytes[0] = 'x';
    return bytes;
}

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Notes when the views last changed and when a box first painted, which it
// then closes: the Load's end, as the user sees it, and the box on the
// screen. The file dialog is answered with name.
class BoxClock final : public QObject {
public:
    BoxClock(TForm1& form, const QString& name)
    {
        for (TMemo* memo : {form.Memo1, form.Memo2, form.Memo3}) {
            connect(memo->document(), &QTextDocument::contentsChanged, this, [this] { viewsChanged = Seconds(); });
        }
        connect(&timer_, &QTimer::timeout, this, [name] {
            if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                files != nullptr && files->isVisible()) {
                files->selectFile(name);
                QMetaObject::invokeMethod(files, &QDialog::accept);
            }
        });
        timer_.start(0);
        QCoreApplication::instance()->installEventFilter(this);
    }
    double viewsChanged = 0;
    double boxPainted = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* box = widget == nullptr ? nullptr : qobject_cast<QMessageBox*>(widget->window());
        if (event->type() == QEvent::Paint && box != nullptr && boxPainted == 0) {
            boxPainted = Seconds();
            QMetaObject::invokeMethod(box, &QDialog::reject, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QTimer timer_;
};

// From the end of a Load of bytes that fail (its views filled) to its
// error box painted, and from the press of Load; medians over the runs.
void ErrorBoxAfterLoad(benchmark::State& state, const std::string& bytes)
{
    const std::string name = WriteTemp(bytes);
    TForm1 form;
    form.show();
    QCoreApplication::processEvents();
    std::vector<double> afterViews;
    std::vector<double> afterPress;
    for (auto _ : state) {
        const BoxClock clock(form, QString::fromStdString(name));
        const double pressed = Seconds();
        form.Button1->click();
        if (clock.boxPainted == 0) {
            state.SkipWithError("no box was painted");
            break;
        }
        afterViews.push_back(clock.boxPainted - std::max(clock.viewsChanged, pressed));
        afterPress.push_back(clock.boxPainted - pressed);
    }
    if (afterViews.empty()) return;
    std::sort(afterViews.begin(), afterViews.end());
    std::sort(afterPress.begin(), afterPress.end());
    state.counters["views_to_box_ms"] = afterViews[afterViews.size() / 2] * 1000;
    state.counters["press_to_box_ms"] = afterPress[afterPress.size() / 2] * 1000;
    std::remove(name.c_str());
}

void BM_ErrorBoxAfterLoadOfJunk1MiB(benchmark::State& state)
{
    ErrorBoxAfterLoad(state, LineOfJunk1MiB());
}
BENCHMARK(BM_ErrorBoxAfterLoadOfJunk1MiB)->Iterations(5)->Unit(benchmark::kMillisecond);

// The same for a key whose first line is a short piece of junk.
void BM_ErrorBoxAfterLoadOfJunk1MiBYardstick(benchmark::State& state)
{
    ErrorBoxAfterLoad(state, "x!#junk\r\n");
}
BENCHMARK(BM_ErrorBoxAfterLoadOfJunk1MiBYardstick)->Iterations(5)->Unit(benchmark::kMillisecond);

// Resident memory while the error box of the ninth of nine Loads of a
// 1 MiB line stays open, a second and a half after it was shown.
void BM_MemoryWhileBoxOpen(benchmark::State& state)
{
    const std::string name = WriteTemp(OneLineOfDigits());
    TForm1 form;
    form.show();
    QCoreApplication::processEvents();
    const double before = ResidentMiB();
    double whileOpen = 0;
    int boxes = 0;
    QTimer answerer;
    QPointer<QDialog> held;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (modal == nullptr || !modal->isVisible() || modal == held) return;
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            files->selectFile(QString::fromStdString(name));
            QMetaObject::invokeMethod(files, &QDialog::accept);
        } else if (++boxes < 9) {
            modal->reject();
        } else {
            held = modal;
            QTimer::singleShot(1500, modal, [&whileOpen, modal] {
                whileOpen = ResidentMiB();
                modal->reject();
            });
        }
    });
    answerer.start(0);
    for (auto _ : state) {
        for (int load = 0; load < 9; ++load) {
            form.Button1->click();
            QCoreApplication::processEvents();
        }
    }
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_box_open_MiB"] = whileOpen;
    std::remove(name.c_str());
}
BENCHMARK(BM_MemoryWhileBoxOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

const std::string LineOf1MiB(keycheck::KeyTextCapacity, '7');

void BM_ErrorBoxForLineOf1MiB(benchmark::State& state)
{
    const keycheck::EConvertError error(LineOf1MiB);
    const Answerer answers{QString()};
    for (auto _ : state) Application->ShowException(error);
}
BENCHMARK(BM_ErrorBoxForLineOf1MiB)->Unit(benchmark::kMillisecond);

// A plain box with the same shortened text and icon.
void BM_ErrorBoxForLineOf1MiBYardstick(benchmark::State& state)
{
    const QString text = ShownText(Latin1(ErrorBoxText(keycheck::EConvertError(LineOf1MiB).what())));
    const Answerer answers{QString()};
    for (auto _ : state) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Window_bench"), text, QMessageBox::Ok);
        box.exec();
    }
}
BENCHMARK(BM_ErrorBoxForLineOf1MiBYardstick)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[])
{
    // Offscreen unless the caller names a platform: scripts/bench.sh runs the
    // shapes whose cost is in drawing glyphs on an X server of its own too.
    if (qEnvironmentVariableIsEmpty("KEYCHECK_BENCH_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        qputenv("QT_QPA_PLATFORM", qgetenv("KEYCHECK_BENCH_PLATFORM"));
    }
    TApplication application(argc, argv);
    QTemporaryDir files;
    folder = &files;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
