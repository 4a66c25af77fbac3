/*
 * Searches and replaces in one text view. For each operation a short-lived Search is built from
 * the field and the two check boxes; it yields match positions, which the bar turns into
 * selections, typed edits, a count or a list of ranges. Commands such as findNext() and
 * replaceAll() act at once, while changes of text or selection in the view only start a timer that
 * ends in updateMatchCount(). That method stores the numbers the label is built from and emits
 * searchChanged(). FlowRow, a wrapping layout, holds the controls of the find row.
 */
#include "FindBar.h"

#include "DesignSystem/Mass.h"
#include "DesignSystem/Sprache.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct Match
{
    // Positions and lengths count UTF-16 units of the whole text, as QString does, even when a
    // search began further on.
    qsizetype start = 0;
    qsizetype length = 0;
    QRegularExpressionMatch captures; // only for regular expressions
};

// The search as currently set in the bar: a literal text or a regular expression, with or
// without regard to case. Empty matches never count.
class Search
{
public:
    Search(const QString &needle, bool caseSensitive, bool regex)
        : m_needle(needle), m_cs(caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive), m_isRegex(regex)
    {
        // m_regex is compiled only in this mode and stays default-constructed for a literal
        // search. MultilineOption lets ^ and $ match at every line of the text, not just at its
        // two ends.
        if (m_isRegex) {
            QRegularExpression::PatternOptions options = QRegularExpression::MultilineOption;
            if (!caseSensitive)
                options |= QRegularExpression::CaseInsensitiveOption;
            m_regex = QRegularExpression(needle, options);
        }
    }

    bool isEmpty() const { return m_needle.isEmpty(); }
    // A literal text cannot be malformed, so only an expression can make the search invalid.
    bool isValid() const { return !m_isRegex || m_regex.isValid(); }
    // The searching methods check this first. The literal loops depend on it: an empty needle
    // would be found at the same place again and again, and they would not end.
    bool usable() const { return !isEmpty() && isValid(); }

    // The first match that starts at or after `from`.
    std::optional<Match> first(const QString &text, qsizetype from) const
    {
        // A `from` equal to the size is allowed and simply finds nothing; this happens when the
        // selection ends at the end of the text.
        if (!usable() || from > text.size())
            return std::nullopt;
        if (!m_isRegex) {
            const qsizetype at = text.indexOf(m_needle, from, m_cs);
            if (at < 0)
                return std::nullopt;
            return Match{at, m_needle.size(), {}};
        }
        // The offset is passed instead of cutting the text, so that lookbehind and ^ still see
        // what stands before `from`.
        auto it = m_regex.globalMatch(text, from);
        // Empty matches are stepped over, not taken as the end of the search: `x*` on "axx" first
        // matches nothing at 0, then "xx" at 1, which is returned.
        while (it.hasNext()) {
            QRegularExpressionMatch m = it.next();
            if (m.capturedLength() > 0)
                return Match{m.capturedStart(), m.capturedLength(), m};
        }
        return std::nullopt;
    }

    // The last match that starts before `before`.
    std::optional<Match> last(const QString &text, qsizetype before) const
    {
        // This also keeps `before - 1` from going negative: lastIndexOf() reads a negative
        // position as counted from the end and would find a match behind the selection.
        if (!usable() || before <= 0)
            return std::nullopt;
        if (!m_isRegex) {
            const qsizetype at = text.lastIndexOf(m_needle, before - 1, m_cs);
            if (at < 0)
                return std::nullopt;
            return Match{at, m_needle.size(), {}};
        }
        // Expressions are only matched forwards, so this walks from the start of the text and
        // remembers the latest match that qualifies. The work grows with the distance of `before`
        // from the start.
        std::optional<Match> found;
        auto it = m_regex.globalMatch(text);
        while (it.hasNext()) {
            QRegularExpressionMatch m = it.next();
            // Matches come in ascending order, so no later one can start before `before` either.
            if (m.capturedStart() >= before)
                break;
            if (m.capturedLength() > 0)
                found = Match{m.capturedStart(), m.capturedLength(), m};
        }
        return found;
    }

