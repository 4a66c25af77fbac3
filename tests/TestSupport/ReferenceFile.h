#pragma once

#include <QString>

namespace TestSupport {

// Golden files: a test's output compared with a reference file kept in the tree. Run the tests
// with LARKSPUR_REGENERATE=1 to rewrite the references from the current output instead; review
// the change before keeping it.

// Compares `actual` with the text of the file at `referencePath`, as LARKSPUR_COMPARE_REFERENCE
// does (which is how tests call it); false after reporting the failure.
bool compareWithReference(const QString &actual, const QString &referencePath, const char *file, int line);

// A unified diff of two texts, line by line, with three lines of context; tabs show as "→" and
// carriage returns as "␍". Empty when the texts are equal.
QString lineDiff(const QString &expected, const QString &actual);

// The text of a UTF-8 file; empty when it cannot be read.
QString readText(const QString &path);

} // namespace TestSupport

// Fails the test, with a diff, unless `actual` equals the reference file's text. A missing
// reference fails too.
#define LARKSPUR_COMPARE_REFERENCE(actual, referencePath)                                                              \
    do {                                                                                                               \
        if (!TestSupport::compareWithReference(actual, referencePath, __FILE__, __LINE__))                             \
            return;                                                                                                    \
    } while (false)
