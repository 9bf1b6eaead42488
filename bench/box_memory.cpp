// Preloaded into keycheck (LD_PRELOAD) by scripts/bench-box-memory.sh: when
// the first message box shows, it appends to the file that
// KEYCHECK_BOX_MEMORY names the milliseconds since the application object
// was made and the process's resident memory (VmRSS, KiB), then again the
// resident memory once the box has stood open for a while, and quits.
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// How long the box stands open before the second reading: longer than any
// wait the program might take before giving memory back.
constexpr std::chrono::milliseconds BoxOpen{1500};

long ResidentKiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 6, "VmRSS:") != 0) continue;
        std::istringstream value(line.substr(6));
        long kib = 0;
        value >> kib;
        return kib;
    }
    return 0;
}

class BoxMemory final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!seen_ && event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr) {
            seen_ = true;
            const auto shown = std::chrono::steady_clock::now() - start_;
            const long atShow = ResidentKiB();
            QTimer::singleShot(BoxOpen, [shown, atShow] {
                if (const char* out = std::getenv("KEYCHECK_BOX_MEMORY")) {
                    std::ofstream(out, std::ios::app)
                        << std::chrono::duration_cast<std::chrono::milliseconds>(shown).count() << ' ' << atShow << ' '
                        << ResidentKiB() << '\n';
                }
                // Ends the box's event loop and the program's.
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    bool seen_ = false;
};

void InstallBoxMemory()
{
    QCoreApplication::instance()->installEventFilter(new BoxMemory);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallBoxMemory)
