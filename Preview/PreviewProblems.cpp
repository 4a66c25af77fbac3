/*
 * Keeps a page's problems in a list without duplicates and shows them in a dialog. The functions
 * that change the list emit changed() only if its content or order differs afterwards, and the
 * dialog answers by rebuilding its rows from the whole list. Row n of the widget thus stands for
 * problem n, which activation relies on to find the source.
 */
#include "PreviewProblems.h"

#include "DesignSystem/Mass.h"
#include "DesignSystem/Sprache.h"

#include <QBoxLayout>
#include <QListWidget>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

QString PreviewProblems::Problem::displayText() const
{
    QString first;
    switch (kind) {
    case Kind::Missing:
        return t(u"Nicht gefunden: %@"_s, text);
    case Kind::TooLarge:
        return t(u"Zu groß für die Vorschau: %@"_s, text);
    case Kind::Error:
        first = t(u"JavaScript-Fehler: %@"_s, text);
        break;
    case Kind::Warning:
        first = t(u"Warnung: %@"_s, text);
        break;
    case Kind::PhpError:
        first = t(u"PHP-Fehler: %@"_s, text);
        break;
    case Kind::PhpWarning:
        first = t(u"PHP-Warnung: %@"_s, text);
        break;
    }
    if (source.isEmpty())
        return first;
    return first + u'\n' + (line > 0 ? t(u"%@, Zeile %@"_s, source, QString::number(line)) : source);
}

void PreviewProblems::add(const Problem &problem)
{
    // Equality covers kind, text, source and line, so the same message from another line is a new
    // entry.
    if (m_problems.contains(problem))
        return;
    m_problems.append(problem);
    Q_EMIT changed();
}

void PreviewProblems::replacePhp(const QList<Problem> &problems)
{
    const auto isPhp = [](const Problem &p) {
        return p.kind == Problem::Kind::PhpError || p.kind == Problem::Kind::PhpWarning;
    };
    QList<Problem> kept;
    std::copy_if(m_problems.cbegin(), m_problems.cend(), std::back_inserter(kept),
                 [&](const Problem &p) { return !isPhp(p); });
    // Checking against the growing `kept` also drops duplicates within `problems`. PHP entries end
    // up behind all others.
    for (const Problem &problem : problems) {
        if (!kept.contains(problem))
            kept.append(problem);
    }
    // Order counts here: [PhpError, Warning] given the same PhpError becomes [Warning, PhpError]
    // and is signalled.
    if (kept == m_problems)
        return;
    m_problems = kept;
    Q_EMIT changed();
}

void PreviewProblems::resolve(const QString &requestedPath)
{
    const qsizetype removed = m_problems.removeIf([&](const Problem &problem) {
        return (problem.kind == Problem::Kind::Missing || problem.kind == Problem::Kind::TooLarge)
            && problem.text == requestedPath;
    });
    if (removed > 0)
        Q_EMIT changed();
}

void PreviewProblems::clear()
{
    if (m_problems.isEmpty())
        return;
    m_problems.clear();
    Q_EMIT changed();
}

// `problems` is held by reference and must outlive the dialog.
PreviewProblemsList::PreviewProblemsList(const PreviewProblems &problems, QWidget *parent)
    : QDialog(parent), m_problems(problems), m_list(new QListWidget(this))
{
    setObjectName(u"previewProblems"_s);
    setWindowTitle(t(u"Probleme"_s));
    m_list->setWordWrap(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(int(Mass::mittel), int(Mass::mittel), int(Mass::mittel), int(Mass::mittel));
    layout->addWidget(m_list);
    resize(520, 320);
    connect(&m_problems, &PreviewProblems::changed, this, &PreviewProblemsList::fill);
    // Double-click and Return; the entries are in the order of the problems.
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        const qsizetype row = m_list->row(item);
        // The notice in an empty list is row 0 with a count of 0, so it has no problem to ask for.
        if (row >= 0 && row < m_problems.count())
            Q_EMIT sourceRequested(m_problems.problems().at(row));
    });
    // changed() reports only later changes; what is already listed must be filled in here.
    fill();
}

void PreviewProblemsList::fill()
{
    m_list->clear();
    for (const PreviewProblems::Problem &problem : m_problems.problems())
        m_list->addItem(problem.displayText());
    if (m_problems.problems().isEmpty()) {
        auto *none = new QListWidgetItem(t(u"Keine Probleme"_s), m_list);
        none->setFlags(Qt::NoItemFlags);
    }
}
