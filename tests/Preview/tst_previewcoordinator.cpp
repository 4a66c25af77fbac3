// The host side of the preview bridge without a web engine: which messages are understood,
// what each does to the coordinator's state, and what is logged.

#include "EditorCore/CharacterView.h"
#include "Preview/PreviewView.h"
#include "TestSupport/LogCapture.h"

#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Builds an edit message of kind "text". An invalid occurrence or total leaves its key out
// altogether instead of sending an empty value, which lets a row test a missing position
// separately from a wrong one.
QVariantMap textMessage(const QString &before, const QString &after, QVariant occurrence = QVariant(),
                        QVariant total = QVariant())
{
    QVariantMap message{{u"kind"_s, u"text"_s}, {u"before"_s, before}, {u"after"_s, after}};
    if (occurrence.isValid())
        message.insert(u"occurrence"_s, occurrence);
    if (total.isValid())
        message.insert(u"total"_s, total);
    return message;
}

} // namespace

// Each test makes its own PreviewCoordinator, feeds it through receive() as the page would, and
// then reads signals, held state and the log. The log capture is the only state the tests share.
// QTest calls init() before each data row too, so comparing the whole list of messages sees the
// entries of one row only.
class PreviewCoordinatorTest : public QObject
{
    Q_OBJECT

    std::optional<TestSupport::LogCapture> log; // while the test runs: QTest has a handler of its own

private Q_SLOTS:
    void initTestCase()
    {
        log.emplace("larkspur.preview");
        log->keepQuiet();
    }
    // Ends the capture within the test run, not later when the test object is destroyed.
    void cleanupTestCase() { log.reset(); }
    void init() { log->clear(); }

    void malformedMessagesAreLoggedAndDropped_data();
    void malformedMessagesAreLoggedAndDropped();
    void scrollMessageSetsTheReportedOffset();
    void topMessageNamesTheElementTheReaderScrolledTo();
    void editMergesAndHandsTheSourceOn();
    void editPositionsReadAsIntegers_data();
    void editPositionsReadAsIntegers();
    void mergeLogCountsTheMergedSource_data();
    void mergeLogCountsTheMergedSource();
    void refusedEditChangesNothing();
    void refusalsNameTheirReason_data();
    void refusalsNameTheirReason();
    void ctrlClickedLinksAreHandedOn_data();
    void ctrlClickedLinksAreHandedOn();
    void editWithoutSourceIsDropped();
    void scrollCallsWriteShortestDecimals_data();
    void scrollCallsWriteShortestDecimals();
};

// Two outcomes are told apart: a wrong channel or a body that is no map is "not understood", while
// a map on the right channel with a missing or unsuitable field is "incomplete".
void PreviewCoordinatorTest::malformedMessagesAreLoggedAndDropped_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QVariant>("body");
    QTest::addColumn<QString>("logEntry");
    const QString notUnderstood = u"bridge message not understood"_s;
    const QString incomplete = u"edit message incomplete"_s;
    // The body is a well-formed edit, so the channel name alone causes the rejection.
    QTest::newRow("another channel") << u"other"_s << QVariant(textMessage(u"Hello"_s, u"Hi"_s)) << notUnderstood;
    QTest::newRow("body is text") << u"htmlChanged"_s << QVariant(u"text"_s) << notUnderstood;
    QTest::newRow("body is a list") << u"htmlChanged"_s << QVariant(QVariantList{1, 2}) << notUnderstood;
    QTest::newRow("empty map") << u"htmlChanged"_s << QVariant(QVariantMap()) << incomplete;
    QTest::newRow("scroll without y") << u"htmlChanged"_s
                                      << QVariant(QVariantMap{{u"kind"_s, u"scroll"_s}, {u"x"_s, 3}}) << incomplete;
    // The texts "1" and "2" would convert to numbers, so this row fails if coordinates are read
    // leniently.
    QTest::newRow("scroll with text coordinates")
        << u"htmlChanged"_s << QVariant(QVariantMap{{u"kind"_s, u"scroll"_s}, {u"x"_s, u"1"_s}, {u"y"_s, u"2"_s}})
        << incomplete;
    QTest::newRow("top without ordinal") << u"htmlChanged"_s
                                         << QVariant(QVariantMap{{u"kind"_s, u"top"_s}, {u"name"_s, u"p"_s}})
                                         << incomplete;
    // Name and ordinal are both present and of the right type here; only the range of the ordinal
    // is wrong.
    QTest::newRow("top with a negative ordinal")
        << u"htmlChanged"_s << QVariant(QVariantMap{{u"kind"_s, u"top"_s}, {u"name"_s, u"p"_s}, {u"ordinal"_s, -1}})
        << incomplete;
    QTest::newRow("top without name") << u"htmlChanged"_s
                                      << QVariant(QVariantMap{{u"kind"_s, u"top"_s}, {u"ordinal"_s, 2}}) << incomplete;
    QTest::newRow("kind missing") << u"htmlChanged"_s
                                  << QVariant(QVariantMap{{u"before"_s, u"a"_s}, {u"after"_s, u"b"_s}}) << incomplete;
    QTest::newRow("kind not text") << u"htmlChanged"_s
                                   << QVariant(QVariantMap{{u"kind"_s, 1}, {u"before"_s, u"a"_s}, {u"after"_s, u"b"_s}})
                                   << incomplete;
    QTest::newRow("unknown kind") << u"htmlChanged"_s
                                  << QVariant(QVariantMap{{u"kind"_s, u"html"_s}, {u"before"_s, u"a"_s}}) << incomplete;
    QTest::newRow("after missing") << u"htmlChanged"_s
                                   << QVariant(QVariantMap{{u"kind"_s, u"text"_s}, {u"before"_s, u"Hello"_s}})
                                   << incomplete;
    QTest::newRow("before is a number") << u"htmlChanged"_s
                                        << QVariant(QVariantMap{
                                               {u"kind"_s, u"text"_s}, {u"before"_s, 5}, {u"after"_s, u"Hello"_s}})
                                        << incomplete;
}