    // All matches, in order.
    QList<Match> all(const QString &text) const
    {
        QList<Match> matches;
        if (!usable())
            return matches;
        if (!m_isRegex) {
            // The search resumes behind each match, so matches do not overlap: "aa" in "aaaa" is
            // found at 0 and 2, not at 1. forEach() steps in the same way, which keeps the count
            // and the number replaced in agreement.
            for (qsizetype at = text.indexOf(m_needle, 0, m_cs); at >= 0;
                 at = text.indexOf(m_needle, at + m_needle.size(), m_cs))
                matches.append(Match{at, m_needle.size(), {}});
            return matches;
        }
        auto it = m_regex.globalMatch(text);
        while (it.hasNext()) {
            QRegularExpressionMatch m = it.next();
            if (m.capturedLength() > 0)
                matches.append(Match{m.capturedStart(), m.capturedLength(), m});
        }
        return matches;
    }

    // How many matches there are, and which of them (counting from 1) is exactly `selection`
    // (0: none is).
    struct Tally
    {
        int count = 0;
        int current = 0;
    };
    Tally tally(QStringView text, TextRange selection) const
    {
        Tally result;
        // Walks the whole text without storing matches. With matches of length 3 at 0, 5 and 9 and
        // the selection {5, 3}, the result is count 3 and current 2. An empty selection equals no
        // match, since matches are never empty, and leaves current at 0.
        forEach(text, 0, [&](qsizetype start, qsizetype length) {
            ++result.count;
            if (start == selection.location && length == selection.length)
                result.current = result.count;
            return true;
        });
        return result;
    }

    // Calls `visit` with each match that starts at or after `from` in `text`, in order, until
    // it answers false.
    template <typename Visit>
    void forEach(QStringView text, qsizetype from, Visit visit) const
    {
        if (!usable())
            return;
        if (!m_isRegex) {
            for (qsizetype at = text.indexOf(m_needle, from, m_cs); at >= 0;
                 at = text.indexOf(m_needle, at + m_needle.size(), m_cs)) {
                if (!visit(at, m_needle.size()))
                    return;
            }
            return;
        }
        auto it = m_regex.globalMatch(text, from);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // The length is tested first, so `visit` is not called for an empty match and cannot
            // end the walk on one.
            if (m.capturedLength() > 0 && !visit(m.capturedStart(), m.capturedLength()))
                return;
        }
    }

    // The match that covers exactly [start, start + length), if that range is one.
    std::optional<Match> exactly(const QString &text, qsizetype start, qsizetype length) const
    {
        // The upper bound guards against a range that reaches past the text; an empty range is
        // refused because empty matches do not count.
        if (!usable() || length <= 0 || start + length > text.size())
            return std::nullopt;
        if (!m_isRegex) {
            if (length == m_needle.size() && QStringView(text).mid(start, length).compare(m_needle, m_cs) == 0)
                return Match{start, length, {}};
            return std::nullopt;
        }
        // Matching runs on the whole text, anchored at `start`, so lookaround sees the real
        // surroundings. The expression picks its own length: `a+` at the start of "aaa" takes 3
        // characters, so a selection of the first 2 is not a match.
        QRegularExpressionMatch m =
            m_regex.match(text, start, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (m.hasMatch() && m.capturedStart() == start && m.capturedLength() == length)
            return Match{start, length, m};
        return std::nullopt;
    }

    // The replacement for one match. For regular expressions, \0 to \9 and $0 to $9 stand
    // for the captured groups, \n and \t for a line break and a tab, \\ and $$ for \ and $.
    QString replacement(const QString &pattern, const Match &match) const
    {
        // In a literal search the replacement is inserted as typed: a backslash followed by n
        // stays two characters.
        if (!m_isRegex)
            return pattern;
        QString result;
        result.reserve(pattern.size());
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const QChar c = pattern[i];
            // A sign at the very end of the pattern has nothing to escape and is copied as it is;
            // the bound also keeps pattern[i + 1] below in range.
            const bool escape = (c == u'\\' || c == u'$') && i + 1 < pattern.size();
            if (!escape) {
                result.append(c);
                continue;
            }
            const QChar next = pattern[i + 1];
            // isDigit() accepts digits of other scripts too, for which subtracting '0' would give
            // no group number, hence the limit to ASCII. Exactly one digit is read: $12 means
            // group 1 followed by the character 2. A group that does not exist or took no part
            // yields an empty text.
            if (next.isDigit() && next.unicode() < 128) {
                result.append(match.captures.captured(next.unicode() - u'0'));
                ++i;
            } else if (next == c) {
                // The doubled sign is consumed as a pair, so the character after it is plain
                // again: `$$1` gives "$1", not a group.
                result.append(c);
                ++i;
            } else if (c == u'\\' && next == u'n') {
                result.append(u'\n');
                ++i;
            } else if (c == u'\\' && next == u't') {
                result.append(u'\t');
                ++i;
            } else {
                // An unknown escape keeps its sign, and i is not moved past the next character,
                // which the loop then handles by itself: `\d` comes out as `\d`.
                result.append(c);
            }
        }
        return result;
    }

