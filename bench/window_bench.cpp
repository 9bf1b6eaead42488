// The Load command in a real window on the offscreen platform: from the
// press of Load to the views filled, any box open and one paint done. The
// file dialog and the boxes are answered as soon as they are shown.
#include <benchmark/benchmark.h>

#include <QFileDialog>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include <unistd.h>

#include "window/Unit1.h"
#include "window/application.h"
#include "window/dialogs.h"
#include "analysis/errors.h"
#include "analysis/key_check.h"
#include "analysis/key_text.h"

namespace {

std::string WriteTemp(const std::string& bytes)
{
    char pattern[] = "/tmp/keycheck-benchXXXXXX";
    ::close(::mkstemp(pattern));
    std::ofstream(pattern, std::ios::binary) << bytes;
    return pattern;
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

void BM_LoadShortLines1MiB(benchmark::State& state)
{
    std::string bytes;
    while (bytes.size() + 8 <= keycheck::KeyTextCapacity) bytes += "123456\r\n";
    LoadFile(state, bytes);
}
BENCHMARK(BM_LoadShortLines1MiB)->Unit(benchmark::kMillisecond);

void BM_LoadOneLineOfDigits1MiB(benchmark::State& state)
{
    LoadFile(state, std::string(keycheck::KeyTextCapacity, '7'));
}
BENCHMARK(BM_LoadOneLineOfDigits1MiB)->Unit(benchmark::kMillisecond);

void BM_LoadOneLineOfWords1MiB(benchmark::State& state)
{
    std::string bytes;
    while (bytes.size() + 10 <= keycheck::KeyTextCapacity) bytes += "key slot ";
    LoadFile(state, bytes);
}
BENCHMARK(BM_LoadOneLineOfWords1MiB)->Unit(benchmark::kMillisecond);

void BM_LoadRandomBytes1MiB(benchmark::State& state)
{
    std::mt19937 random(287);
    // A little under the capacity: the lone CRs and LFs among the bytes grow
    // by one byte each when unified.
    std::string bytes(keycheck::KeyTextCapacity - keycheck::KeyTextCapacity / 32, '\0');
    for (char& c : bytes) c = static_cast<char>(1 + random() % 255); // no NUL, so all of it loads
    LoadFile(state, bytes);
}
BENCHMARK(BM_LoadRandomBytes1MiB)->Unit(benchmark::kMillisecond);

void BM_ErrorBoxForLineOf1MiB(benchmark::State& state)
{
    const keycheck::EConvertError error(std::string(keycheck::KeyTextCapacity, '7'));
    const Answerer answers{QString()};
    for (auto _ : state) Application->ShowException(error);
}
BENCHMARK(BM_ErrorBoxForLineOf1MiB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
