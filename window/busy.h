// Long work on the user-interface thread: the wait cursor, and the user's
// input held back while it runs.
#pragma once

#include <exception>
#include <memory>

class QObject;

// While it lives, the wait cursor shows and the user's input waits. End()
// drops the input given meanwhile, so that clicks and keys pressed during
// a long Load neither start another nor change the views; it runs the
// event loop to do so, which is why it is called, and never a destructor,
// while no error unwinds.
class TBusy {
public:
    TBusy();
    ~TBusy();
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

    void End();

    // Whether a TBusy lives: a call queued before it started (a dropped
    // file's Load, say) may still run while End() drops the input.
    static bool Active() { return depth_ > 0; }

private:
    static inline int depth_ = 0;
    std::unique_ptr<QObject> drop_;
    bool ended_ = false;
};

// Runs work busy. An error from it leaves once the busy time has ended.
template <typename Work> void RunBusy(Work&& work)
{
    TBusy busy;
    std::exception_ptr failure;
    try {
        work();
    } catch (...) {
        failure = std::current_exception();
    }
    busy.End();
    if (failure) std::rethrow_exception(failure);
}
