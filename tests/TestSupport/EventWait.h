#pragma once

#include <QObject>

#include <atomic>

class QEventLoop;

namespace TestSupport {

// Lets the events of the calling thread run until something wakes the wait: a callback, a
// signal or another thread. Nothing polls and nothing sleeps, so the wait ends as soon as there
// is something to see. Lives on the thread that waits.
class EventWait
{
public:
    // Ends the wait that runs, or the next one when none runs yet. Callable from any thread.
    void wake();
    // Wakes when `sender` emits `signal`.
    template <typename Sender, typename Signal>
    void wakeOn(const Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_context, [this] { wake(); });
    }
    // Runs events until woken, at most `timeoutMs`; whether it was woken. A wake stays until a
    // wait has seen it.
    bool wait(int timeoutMs);

private:
    QObject m_context;
    QEventLoop *m_loop = nullptr;
    std::atomic<bool> m_woken = false;
};

} // namespace TestSupport
