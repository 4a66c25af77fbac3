/*
 * Checks a snippet's JSON form both ways and the list a SnippetStore keeps. The JSON tests go
 * through Snippet::fromJson, whose result is a variant holding either the Snippet or a QString
 * that tells why reading was refused. The store test counts snippetsChanged alongside the
 * contents, so it pins both what the list holds and how often listeners are told.
 */
#include "Snippets/SnippetStore.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class TstSnippets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jsonRoundTrip();
    void readingRefuses_data();
    void readingRefuses();
    void storeAddAndRemoveById();
};

void TstSnippets::jsonRoundTrip()
{
    const Snippet snippet{QUuid::createUuid(), u"Gruß"_s, u"<p>\n\t</p>"_s};
    const QJsonObject json = snippet.toJson();
    const QString id = json.value("id"_L1).toString();
    // Ids are written in upper case and without braces: 32 hex digits and 4 hyphens make 36
    // characters.
    QCOMPARE(id, id.toUpper());
    QCOMPARE(id.size(), 36);
    const auto read = Snippet::fromJson(json);
    QVERIFY(std::holds_alternative<Snippet>(read));
    QCOMPARE(std::get<Snippet>(read), snippet);

    // Lower-case ids are read too, and unknown members ignored.
    QJsonObject lower = json;
    lower.insert(u"id"_s, id.toLower());
    lower.insert(u"extra"_s, 1);
    QCOMPARE(std::get<Snippet>(Snippet::fromJson(lower)), snippet);
}

void TstSnippets::readingRefuses_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no body") << R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":"t"})"_ba;
    QTest::newRow("title not a string") << R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":1,"body":""})"_ba;
    QTest::newRow("id not a UUID") << R"({"id":"nope","title":"t","body":""})"_ba;
    QTest::newRow("id in braces is not the standard form")
        << R"({"id":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}","title":"t","body":""})"_ba;
}

void TstSnippets::readingRefuses()
{
    QFETCH(QByteArray, json);
    // Malformed JSON would become an empty object here, so a typo in a row would no longer test
    // what the row's name says.
    const auto read = Snippet::fromJson(QJsonDocument::fromJson(json).object());
    QVERIFY(std::holds_alternative<QString>(read));
    QVERIFY(!std::get<QString>(read).isEmpty());
}

void TstSnippets::storeAddAndRemoveById()
{
    SnippetStore store;
    QSignalSpy changed(&store, &SnippetStore::snippetsChanged);
    const Snippet a{QUuid::createUuid(), u"a"_s, u"A"_s};
    const Snippet b{QUuid::createUuid(), u"b"_s, u"B"_s};
    store.add(a);
    store.add(b);
    store.add(a);
    // Adding the same snippet twice keeps both copies, in the order they were added.
    QCOMPARE(store.snippets(), (QList<Snippet>{a, b, a}));

    // Same id, other title: still removes both copies, and the rest keep their order.
    store.remove(Snippet{a.id, u"renamed"_s, u""_s});
    QCOMPARE(store.snippets(), QList<Snippet>{b});
    store.remove(Snippet{QUuid::createUuid(), u"x"_s, u""_s});
    QCOMPARE(store.snippets(), QList<Snippet>{b});
    // Three adds and two removes: the signal comes even for the remove that matched nothing.
    QCOMPARE(changed.count(), 5);
}

QTEST_GUILESS_MAIN(TstSnippets)
#include "tst_snippets.moc"
