// The end signals: SIGTERM, SIGINT and SIGHUP end the message loop, modal
// dialogs included, so that the program shuts down as when its window
// closes.
#pragma once

class QObject;
class QSocketNotifier;

// While it lives, the end signals end the message loop. One at a time; its
// owner, the application object, outlives it.
class TEndSignals {
public:
    explicit TEndSignals(QObject& owner);
    ~TEndSignals();
    TEndSignals(const TEndSignals&) = delete;
    TEndSignals& operator=(const TEndSignals&) = delete;

private:
    // Owned by owner, which deletes it.
    QSocketNotifier* notifier_ = nullptr;
};