void PreviewCoordinatorTest::malformedMessagesAreLoggedAndDropped()
{
    QFETCH(QString, channel);
    QFETCH(QVariant, body);
    QFETCH(QString, logEntry);
    PreviewCoordinator coordinator;
    coordinator.setSource(u"<p>Hello</p>"_s);
    // Sets a known offset of (1, 2) first. Without it, a bad message that cleared or half updated
    // the offset would go unnoticed, such as the row that sends x = 3 and no y.
    coordinator.receive(u"htmlChanged"_s, QVariantMap{{u"kind"_s, u"scroll"_s}, {u"x"_s, 1}, {u"y"_s, 2}});
    QSignalSpy merged(&coordinator, &PreviewCoordinator::htmlChanged);

    coordinator.receive(channel, body);
    // Comparing the whole list also proves that setting the source and the valid scroll message
    // logged nothing.
    QCOMPARE(log->messages(), QStringList{logEntry});
    QCOMPARE(merged.count(), 0);
    QCOMPARE(coordinator.authoredSource(), u"<p>Hello</p>"_s);
    QCOMPARE(coordinator.lastReportedScroll(), PreviewCoordinator::ScrollOffset({1, 2}));
}

void PreviewCoordinatorTest::scrollMessageSetsTheReportedOffset()
{
    PreviewCoordinator coordinator;
    // Whole numbers arrive from the page as integers, others as doubles.
    coordinator.receive(u"htmlChanged"_s,
                        QVariantMap{{u"kind"_s, u"scroll"_s}, {u"x"_s, qlonglong(0)}, {u"y"_s, 812.5}});
    QCOMPARE(coordinator.lastReportedScroll(), PreviewCoordinator::ScrollOffset({0, 812.5}));
    // An offset reported by the page is only recorded; it does not become a position to restore.
    QVERIFY(!coordinator.scrollToRestore());
    QVERIFY(log->messages().isEmpty());
}

void PreviewCoordinatorTest::topMessageNamesTheElementTheReaderScrolledTo()
{
    PreviewCoordinator coordinator;
    QSignalSpy scrolled(&coordinator, &PreviewCoordinator::readerScrolledTo);
    coordinator.receive(u"htmlChanged"_s,
                        QVariantMap{{u"kind"_s, u"top"_s}, {u"name"_s, u"li"_s}, {u"ordinal"_s, qlonglong(41)}});
    QCOMPARE(scrolled.count(), 1);
    // The ordinal arrives as a 64-bit integer and has to reach the signal unchanged, together with
    // the element's name.
    QCOMPARE(scrolled.at(0).at(0).value<MarkupElementPlace>(), MarkupElementPlace({u"li"_s, 41}));
    // The "top" and "scroll" kinds are independent: naming an element reports no pixel offset.
    QVERIFY(!coordinator.lastReportedScroll());
    QVERIFY(log->messages().isEmpty());
}

