#include "TabStops.h"

#include <QTextDocument>

void TabStops::start(QTextDocument *document, int from, int to, const QList<int> &stops)
{
    clear();
    if (stops.isEmpty())
        return;
    m_from = QTextCursor(document);
    m_from.setPosition(from);
    // Typing right before the expansion moves its start along and is outside it; typing at its
    // very end is inside.
    m_to = QTextCursor(document);
    m_to.setPosition(to);
    for (const int stop : stops) {
        QTextCursor cursor(document);
        cursor.setPosition(stop);
        // A stop stays where its text begins, so that Tab never lands inside what was typed
        // at an earlier stop.
        cursor.setKeepPositionOnInsert(true);
        m_stops.append(cursor);
    }
}

void TabStops::clear()
{
    m_stops.clear();
}

std::optional<int> TabStops::next(int caret)
{
    if (!isActive())
        return std::nullopt;
    if (caret < m_from.position() || caret > m_to.position()) {
        // The caret was taken out of the expansion: Tab is Tab again.
        clear();
        return std::nullopt;
    }
    for (const QTextCursor &stop : std::as_const(m_stops)) {
        if (stop.position() > caret)
            return stop.position();
    }
    const int end = m_to.position();
    clear();
    if (end == caret)
        return std::nullopt;
    return end;
}

void TabStops::followChange(int position, int removed, int added)
{
    Q_UNUSED(removed);
    if (isActive() && (position < m_from.position() || position + added > m_to.position()))
        clear();
}
