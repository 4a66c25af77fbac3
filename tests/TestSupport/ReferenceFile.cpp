/*
 * Compares a test's text with a stored reference and, where they differ, fails the test with a
 * unified diff. The diff splits both texts into lines, finds their longest common subsequence,
 * turns that into a list of keep, remove and add steps, and groups the steps into hunks. When
 * LARKSPUR_REGENERATE is a nonzero number, the reference is written instead of compared.
 */
#include "ReferenceFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace TestSupport {

namespace {

QString visible(QString line)
{
    return line.replace(u'\t', u"→"_s).replace(u'\r', u"␍"_s);
}

} // namespace

QString readText(const QString &path)
{
    // Opened without QIODevice::Text, so carriage returns survive and count as differences.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString lineDiff(const QString &expectedText, const QString &actualText)
{
    if (expectedText == actualText)
        return {};
    // A final newline yields one more, empty line: "a\n" counts as two.
    const QStringList expected = expectedText.split(u'\n');
    const QStringList actual = actualText.split(u'\n');
    const qsizetype m = expected.size(), n = actual.size();
    // 4000 by 4000 lines still get the table; one line more on either side does not.
    if (m * n > 16'000'000) {
        // Too large for the table below: the first difference only.
        qsizetype k = 0;
        while (k < m && k < n && expected[k] == actual[k])
            ++k;
        return u"first difference at line %1:\n-%2\n+%3\n"_s.arg(k + 1).arg(k < m ? visible(expected[k]) : u"(end)"_s,
                                                                            k < n ? visible(actual[k]) : u"(end)"_s);
    }
    // lcs[a][b]: length of the longest common subsequence of expected[a..] and actual[b..].
    std::vector<std::vector<int>> lcs(std::size_t(m + 1), std::vector<int>(std::size_t(n + 1), 0));
    // Filled from the end, since each cell needs the ones below and to the right; the extra row
    // and column of zeros stand for a text that is used up.
    for (qsizetype a = m - 1; a >= 0; --a)
        for (qsizetype b = n - 1; b >= 0; --b)
            lcs[a][b] = expected[a] == actual[b] ? lcs[a + 1][b + 1] + 1 : std::max(lcs[a + 1][b], lcs[a][b + 1]);

    struct Op
    {
        QChar kind;
        // Positions in both texts before this step, kept even for the side the step does not use,
        // because the hunk header needs both.
        qsizetype a, b;
    };
    std::vector<Op> ops;
    qsizetype a = 0, b = 0;
    while (a < m || b < n) {
        if (a < m && b < n && expected[a] == actual[b])
            ops.push_back({u' ', a++, b++});
        else if (a < m && (b == n || lcs[a + 1][b] >= lcs[a][b + 1]))
            ops.push_back({u'-', a++, b});
        else
            ops.push_back({u'+', a, b++});
    }

    constexpr qsizetype context = 3;
    QString out;
    const qsizetype count = qsizetype(ops.size());
    qsizetype k = 0;
    while (k < count) {
        while (k < count && ops[k].kind == u' ')
            ++k;
        if (k == count)
            break;
        const qsizetype first = std::max<qsizetype>(0, k - context);
        qsizetype last = k; // one past the hunk's last change
        // Changes with up to six unchanged lines between them share a hunk. With seven, the next
        // hunk starts one line after this one's context ends, so hunks never overlap.
        for (qsizetype scan = k; scan < count && scan - last <= 2 * context; ++scan) {
            if (ops[scan].kind != u' ')
                last = scan + 1;
        }
        const qsizetype end = std::min(count, last + context);
        qsizetype oldLines = 0, newLines = 0;
        for (qsizetype h = first; h < end; ++h) {
            // Kept lines count on both sides: one line changed between two kept ones gives 3 old
            // and 3 new.
            oldLines += ops[h].kind != u'+';
            newLines += ops[h].kind != u'-';
        }
        out += u"@@ -%1,%2 +%3,%4 @@\n"_s.arg(ops[first].a + 1).arg(oldLines).arg(ops[first].b + 1).arg(newLines);
        for (qsizetype h = first; h < end; ++h)
            out += ops[h].kind + visible(ops[h].kind == u'+' ? actual[ops[h].b] : expected[ops[h].a]) + u'\n';
        k = end;
    }
    return out;
}

bool compareWithReference(const QString &actual, const QString &referencePath, const char *file, int line)
{
    // Unset, "0" or text that is not a number all read as 0 and mean compare.
    if (qEnvironmentVariableIntValue("LARKSPUR_REGENERATE") != 0) {
        QDir().mkpath(QFileInfo(referencePath).absolutePath());
        QFile reference(referencePath);
        // The flush brings out write errors that buffering would hide until the file closes.
        if (!reference.open(QIODevice::WriteOnly | QIODevice::Truncate) || reference.write(actual.toUtf8()) < 0
            || !reference.flush()) {
            QTest::qFail(qPrintable(u"cannot write "_s + referencePath), file, line);
            return false;
        }
        qInfo().noquote() << "rewrote" << referencePath;
        return true;
    }
    // Checked apart because readText gives an empty text for a missing file, which would match an
    // empty output.
    if (!QFile::exists(referencePath)) {
        QTest::qFail(qPrintable(u"missing reference %1 (run with LARKSPUR_REGENERATE=1)"_s.arg(referencePath)), file,
                     line);
        return false;
    }
    const QString expected = readText(referencePath);
    if (actual == expected)
        return true;
    // Both arguments go into one arg() call, so a "%1" inside the diff is not taken for a
    // placeholder. The file and line are the caller's, so the failure points at the test.
    QTest::qFail(qPrintable(u"output differs from the reference\n--- %1\n+++ actual\n%2"_s.arg(
                     referencePath, lineDiff(expected, actual))),
                 file, line);
    return false;
}

} // namespace TestSupport