void PreviewCoordinatorTest::editMergesAndHandsTheSourceOn()
{
    PreviewCoordinator coordinator;
    coordinator.setSource(u"<p>Fish &amp; Chips</p>"_s);
    QSignalSpy merged(&coordinator, &PreviewCoordinator::htmlChanged);
    // The page sends the text as displayed, with a plain "&", while the source spells it "&amp;".
    // The merge has to find the one under the other and keep the entity as written. The position 0
    // of 1 means the first and only occurrence.
    coordinator.receive(u"htmlChanged"_s, textMessage(u"Fish & Chips"_s, u"Fish & Chip"_s, 0, 1));

    QCOMPARE(merged.count(), 1);
    QCOMPARE(merged.at(0).at(0).toString(), u"<p>Fish &amp; Chip</p>"_s);
    QCOMPARE(coordinator.authoredSource(), u"<p>Fish &amp; Chip</p>"_s);
    QCOMPARE(coordinator.lastHTML(), u"<p>Fish &amp; Chip</p>"_s);
    // "Fish & Chips" has 12 characters and "Fish & Chip" 11. The source counts its markup and the
    // five characters of "&amp;": 3 + 16 + 4 = 23, and 22 after the edit.
    QCOMPARE(log->messages(),
             QStringList({u"edit arrived: node 12 → 11 chars, source 23 chars"_s,
                          u"edit merged, handing 22 chars to the editor"_s}));
}

// The source of these rows holds the text "a" twice, so an edit can be placed only with a usable
// occurrence and total.
void PreviewCoordinatorTest::editPositionsReadAsIntegers_data()
{
    QTest::addColumn<QVariant>("occurrence");
    QTest::addColumn<QVariant>("total");
    QTest::addColumn<QString>("result"); // empty: refused
    const QString second = u"<p>a</p><p>b</p>"_s;
    // Occurrences count from 0, so 1 of 2 is the second paragraph.
    QTest::newRow("integers") << QVariant(qlonglong(1)) << QVariant(qlonglong(2)) << second;
    QTest::newRow("whole doubles") << QVariant(1.0) << QVariant(2.0) << second;
    // 1.5 is not rounded to a neighbour: that could change the wrong paragraph. It becomes -1,
    // which matches no occurrence.
    QTest::newRow("fractional occurrence counts as -1") << QVariant(1.5) << QVariant(2) << QString();
    QTest::newRow("text occurrence counts as -1") << QVariant(u"1"_s) << QVariant(2) << QString();
    QTest::newRow("missing both: -1 of -1") << QVariant() << QVariant() << QString();
    // Occurrence 1 exists, but the page claims three candidates where the source has two, so the
    // two sides disagree and the edit is refused.
    QTest::newRow("wrong total") << QVariant(1) << QVariant(3) << QString();
}

void PreviewCoordinatorTest::editPositionsReadAsIntegers()
{
    QFETCH(QVariant, occurrence);
    QFETCH(QVariant, total);
    QFETCH(QString, result);
    PreviewCoordinator coordinator;
    coordinator.setSource(u"<p>a</p><p>a</p>"_s);
    QSignalSpy merged(&coordinator, &PreviewCoordinator::htmlChanged);
    coordinator.receive(u"htmlChanged"_s, textMessage(u"a"_s, u"b"_s, occurrence, total));
    // An empty expected result stands for a refusal: no signal, and the source stays as it was
    // set.
    QCOMPARE(merged.count(), result.isEmpty() ? 0 : 1);
    QCOMPARE(*coordinator.authoredSource(), result.isEmpty() ? u"<p>a</p><p>a</p>"_s : result);
}

