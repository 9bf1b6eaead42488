// Preloaded into a Qt Widgets program (LD_PRELOAD) by
// scripts/bench-startup.sh: at the first paint of a top-level window it
// appends the process's memory to the file that KEYCHECK_FIRST_PAINT names
// and quits, so that a whole run measures start-up to the first paint.
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// The value of a "Name:   123 kB" line of a /proc file, in KiB; 0 if absent.
long Field(const std::string& file, const std::string& name)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, name.size() + 1, name + ":") != 0) continue;
        std::istringstream value(line.substr(name.size() + 1));
        long kib = 0;
        value >> kib;
        return kib;
    }
    return 0;
}

// "VmRSS Pss Private" in KiB, private being clean and dirty together.
void RecordMemory()
{
    const char* out = std::getenv("KEYCHECK_FIRST_PAINT");
    if (out == nullptr) return;
    const std::string rollup = "/proc/self/smaps_rollup";
    std::ofstream(out, std::ios::app) << Field("/proc/self/status", "VmRSS") << ' ' << Field(rollup, "Pss") << ' '
                                      << Field(rollup, "Private_Clean") + Field(rollup, "Private_Dirty") << '\n';
}

class FirstPaint final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!done_ && event->type() == QEvent::Paint) {
            if (const auto* widget = qobject_cast<QWidget*>(watched); widget != nullptr && widget->isWindow()) {
                done_ = true;
                // Once this paint and its flush to the display are over.
                QMetaObject::invokeMethod(
                    this,
                    [] {
                        RecordMemory();
                        QCoreApplication::quit();
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    bool done_ = false;
};

void InstallFirstPaint()
{
    QCoreApplication::instance()->installEventFilter(new FirstPaint);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstPaint)
