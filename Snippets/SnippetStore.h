#pragma once

#include "Snippet.h"

#include <QList>
#include <QObject>

// An ordered collection of snippets, kept in memory only. Every change announces itself.
class SnippetStore : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const QList<Snippet> &snippets() const { return m_snippets; }

    // Appends the snippet; duplicates are kept.
    void add(const Snippet &snippet);
    // Removes every snippet with the same id, whatever its title and body.
    void remove(const Snippet &snippet);

Q_SIGNALS:
    void snippetsChanged();

private:
    QList<Snippet> m_snippets;
};
