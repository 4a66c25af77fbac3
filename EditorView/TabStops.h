#pragma once

#include <QList>
#include <QTextCursor>

#include <optional>

class QTextDocument;

// The empty spots of an expanded abbreviation, which Tab visits in turn. They follow the text
// as it is edited inside the expansion; any change outside it, or clear(), ends them.
class TabStops
{
public:
    // The stretch [from, to) of `document` is the expansion; `stops` are positions within it.
    void start(QTextDocument *document, int from, int to, const QList<int> &stops);
    void clear();
    bool isActive() const { return !m_stops.isEmpty(); }

    // The first stop after `caret`, or, past the last one, the end of the expansion once (when
    // the caret is not there already); the stops end with that. Empty when there is none, and
    // when the caret is outside the expansion (which ends the stops too).
    std::optional<int> next(int caret);

    // Follows a change of the document (its contentsChange): a change not inside the expansion
    // ends the stops.
    void followChange(int position, int removed, int added);

private:
    QList<QTextCursor> m_stops;
    QTextCursor m_from;
    QTextCursor m_to;
};
