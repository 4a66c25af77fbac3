/*
 * Blocks a thread in a nested event loop until the atomic flag is set or a deadline passes; wake()
 * sets the flag first and then queues the quit, so a wake that comes before the loop runs is not
 * lost.
 */
#include "EventWait.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

namespace TestSupport {

void EventWait::wake()
{
    m_woken = true;
    // Queued to the waiting thread, which owns the loop.
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            // A call left over from a wake already consumed finds the flag clear and must not end
            // a later wait.
            if (m_loop && m_woken)
                m_loop->quit();
        },
        Qt::QueuedConnection);
}

bool EventWait::wait(int timeoutMs)
{
    if (!m_woken.exchange(false)) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(timeoutMs);
        m_loop = &loop;
        loop.exec();
        m_loop = nullptr;
        if (!m_woken.exchange(false))
            return false;
    }
    return true;
}

} // namespace TestSupport