void PreviewCoordinatorTest::mergeLogCountsTheMergedSource_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // The count of the merged source is worked out from the old one around the change; these
    // put characters that join with their neighbours at the edges of the change.
    QTest::newRow("combining accent joins the letter before") << u"<p>cafe</p>"_s << u"cafe"_s << u"cafe\u0301"_s;
    QTest::newRow("accent removed again") << u"<p>cafe\u0301s</p>"_s << u"cafe\u0301s"_s << u"cafes"_s;
    // Two separate emoji become one character once the joiner stands between them, so inserting a
    // code point lowers the count by one.
    QTest::newRow("zero-width joiner completes an emoji sequence")
        << u"<p>\U0001F468\U0001F469</p>"_s << u"\U0001F468\U0001F469"_s << u"\U0001F468\u200D\U0001F469"_s;
    // Regional indicators pair up from the left. D E F reads as [DE][F]; with an E put in front it
    // is [ED][EF]. The count stays 2, but the pairs shift well beyond the inserted character.
    QTest::newRow("regional indicators pair up differently")
        << u"<p>\U0001F1E9\U0001F1EA\U0001F1EB</p>"_s << u"\U0001F1E9\U0001F1EA\U0001F1EB"_s
        << u"\U0001F1EA\U0001F1E9\U0001F1EA\U0001F1EB"_s;
    // The inserted line feed merges with the carriage return before it into one character, so the
    // count does not grow.
    QTest::newRow("line feed after a carriage return") << u"<p>a\rb</p>\r\n"_s << u"a\rb"_s << u"a\r\nb"_s;
    // There is no markup around the text, so the edit covers the whole source: 8 characters become
    // 7.
    QTest::newRow("text without any ASCII") << u"日本語のテキスト"_s << u"日本語のテキスト"_s << u"日本語テキスト"_s;
    // The accent takes the place of the "A" and has no character before it to join, so it stands
    // as a character of its own.
    QTest::newRow("change at the very start") << u"Anfang<p>x</p>"_s << u"Anfang"_s << u"\u0301nfang"_s;
}

// Runs each row forwards and then with before and after swapped on the same coordinator, so a
// change that joins characters is also tested as one that splits them.
void PreviewCoordinatorTest::mergeLogCountsTheMergedSource()
{
    QFETCH(QString, source);
    QFETCH(QString, before);
    QFETCH(QString, after);
    PreviewCoordinator coordinator;
    coordinator.setSource(source);
    QSignalSpy merged(&coordinator, &PreviewCoordinator::htmlChanged);
    coordinator.receive(u"htmlChanged"_s, textMessage(before, after, 0, 1));
    QCOMPARE(merged.count(), 1);
    const QString result = merged.at(0).at(0).toString();
    // The expected number is a fresh count over the complete result, so a count that was carried
    // forward must agree with counting from scratch.
    QCOMPARE(log->messages().last(), u"edit merged, handing %1 chars to the editor"_s.arg(Characters::count(result)));

    // And again from there, with the count carried over.
    coordinator.receive(u"htmlChanged"_s, textMessage(after, before, 0, 1));
    QCOMPARE(merged.count(), 2);
    // An error in the count kept from the first merge would show up here, even if the first log
    // entry was right.
    QCOMPARE(log->messages().last(),
             u"edit merged, handing %1 chars to the editor"_s.arg(Characters::count(merged.at(1).at(0).toString())));
}

void PreviewCoordinatorTest::refusedEditChangesNothing()
{
    PreviewCoordinator coordinator;
    coordinator.setSource(u"<p>Lark</p><p>Lark</p><p>Lark</p>"_s);
    QSignalSpy merged(&coordinator, &PreviewCoordinator::htmlChanged);
    QSignalSpy refused(&coordinator, &PreviewCoordinator::editRefused);
    // The source has three candidates while the message speaks of two, so occurrence 1 cannot be
    // relied on and nothing may change.
    coordinator.receive(u"htmlChanged"_s, textMessage(u"Lark"_s, u"Larks"_s, 1, 2));
    QCOMPARE(merged.count(), 0);
    QCOMPARE(refused.count(), 1);
    QCOMPARE(coordinator.lastHTML(), u"<p>Lark</p><p>Lark</p><p>Lark</p>"_s);
    // Only the last entry is compared, as an edit can log its arrival before its outcome.
    QCOMPARE(log->messages().last(), u"edit refused: text not locatable (occurrence 1 of 2)"_s);

    // The page reports a change that is no text edit: refused the same way.
    coordinator.receive(u"htmlChanged"_s, QVariantMap{{u"kind"_s, u"unplaced"_s}});
    QCOMPARE(refused.count(), 2);
    QCOMPARE(log->messages().last(), u"page change not placeable in the source"_s);
    QCOMPARE(coordinator.lastHTML(), u"<p>Lark</p><p>Lark</p><p>Lark</p>"_s);

    // A single candidate needs no occurrence: the message without one still reaches the merge.
    coordinator.setSource(u"<p>Lark</p>"_s);
    coordinator.receive(u"htmlChanged"_s, textMessage(u"Lark"_s, u"Larks"_s));
    QCOMPARE(merged.count(), 1);
    // The spies count over the whole test: still 2 means the third message was not refused.
    QCOMPARE(refused.count(), 2);
    QCOMPARE(coordinator.authoredSource(), u"<p>Larks</p>"_s);
}

