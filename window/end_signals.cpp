#include "window/end_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end is used by the signal handler, which may only make
// async-signal-safe calls.
int signalPipe[2] = {-1, -1};
constexpr int EndSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void OnEndSignal(int /*signal*/)
{
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TEndSignals::TEndSignals(QObject& owner)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &owner);
    QObject::connect(notifier_, &QSocketNotifier::activated, &owner, [] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        // exit() ends every running event loop, a modal dialog's too.
        QCoreApplication::exit(EXIT_SUCCESS);
    });
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : EndSignals) ::sigaction(signal, &action, nullptr);
}

TEndSignals::~TEndSignals()
{
    for (const int signal : EndSignals) std::signal(signal, SIG_DFL);
    // The notifier, which Qt deletes with the application, lets go of the
    // pipe before it is closed.
    if (notifier_ != nullptr) notifier_->setEnabled(false);
    for (int& end : signalPipe) {
        if (end >= 0) ::close(std::exchange(end, -1));
    }
}
