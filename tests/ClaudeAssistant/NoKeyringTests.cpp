// The key store, the model and both panels where no Secret Service answers: a D-Bus session
// without a keyring daemon (with-keyring.sh --without-keyring), or a session bus address that
// leads nowhere. The program must keep working and say why no key can be kept.

#include "KeyringTestSupport.h"

#include "ClaudeAssistant/ClaudeAssistantView.h"
#include "ClaudeAssistant/ClaudeAssistantViewModel.h"
#include "ClaudeAssistant/ClaudeSettingsView.h"
#include "ClaudeAssistant/KeychainManager.h"
#include "DesignSystem/Sprache.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using State = ClaudeAssistantViewModel::State;
using Kind = KeychainManager::KeychainError::Kind;
using Operation = ClaudeAssistantViewModel::Operation;

namespace {

bool settled(const ClaudeAssistantViewModel &model)
{
    return QTest::qWaitFor([&] { return !model.isBusy(); }, 15000);
}

}

class TestWithoutKeyring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void everyOperationReportsTheMissingKeyring();
    void panelsSayThatNoKeyringAnswers();
    void refusedSaveKeepsTheStateAndExplains();
    void failureTexts_data();
    void failureTexts();
};

void TestWithoutKeyring::initTestCase()
{
    programLog();
    // These tests try to store keys; they must never reach a keyring that holds real ones.
    if (secretServiceReachable())
        QSKIP("a Secret Service answers here; run through with-keyring.sh --without-keyring");
    Sprache::setSystemSprachenFuerTests(QStringList());
    Sprache::setGewaehlteKennung(u"de"_s);
}

void TestWithoutKeyring::cleanup()
{
    for (const QString &message : programLog().messages())
        QVERIFY2(!message.contains(testKeyMarker), "a key was logged");
    programLog().clear();
}

void TestWithoutKeyring::cleanupTestCase()
{
    Sprache::setSystemSprachenFuerTests(std::nullopt);
}

void TestWithoutKeyring::everyOperationReportsTheMissingKeyring()
{
    const KeychainManager::LoadResult loaded = loadNow();
    QCOMPARE(loaded.apiKey, std::nullopt);
    QVERIFY(loaded.error);
    QCOMPARE(loaded.error->kind, Kind::unavailable);

    const auto saved = saveNow(u"sk-ant-test-nirgends"_s);
    QVERIFY(saved);
    QCOMPARE(saved->kind, Kind::unavailable);
    QVERIFY(!saved->detail.contains(testKeyMarker));

    const auto deleted = deleteNow();
    QVERIFY(deleted);
    QCOMPARE(deleted->kind, Kind::unavailable);
}

void TestWithoutKeyring::panelsSayThatNoKeyringAnswers()
{
    ClaudeAssistantViewModel model;
    ClaudeAssistantView column(&model);
    ClaudeSettingsView pane(&model);
    column.show();
    pane.show();
    QVERIFY(settled(model));

    QCOMPARE(model.state(), State::storeUnavailable);
    QVERIFY(!model.isEnabled());
    QCOMPARE(model.apiKey(), QString());
    QCOMPARE(column.statusLabel()->text(),
             u"Kein Schlüsselbund erreichbar. Sobald der Schlüsselbund des Systems läuft, kannst du den "
             u"API-Key in den Einstellungen hinterlegen."_s);
    QCOMPARE(pane.statusText()->text(), u"Kein Schlüsselbund"_s);
    QVERIFY(!pane.statusIcon()->isVisible());
    QVERIFY(!pane.removeButton()->isEnabled());
    QVERIFY(!pane.failureLabel()->isVisible());
    pane.keyField()->setText(u"sk-ant-test-x"_s);
    QVERIFY(pane.saveButton()->isEnabled());
}

void TestWithoutKeyring::refusedSaveKeepsTheStateAndExplains()
{
    ClaudeAssistantViewModel model;
    ClaudeAssistantView column(&model);
    ClaudeSettingsView pane(&model);
    column.show();
    pane.show();
    QVERIFY(settled(model));

    pane.keyField()->setText(u" sk-ant-test-verloren "_s);
    // Twice: a refusal leaves everything usable for the next try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QTest::mouseClick(pane.saveButton(), Qt::LeftButton);
        QVERIFY(model.isBusy());
        QVERIFY(settled(model));

        QCOMPARE(model.state(), State::storeUnavailable);
        QCOMPARE(model.apiKey(), QString());
        QVERIFY(!model.isEnabled());
        QVERIFY(model.lastFailure());
        QCOMPARE(model.lastFailure()->operation, Operation::save);
        QCOMPARE(model.lastFailure()->error.kind, Kind::unavailable);
        QVERIFY(pane.failureLabel()->isVisible());
        QCOMPARE(
            pane.failureLabel()->text(),
            u"Der Schlüssel konnte nicht gespeichert werden: Der Schlüsselbund des Systems ist nicht erreichbar."_s);
        QVERIFY(!pane.failureLabel()->text().contains(testKeyMarker));
        QCOMPARE(pane.statusText()->text(), u"Kein Schlüsselbund"_s);
        QCOMPARE(pane.keyField()->text(), u" sk-ant-test-verloren "_s);
        QVERIFY(pane.saveButton()->isEnabled());
        QVERIFY(!pane.removeButton()->isEnabled());
    }

    // A removal is refused alike and explained in place of the save's failure.
    model.clearAPIKey();
    QVERIFY(settled(model));
    QCOMPARE(model.state(), State::storeUnavailable);
    QVERIFY(model.lastFailure());
    QCOMPARE(model.lastFailure()->operation, Operation::remove);
    QCOMPARE(pane.failureLabel()->text(),
             u"Der Schlüssel konnte nicht entfernt werden: Der Schlüsselbund des Systems ist nicht erreichbar."_s);
    QCOMPARE(pane.keyField()->text(), u" sk-ant-test-verloren "_s);

    // Showing the pane again asks the keyring once more; it is still missing.
    pane.hide();
    pane.show();
    QVERIFY(model.isBusy());
    QVERIFY(settled(model));
    QCOMPARE(model.state(), State::storeUnavailable);
}

void TestWithoutKeyring::failureTexts_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("expected");

    QTest::newRow("save, no keyring")
        << int(Operation::save) << int(Kind::unavailable) << u"D-Bus says no"_s
        << u"Der Schlüssel konnte nicht gespeichert werden: Der Schlüsselbund des Systems ist nicht erreichbar."_s;
    QTest::newRow("remove, access refused")
        << int(Operation::remove) << int(Kind::accessDenied) << QString()
        << u"Der Schlüssel konnte nicht entfernt werden: Der Zugriff auf den Schlüsselbund wurde verweigert."_s;
    QTest::newRow("other failure: the keyring's own words")
        << int(Operation::save) << int(Kind::unhandled) << u"Cannot create an item"_s
        << u"Der Schlüssel konnte nicht gespeichert werden: Cannot create an item"_s;
    QTest::newRow("other failure without words")
        << int(Operation::remove) << int(Kind::unhandled) << QString()
        << u"Der Schlüssel konnte nicht entfernt werden: Unbekannter Fehler."_s;
}

void TestWithoutKeyring::failureTexts()
{
    QFETCH(int, operation);
    QFETCH(int, kind);
    QFETCH(QString, detail);
    QFETCH(QString, expected);
    const ClaudeAssistantViewModel::Failure failure{Operation(operation), {Kind(kind), detail}};
    QCOMPARE(ClaudeSettingsView::failureText(failure), expected);
}

int runWithoutKeyring(int argc, char **argv)
{
    TestWithoutKeyring tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "NoKeyringTests.moc"
