/*
 * Both methods update the list, then emit; remove() emits even when no id matched.
 */
#include "SnippetStore.h"

void SnippetStore::add(const Snippet &snippet)
{
    m_snippets.append(snippet);
    Q_EMIT snippetsChanged();
}

void SnippetStore::remove(const Snippet &snippet)
{
    m_snippets.removeIf([&](const Snippet &kept) { return kept.id == snippet.id; });
    Q_EMIT snippetsChanged();
}
