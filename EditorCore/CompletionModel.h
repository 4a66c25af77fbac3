#pragma once

#include "EditorCore/CompletionContext.h"

#include <QList>
#include <QString>
#include <QStringView>

// One name that completion offers.
struct CompletionEntry
{
    CompletionKind kind = CompletionKind::None;
    QString label;             // as listed: "div", "class", "&amp;", "@media", ":hover", "rgb()"
    QString insertText;        // what replaces the typed prefix: "class=\"\"", "color: ", "rgb()"
    qsizetype caretOffset = 0; // where the caret goes, from the start of insertText
    QString description;       // one line of English, or empty

    friend bool operator==(const CompletionEntry &, const CompletionEntry &) = default;
};

namespace CompletionModel {
// The entries that fit `context` and `typedPrefix`: first those the prefix begins (with its
// case before without), then those that hold its characters in order (case ignored), each group
// in the order of the platform's data: a start tag's own attributes before the global ones,
// event handlers last; attributes the tag has already are left out. An empty prefix gives every entry of the context; None gives none.
// The data is the web platform's (see README), built in and read once on first use.
QList<CompletionEntry> candidates(const CompletionContext &context, QStringView typedPrefix);
}