private:
    QString m_needle;
    Qt::CaseSensitivity m_cs;
    bool m_isRegex;
    QRegularExpression m_regex;
};

// Drops the captures, since select() is declared in the header with TextRange and Match exists
// only in this file.
std::optional<TextRange> rangeOf(const std::optional<Match> &match)
{
    if (!match)
        return std::nullopt;
    return TextRange{match->start, match->length};
}

// A row of widgets that wraps onto further lines where the width does not hold them all, so
// that no widget is ever squeezed below its size hint (and no label cut). Widgets that expand
// horizontally share the width left over in their line.
class FlowRow : public QLayout
{
public:
    explicit FlowRow(int spacing)
    {
        setSpacing(spacing);
        setContentsMargins(0, 0, 0, 0);
    }
    ~FlowRow() override
    {
        // A layout owns its items and must delete them. takeAt() answers null once the list is
        // empty, which ends the loop.
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // value() gives null for an index out of range, which is how code that walks a QLayout
    // recognises the end.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of the same arrangement that setGeometry() applies, so the height promised and the
    // height used agree. The rectangle's own height is not read.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override
    {
        // Everything on one line.
        int width = 0, height = 0;
        for (const QLayoutItem *item : visibleItems()) {
            // The gap is added only once something stands before the item, so n items of some
            // width get n - 1 gaps.
            width += item->sizeHint().width() + (width > 0 ? spacing() : 0);
            height = qMax(height, item->sizeHint().height());
        }
        return {width, height};
    }
    QSize minimumSize() const override
    {
        // One widget a line at the narrowest.
        int width = 0;
        // The widest single item sets the width; the height is then what the lines need at exactly
        // that width.
        for (const QLayoutItem *item : visibleItems())
            width = qMax(width, breadth(item));
        return {width, arrange(QRect(0, 0, width, 0), false)};
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    QList<QLayoutItem *> visibleItems() const
    {
        QList<QLayoutItem *> items;
        for (QLayoutItem *item : m_items) {
            // An item whose widget is hidden reports itself empty. Skipping it means that a hidden
            // notice leaves no gap and takes no line.
            if (!item->isEmpty())
                items.append(item);
        }
        return items;
    }

    // The width an item claims in its line: its size hint, or for one that expands its minimum
    // (it takes what is left of the line).
    static int breadth(const QLayoutItem *item)
    {
        return item->expandingDirections() & Qt::Horizontal ? item->minimumSize().width() : item->sizeHint().width();
    }

    // Lays the items out in `rect` (when `apply`), returning the height they take.
    int arrange(const QRect &rect, bool apply) const
    {
        const QList<QLayoutItem *> items = visibleItems();
        const int gap = spacing();
        int y = rect.y();
        for (qsizetype first = 0; first < items.size();) {
            // The items of this line: as many as fit, at least one, expanding ones at their
            // minimum width.
            int used = breadth(items[first]);
            // The first item is taken without a test, so a line is never empty and the outer loop
            // advances even when the item is wider than the rectangle. With width 100, gap 5 and
            // breadths 40, 30 and 30, two items use 75; the third would make 110 and starts the
            // next line.
            qsizetype end = first + 1;
            while (end < items.size() && used + gap + breadth(items[end]) <= rect.width())
                used += gap + breadth(items[end++]);
            int height = 0, expanding = 0;
            for (qsizetype i = first; i < end; ++i) {
                height = qMax(height, items[i]->sizeHint().height());
                if (items[i]->expandingDirections() & Qt::Horizontal)
                    ++expanding;
            }
            if (apply) {
                int spare = qMax(0, rect.width() - used);
                int x = rect.x();
                for (qsizetype i = first; i < end; ++i) {
                    QSize size(breadth(items[i]), items[i]->sizeHint().height());
                    if (expanding > 0 && (items[i]->expandingDirections() & Qt::Horizontal)) {
                        // Dividing by the number of expanding items still to come hands out the
                        // rounding rest as well: 10 spare pixels among three items become 3, 3 and
                        // 4.
                        const int share = spare / expanding--;
                        size.rwidth() += share;
                        spare -= share;
                    }
                    // Cuts an item that would run over the right edge, which happens when even one
                    // item is too wide. right() is the last pixel inside, hence the + 1.
                    size.setWidth(qMin(size.width(), qMax(0, rect.right() + 1 - x)));
                    // Items lower than their line are centred in it vertically.
                    items[i]->setGeometry(QRect(QPoint(x, y + (height - size.height()) / 2), size));
                    x += size.width() + gap;
                }
            }
            y += height + gap;
            first = end;
        }
        // The loop adds a gap after the last line too, which is taken off here: two lines of 20
        // with gap 5 reach 50 and give 45. Without items the difference would be negative, so 0 is
        // the floor.
        return qMax(0, y - gap - rect.y());
    }

    QList<QLayoutItem *> m_items;
};

} // namespace

FindBar::FindBar(IndentingTextView *textView, QWidget *parent) : QWidget(parent), m_textView(textView)
{
    m_findField = new QLineEdit(this);
    m_findField->setClearButtonEnabled(true);
    m_previousButton = new QToolButton(this);
    m_previousButton->setArrowType(Qt::LeftArrow);
    m_nextButton = new QToolButton(this);
    m_nextButton->setArrowType(Qt::RightArrow);
    m_useSelectionButton = new QPushButton(this);
    m_caseBox = new QCheckBox(this);
    m_regexBox = new QCheckBox(this);
    m_countLabel = new QLabel(this);
    // Room for a four-digit count is reserved, so that the controls after the label do not shift
    // with each change of a shorter text.
    m_countLabel->setMinimumWidth(m_countLabel->fontMetrics().horizontalAdvance(u"0000 Treffer"_s));
    m_noticeLabel = new QLabel(this);
    m_noticeLabel->setForegroundRole(QPalette::PlaceholderText);
    m_noticeLabel->hide();
    m_closeButton = new QToolButton(this);
    m_closeButton->setText(u"×"_s);
    m_closeButton->setAutoRaise(true);

    m_replaceRow = new QWidget(this);
    m_replaceField = new QLineEdit(m_replaceRow);
    m_replaceButton = new QPushButton(m_replaceRow);
    m_replaceAllButton = new QPushButton(m_replaceRow);

    // The find field keeps room for a search of some length; the options move to a line of their
    // own where the pane is too narrow for all of them beside it.
    m_findField->setMinimumWidth(m_findField->fontMetrics().averageCharWidth() * 20);
    // The expanding policy makes FlowRow reckon with the minimum width set above when it breaks
    // lines, and then give the field what is left of its line.
    m_findField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *controls = new FlowRow(int(Mass::knapp));
    controls->addWidget(m_findField);
    controls->addWidget(m_previousButton);
    controls->addWidget(m_nextButton);
    controls->addWidget(m_countLabel);
    controls->addWidget(m_caseBox);
    controls->addWidget(m_regexBox);
    controls->addWidget(m_useSelectionButton);
    // Last: where the notice does not fit, it takes a line of its own and moves nothing else.
    controls->addWidget(m_noticeLabel);
    auto *findRow = new QHBoxLayout;
    findRow->setContentsMargins(0, 0, 0, 0);
    findRow->addLayout(controls, 1);
    findRow->addWidget(m_closeButton, 0, Qt::AlignTop);

    auto *replaceRow = new QHBoxLayout(m_replaceRow);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    replaceRow->addWidget(m_replaceField, 1);
    replaceRow->addWidget(m_replaceButton);
    replaceRow->addWidget(m_replaceAllButton);

    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(int(Mass::knapp), int(Mass::eng), int(Mass::knapp), int(Mass::eng));
    rows->setSpacing(int(Mass::eng));
    rows->addLayout(findRow);
    rows->addWidget(m_replaceRow);
    m_replaceRow->hide();

    m_countTimer = new QTimer(this);
    // Single shot, and started anew by each change, so a count runs only after 150 ms without
    // another one.
    m_countTimer->setSingleShot(true);
    m_countTimer->setInterval(150);
    connect(m_countTimer, &QTimer::timeout, this, &FindBar::updateMatchCount);

    // textEdited comes from typing only, not from setText(), so setSearchText() does not move the
    // selection in the view.
    connect(m_findField, &QLineEdit::textEdited, this, [this] {
        // Incremental search: the match at or after the start of the selection.
        if (m_textView && !searchText().isEmpty()) {
            const Search search(searchText(), isCaseSensitive(), isRegularExpression());
            const QString &text = m_textView->text();
            // Starting at the selection's start, not its end, lets the current match grow while
            // typing: with "fo" selected at 10, adding another "o" finds "foo" at 10 again instead
            // of jumping on.
            std::optional<Match> m = search.first(text, m_textView->selectedRange().location);
            Notice notice = Notice::None;
            if (!m) {
                m = search.first(text, 0);
                notice = m ? Notice::WrappedToStart : Notice::None;
            }
            // Without a match anywhere the selection stays where it is, and there is no beep,
            // unlike in findNext().
            if (m)
                m_textView->setSelectedRange({m->start, m->length});
            setNotice(notice);
        } else {
            setNotice(Notice::None);
        }
        updateMatchCount();
    });
    // Return: next match; Shift+Return: previous match.
    m_findField->installEventFilter(this);
    connect(m_replaceField, &QLineEdit::returnPressed, this, &FindBar::replaceCurrent);
    connect(m_nextButton, &QToolButton::clicked, this, &FindBar::findNext);
    connect(m_previousButton, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(m_useSelectionButton, &QPushButton::clicked, this, &FindBar::useSelection);
    connect(m_replaceButton, &QPushButton::clicked, this, &FindBar::replaceCurrent);
    connect(m_replaceAllButton, &QPushButton::clicked, this, &FindBar::replaceAll);
    connect(m_closeButton, &QToolButton::clicked, this, &FindBar::closeBar);
    for (QCheckBox *option : {m_caseBox, m_regexBox}) {
        // toggled also fires when setCaseSensitive() or setRegularExpression() changes a box, so
        // those setters need no count of their own.
        connect(option, &QCheckBox::toggled, this, [this] {
            setNotice(Notice::None);
            updateMatchCount();
        });
    }

    if (m_textView) {
        // Escape in the text view closes the bar too.
        m_textView->installEventFilter(this);
        connect(m_textView, &IndentingTextView::findActionRequested, this, &FindBar::performAction);
        connect(m_textView, &QPlainTextEdit::textChanged, this, &FindBar::scheduleMatchCount);
        // The number of the match that is selected follows the selection.
        connect(m_textView, &QPlainTextEdit::selectionChanged, this, &FindBar::scheduleMatchCount);
    }
    connect(&Sprache::sitzung(), &Sprache::geaendert, this, &FindBar::relabel);
    // Must come after all widgets are made, since it writes to them; it gives them their first
    // texts.
    relabel();
}

FindBar::~FindBar() = default;

void FindBar::relabel()
{
    m_findField->setPlaceholderText(t(u"Suchen"_s));
    m_replaceField->setPlaceholderText(t(u"Ersetzen"_s));
    m_previousButton->setToolTip(t(u"Rückwärts suchen"_s));
    m_nextButton->setToolTip(t(u"Weitersuchen"_s));
    m_useSelectionButton->setText(t(u"Auswahl suchen"_s));
    m_caseBox->setText(t(u"Groß-/Kleinschreibung"_s));
    m_regexBox->setText(t(u"Regulärer Ausdruck"_s));
    m_replaceButton->setText(t(u"Ersetzen"_s));
    m_replaceAllButton->setText(t(u"Alle ersetzen"_s));
    m_closeButton->setToolTip(t(u"Schließen"_s));
    // Count and notice are composed again from the stored numbers and the stored notice kind, so a
    // change of language needs no new search.
    m_countLabel->setText(matchCountText());
    showNotice();
}

void FindBar::performAction(FindAction action)
{
    switch (action) {
    case FindAction::ShowFindInterface:
        showBar(false);
        break;
    case FindAction::ShowReplaceInterface:
        showBar(true);
        break;
    case FindAction::NextMatch:
        findNext();
        break;
    case FindAction::PreviousMatch:
        findPrevious();
        break;
    case FindAction::SetSearchString:
        useSelection();
        break;
    }
}

void FindBar::showBar(bool withReplace)
{
    // The row is set on each call, so asking for the find bar alone hides a replace row that was
    // open.
    m_replaceRow->setVisible(withReplace);
    setNotice(Notice::None);
    show();
    m_findField->setFocus(Qt::ShortcutFocusReason);
    m_findField->selectAll();
    // Changes in the view are not counted while the bar is hidden, so the stored count may be out
    // of date by now.
    updateMatchCount();
}

void FindBar::closeBar()
{
    // The search text and options stay, so findNext() and findPrevious() go on working with the
    // bar closed.
    hide();
    if (m_textView)
        m_textView->focusInWindow();
}

bool FindBar::isReplaceVisible() const
{
    // isHidden() asks whether the widget itself was hidden, so the answer does not depend on
    // whether the window around it is on screen.
    return !isHidden() && !m_replaceRow->isHidden();
}

QString FindBar::searchText() const
{
    return m_findField->text();
}

void FindBar::setSearchText(const QString &text)
{
    m_findField->setText(text);
    // Needed here because setText() does not emit textEdited, the signal whose handler counts
    // after typing.
    updateMatchCount();
}

QString FindBar::replacementText() const
{
    return m_replaceField->text();
}

void FindBar::setReplacementText(const QString &text)
{
    m_replaceField->setText(text);
}

bool FindBar::isCaseSensitive() const
{
    return m_caseBox->isChecked();
}

void FindBar::setCaseSensitive(bool on)
{
    m_caseBox->setChecked(on);
}

bool FindBar::isRegularExpression() const
{
    return m_regexBox->isChecked();
}

void FindBar::setRegularExpression(bool on)
{
    m_regexBox->setChecked(on);
}

bool FindBar::findNext()
{
    if (!m_textView)
        return false;
    // With nothing to search for, the bar opens for input instead of beeping, and a replace row
    // already shown is kept.
    if (searchText().isEmpty()) {
        showBar(isReplaceVisible());
        return false;
    }
    const Search search(searchText(), isCaseSensitive(), isRegularExpression());
    const QString &text = m_textView->text();
    const TextRange selection = m_textView->selectedRange();
    // Searching from the end of the selection steps past the match now selected. With matches of
    // length 3 at 2 and 8 and the second selected, the search from 11 finds none, and the one from
    // 0 finds 2 with the wrap notice. A single match is thus found again, also as wrapped.
    std::optional<Match> m = search.first(text, selection.end());
    const bool wrapped = !m;
    if (!m)
        m = search.first(text, 0);
    return select(rangeOf(m), wrapped ? Notice::WrappedToStart : Notice::None);
}

bool FindBar::findPrevious()
{
    if (!m_textView)
        return false;
    if (searchText().isEmpty()) {
        showBar(isReplaceVisible());
        return false;
    }
    const Search search(searchText(), isCaseSensitive(), isRegularExpression());
    const QString &text = m_textView->text();
    std::optional<Match> m = search.last(text, m_textView->selectedRange().location);
    const bool wrapped = !m;
    if (!m)
        m = search.last(text, text.size() + 1);
    return select(rangeOf(m), wrapped ? Notice::WrappedToEnd : Notice::None);
}

bool FindBar::select(const std::optional<TextRange> &match, Notice notice)
{
    // `notice` is ignored here: callers pass a wrap notice whenever their first search failed,
    // even if the second failed too. An invalid expression also ends here, as it yields no match.
    if (!match) {
        setNotice(Notice::None);
        updateMatchCount();
        QApplication::beep();
        return false;
    }
    // m_textView is used unchecked, so callers must have tested it.
    m_textView->setSelectedRange(*match);
    setNotice(notice);
    updateMatchCount();
    return true;
}

void FindBar::useSelection()
{
    if (!m_textView)
        return;
    const TextRange selection = m_textView->selectedRange();
    if (selection.length == 0) {
        QApplication::beep();
        return;
    }
    setSearchText(m_textView->text().mid(selection.location, selection.length));
}

bool FindBar::replaceCurrent()
{
    if (!m_textView || m_textView->isReadOnly())
        return false;
    const Search search(searchText(), isCaseSensitive(), isRegularExpression());
    const TextRange selection = m_textView->selectedRange();
    // Only a selection that is exactly a match is replaced. Otherwise the call just moves to the
    // next match, and a second call can replace that one.
    const std::optional<Match> m = search.exactly(m_textView->text(), selection.location, selection.length);
    bool replaced = false;
    if (m)
        replaced = m_textView->insertTypedText(search.replacement(replacementText(), *m), selection);
    // Runs whether or not something was replaced; the return value tells only about the
    // replacement, not about this search.
    findNext();
    return replaced;
}

int FindBar::replaceAll()
{
    if (!m_textView || m_textView->isReadOnly())
        return 0;
    const Search search(searchText(), isCaseSensitive(), isRegularExpression());
    // All matches, with their captures, are gathered before the first edit, so every range below
    // refers to the unchanged text.
    const QList<Match> matches = search.all(m_textView->text());
    if (matches.isEmpty()) {
        setNotice(Notice::None);
        QApplication::beep();
        return 0;
    }
    // One edit for the matches of each line, not one for each match: every edit lays its line
    // out anew (and every edit again on undo), which in a line of many rows, a minified page,
    // costs as much as the whole line each time.
    const QStringView text = m_textView->text();
    const QString pattern = replacementText();
    QList<std::pair<TextRange, QString>> edits;
    qsizetype caret = -1; // after the first replacement, as after typing it
    for (qsizetype i = 0; i < matches.size();) {
        const qsizetype from = matches[i].start;
        qsizetype at = from;
        QString replaced;
        for (; i < matches.size(); ++i) {
            const Match &m = matches[i];
            // The text between two matches is carried into the joined edit unchanged, and a line
            // break in it closes the edit. Replacing "a" by "b" in "a-a\na" gives {0, 3} as "b-b"
            // and {4, 1} as "b". The first match of a group always joins, so the outer loop moves
            // on.
            const QStringView between = text.mid(at, m.start - at);
            if (at > from && between.contains(u'\n'))
                break;
            replaced += between;
            replaced += search.replacement(pattern, m);
            if (caret < 0)
                caret = from + replaced.size();
            at = m.start + m.length;
        }
        edits.append({TextRange{from, at - from}, replaced});
    }
    // When the view does not take the edits, selection, notice and count stay as they were.
    if (!m_textView->insertTypedTexts(edits))
        return 0;
    m_textView->setSelectedRange({caret, 0});
    m_replacedCount = int(matches.size());
    setNotice(Notice::Replaced);
    updateMatchCount();
    return m_replacedCount;
}

int FindBar::matchCount() const
{
    const Search search(searchText(), isCaseSensitive(), isRegularExpression());
    if (!search.isValid())
        return -1;
    // Counts afresh instead of returning m_matchCount, which may lag behind the text. The empty
    // range passed as selection equals no match.
    return m_textView ? search.tally(m_textView->text(), {}).count : 0;
}

QList<TextRange> FindBar::matchesIn(TextRange window, qsizetype limit) const
{
    QList<TextRange> found;
    if (!m_textView || isHidden() || limit <= 0)
        return found;
    const Search search(searchText(), isCaseSensitive(), isRegularExpression());
    const QString &text = m_textView->text();
    // A match may start in the window and end after it: a stretch beyond its end is searched
    // too, so that the end of a match seen on screen is found.
    constexpr qsizetype reach = 4096;
    const qsizetype from = std::clamp<qsizetype>(window.location, 0, text.size());
    // For the window {1000, 200} in a long text the search covers 1000 to 5296, and matches
    // starting from 1000 to 1199 are returned. One that runs beyond 5296 is not seen whole.
    const qsizetype end = std::min(text.size(), window.end() + reach);
    // The text is cut only at its end, so positions need no correction and an expression can look
    // back before the window.
    search.forEach(QStringView(text).left(end), from, [&](qsizetype start, qsizetype length) {
        if (start >= window.end())
            return false;
        found.append(TextRange{start, length});
        // Tested after appending: the walk stops with the match that fills the limit. The limit is
        // at least 1 here.
        return found.size() < limit;
    });
    return found;
}

QString FindBar::matchCountText() const
{
    // The order of the cases matters: an empty search counts 0 and would otherwise read as one
    // without matches. The selected match comes before the single one, so a lone match that is
    // selected shows as 1 of 1.
    if (searchText().isEmpty())
        return {};
    if (m_matchCount < 0)
        return t(u"Ungültiger Ausdruck"_s);
    if (m_matchCount == 0)
        return t(u"Keine Treffer"_s);
    if (m_currentMatch > 0)
        return t(u"%@ von %@"_s, QString::number(m_currentMatch), QString::number(m_matchCount));
    if (m_matchCount == 1)
        return t(u"1 Treffer"_s);
    return t(u"%@ Treffer"_s, QString::number(m_matchCount));
}

QString FindBar::noticeText() const
{
    switch (m_notice) {
    case Notice::None:
        break;
    case Notice::WrappedToStart:
        return t(u"Vom Anfang fortgesetzt"_s);
    case Notice::WrappedToEnd:
        return t(u"Vom Ende fortgesetzt"_s);
    case Notice::Replaced:
        return t(u"%@ ersetzt"_s, QString::number(m_replacedCount));
    }
    return {};
}

void FindBar::setNotice(Notice notice)
{
    m_notice = notice;
    showNotice();
}

void FindBar::showNotice()
{
    const QString text = noticeText();
    m_noticeLabel->setText(text);
    // Hiding the label when it has no text takes it out of FlowRow, so no empty line remains for
    // it.
    m_noticeLabel->setVisible(!text.isEmpty());
}

void FindBar::updateMatchCount()
{
    // A count still waiting on the timer is dropped, since this one covers it.
    m_countTimer->stop();
    const Search search(searchText(), isCaseSensitive(), isRegularExpression());
    Search::Tally tally;
    if (m_textView && search.isValid())
        tally = search.tally(m_textView->text(), m_textView->selectedRange());
    // -1 marks an invalid expression and keeps it apart from a valid one that finds nothing;
    // matchCountText() relies on this.
    m_matchCount = search.isValid() ? tally.count : -1;
    m_currentMatch = tally.current;
    m_countLabel->setText(matchCountText());
    // Emitted on every count, also when the numbers are the same: the matches may have moved with
    // the text.
    Q_EMIT searchChanged();
}

void FindBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // matchesIn() answers nothing while the bar is hidden, so showing or hiding it changes its
    // result although the search is the same.
    Q_EMIT searchChanged();
}

void FindBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    Q_EMIT searchChanged();
}

void FindBar::scheduleMatchCount()
{
    // Counting can take a while in a long text: not on every keystroke, and only when shown.
    if (isVisible())
        m_countTimer->start();
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    // The event's type first: m_textView is not to be read while the view is being destroyed.
    if (event->type() == QEvent::KeyPress && isVisible() && watched == m_textView) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Escape with a modifier is left to the view.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            closeBar();
            return true;
        }
    }
    if (watched == m_findField && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                findPrevious();
            else
                findNext();
            // Taking the key here keeps the field from handling Return a second time.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::keyPressEvent(QKeyEvent *event)
{
    // Reached by an Escape that the focused widget inside the bar left unhandled; with the focus
    // in the text view, eventFilter() deals with it.
    if (event->key() == Qt::Key_Escape) {
        closeBar();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