// Each row gives a message with the reason and flag that editRefused has to carry. The kind
// decides the flag: "refused" means the page no longer shows the input (false), while "unplaced"
// or an edit that cannot be located leaves the page different from the source (true).
void PreviewCoordinatorTest::refusalsNameTheirReason_data()
{
    using Refusal = PreviewCoordinator::Refusal;
    QTest::addColumn<QVariantMap>("message");
    QTest::addColumn<int>("reason"); // -1: not understood
    QTest::addColumn<bool>("pageChanged");
    QTest::addColumn<QString>("logged");
    const auto refused = [](const QString &reason) {
        return QVariantMap{{u"kind"_s, u"refused"_s}, {u"reason"_s, reason}};
    };
    QTest::newRow("text not locatable") << textMessage(u"Lark"_s, u"Larks"_s, 1, 2) << int(Refusal::NotLocatable)
                                        << true << u"edit refused: text not locatable (occurrence 1 of 2)"_s;
    QTest::newRow("no text edit") << QVariantMap{{u"kind"_s, u"unplaced"_s}} << int(Refusal::NotPlaceable) << true
                                  << u"page change not placeable in the source"_s;
    // Shares its reason with the next row, though not its flag: the kind is "unplaced" here and
    // "refused" there. The log entry is the same as without a reason, so only the signal tells
    // NotTyped from NotPlaceable.
    QTest::newRow("a script's text, not undone in the page")
        << QVariantMap{{u"kind"_s, u"unplaced"_s}, {u"reason"_s, u"script"_s}} << int(Refusal::NotTyped) << true
        << u"page change not placeable in the source"_s;
    QTest::newRow("a script's text, undone in the page")
        << refused(u"script"_s) << int(Refusal::NotTyped) << false << u"page input refused: script"_s;
    QTest::newRow("paragraphs and formatting")
        << refused(u"structure"_s) << int(Refusal::Structure) << false << u"page input refused: structure"_s;
    QTest::newRow("the page's undo") << refused(u"undo"_s) << int(Refusal::Undo) << false
                                     << u"page input refused: undo"_s;
    // A reason outside the known ones is handled like a missing one: logged as incomplete, with no
    // editRefused. The flag in these two rows is never compared.
    QTest::newRow("unknown reason") << refused(u"other"_s) << -1 << false << u"edit message incomplete"_s;
    QTest::newRow("no reason") << QVariantMap{{u"kind"_s, u"refused"_s}} << -1 << false << u"edit message incomplete"_s;
}

void PreviewCoordinatorTest::refusalsNameTheirReason()
{
    QFETCH(QVariantMap, message);
    QFETCH(int, reason);
    QFETCH(bool, pageChanged);
    QFETCH(QString, logged);
    PreviewCoordinator coordinator;
    const QString source = u"<p>Lark</p><p>Lark</p><p>Lark</p>"_s;
    coordinator.setSource(source);
    QSignalSpy refused(&coordinator, &PreviewCoordinator::editRefused);
    QSignalSpy merged(&coordinator, &PreviewCoordinator::htmlChanged);
    coordinator.receive(u"htmlChanged"_s, message);
    QCOMPARE(log->messages().last(), logged);
    QCOMPARE(merged.count(), 0);
    // Whatever the reason, a refusal leaves the source untouched and sends no htmlChanged.
    QCOMPARE(coordinator.authoredSource(), source);
    QCOMPARE(refused.count(), reason < 0 ? 0 : 1);
    // With -1 no signal was emitted, so there is no first entry in the spy to read.
    if (reason >= 0) {
        // Compared as integers because the column is an int, which leaves room for -1 beside the
        // enum's values.
        QCOMPARE(int(refused.at(0).at(0).value<PreviewCoordinator::Refusal>()), reason);
        QCOMPARE(refused.at(0).at(1).toBool(), pageChanged);
    }
}

void PreviewCoordinatorTest::ctrlClickedLinksAreHandedOn_data()
{
    // A QVariant column lets a row carry a number, or no value at all, where the page should send
    // text.
    QTest::addColumn<QVariant>("href");
    QTest::addColumn<QUrl>("url"); // empty: not understood
    QTest::newRow("web address") << QVariant(u"https://example.invalid/a?b#c"_s)
                                 << QUrl(u"https://example.invalid/a?b#c"_s);
    QTest::newRow("mail") << QVariant(u"mailto:post@example.invalid"_s) << QUrl(u"mailto:post@example.invalid"_s);
    // An address without a scheme is not resolved against anything; it is logged as incomplete and
    // no signal goes out.
    QTest::newRow("relative address") << QVariant(u"andere.html"_s) << QUrl();
    QTest::newRow("not text") << QVariant(7) << QUrl();
    QTest::newRow("missing") << QVariant() << QUrl();
}

void PreviewCoordinatorTest::ctrlClickedLinksAreHandedOn()
{
    QFETCH(QVariant, href);
    QFETCH(QUrl, url);
    PreviewCoordinator coordinator;
    QSignalSpy activated(&coordinator, &PreviewCoordinator::linkActivated);
    QVariantMap message{{u"kind"_s, u"link"_s}};
    // The "missing" row thus sends a message without the href key, not one with an empty value.
    if (href.isValid())
        message.insert(u"href"_s, href);
    coordinator.receive(u"htmlChanged"_s, message);
    if (url.isEmpty()) {
        QCOMPARE(activated.count(), 0);
        QCOMPARE(log->messages().last(), u"edit message incomplete"_s);
    } else {
        QCOMPARE(activated.count(), 1);
        // Query and fragment have to survive: "?b#c" in the first row is part of the comparison.
        QCOMPARE(activated.at(0).at(0).toUrl(), url);
    }
}

// Without setSource() there is nothing to merge into. The complete log is the one "dropped" entry,
// so the usual "edit arrived" line with its counts is not written, and the edit's text does not
// become the source.
void PreviewCoordinatorTest::editWithoutSourceIsDropped()
{
    PreviewCoordinator coordinator;
    QSignalSpy merged(&coordinator, &PreviewCoordinator::htmlChanged);
    coordinator.receive(u"htmlChanged"_s, textMessage(u"a"_s, u"b"_s, 0, 1));
    QCOMPARE(log->messages(), QStringList{u"edit arrived but no source is held — edit dropped"_s});
    QCOMPARE(merged.count(), 0);
    QVERIFY(!coordinator.authoredSource());
}

// Checks how numbers are written into the script: whole numbers get ".0", and other values take
// the fewest digits that read back as the same double.
void PreviewCoordinatorTest::scrollCallsWriteShortestDecimals_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QString>("call");
    QTest::newRow("zero keeps a fraction part") << 0.0 << 0.0 << u"window.scrollTo(0.0, 0.0)"_s;
    QTest::newRow("halves") << 0.0 << 812.5 << u"window.scrollTo(0.0, 812.5)"_s;
    // 0.1 must not appear with the digits of its binary approximation, and 1234567 must keep all
    // its digits instead of being shortened to an exponent.
    QTest::newRow("shortest round trip") << 0.1 << 1234567.0 << u"window.scrollTo(0.1, 1234567.0)"_s;
    // Very large values switch to an exponent, and no ".0" is added then: 1e+21 is already a valid
    // number in JavaScript.
    QTest::newRow("huge values in exponent form") << 1e21 << 2.0 << u"window.scrollTo(1e+21, 2.0)"_s;
}

void PreviewCoordinatorTest::scrollCallsWriteShortestDecimals()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QString, call);
    // scrollCall() and guardedScrollCall() are called without an object, so no view has to be
    // created.
    QCOMPARE(PreviewView::scrollCall({x, y}), call);
    // The guarded form wraps the same call in a test for scrollY === 0, so it does nothing on a
    // page that is already scrolled down. The text is compared exactly, line breaks and
    // indentation included.
    QCOMPARE(PreviewView::guardedScrollCall({x, y}),
             u"(function () {\n  if (window.scrollY === 0) { "_s + call + u"; }\n})()"_s);
}

// This main() creates a QCoreApplication only. Tests here must therefore not construct a
// PreviewView or other widget, which would need a QApplication.
QTEST_GUILESS_MAIN(PreviewCoordinatorTest)

#include "tst_previewcoordinator.moc"
