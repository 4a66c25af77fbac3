// The key store, the model and both panels against a real Secret Service: a private
// gnome-keyring started by with-keyring.sh. Each test starts with no item stored.

#include "KeyringTestSupport.h"

#include "ClaudeAssistant/ClaudeAssistantView.h"
#include "ClaudeAssistant/ClaudeAssistantViewModel.h"
#include "ClaudeAssistant/ClaudeSettingsView.h"
#include "ClaudeAssistant/KeychainManager.h"
#include "DesignSystem/Sprache.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using State = ClaudeAssistantViewModel::State;
using Kind = KeychainManager::KeychainError::Kind;

namespace {

bool settled(const ClaudeAssistantViewModel &model)
{
    return QTest::qWaitFor([&] { return !model.isBusy(); }, 15000);
}

// One model shown by both panels, as the application shares it between a document window and
// the settings window.
struct Panels
{
    ClaudeAssistantViewModel model;
    ClaudeAssistantView column{&model};
    ClaudeSettingsView pane{&model};
};

std::unique_ptr<Panels> shownPanels()
{
    auto panels = std::make_unique<Panels>();
    panels->column.show();
    panels->pane.show();
    return panels;
}

QString hint()
{
    return u"Kein API-Key hinterlegt. Trage ihn in den Einstellungen ein, um den Assistenten zu aktivieren."_s;
}

}

class TestWithKeyring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void saveStoresTheKeyAsUtf8Text_data();
    void saveStoresTheKeyAsUtf8Text();
    void saveReplacesTheKeyInOneItem();
    void keyStoredByAnotherProgramIsRead();
    void deleteRemovesTheItem();
    void storedItemThatIsNoKeyText_data();
    void storedItemThatIsNoKeyText();

    void modelFollowsTheKeyring();
    void refusedSaveKeepsTheOldKey();

    void keyFieldIsMasked();
    void saveNeedsANonBlankDraft_data();
    void saveNeedsANonBlankDraft();
    void saveTrimsTheDraftAndLeavesTheField();
    void paneShowsTheStoredKey();
    void removeEmptiesTheFieldAndBothPanels();
    void columnFollowsTheState();
    void panelsFollowTheLanguage();
};

void TestWithKeyring::initTestCase()
{
    programLog();
    QVERIFY2(!QStandardPaths::findExecutable(u"secret-tool"_s).isEmpty(), "secret-tool (libsecret-tools) is needed");
    QVERIFY2(secretServiceReachable(), "no Secret Service in this session");
    Sprache::setSystemSprachenFuerTests(QStringList());
    Sprache::setGewaehlteKennung(u"de"_s);
}

void TestWithKeyring::init()
{
    clearStore();
    QCOMPARE(storedItemCount(), 0);
}

void TestWithKeyring::cleanup()
{
    for (const QString &message : programLog().messages())
        QVERIFY2(!message.contains(testKeyMarker), "a key was logged");
    programLog().clear();
}

void TestWithKeyring::cleanupTestCase()
{
    // Nothing of the key reaches a file: not the settings, not anywhere in the (throwaway) home,
    // where only the keyring's encrypted file holds it.
    const QByteArray marker = testKeyMarker.toUtf8();
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.size() > 4 * 1024 * 1024 || !file.open(QIODevice::ReadOnly))
            continue;
        QVERIFY2(!file.readAll().contains(marker), qPrintable(file.fileName()));
    }
    Sprache::setSystemSprachenFuerTests(std::nullopt);
}

void TestWithKeyring::saveStoresTheKeyAsUtf8Text_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("a plain key") << u"sk-ant-test-api03-AbC_123"_s;
    QTest::newRow("letters beyond ASCII and outside the BMP") << u"sk-ant-test-schlüssel-€-😀"_s;
    QTest::newRow("white space is kept as given") << u"  sk-ant-test mit Lücke \t"_s;
}

void TestWithKeyring::saveStoresTheKeyAsUtf8Text()
{
    QFETCH(QString, key);
    QCOMPARE(saveNow(key), std::nullopt);
    // Another process sees exactly the UTF-8 bytes, without terminator or mark.
    QCOMPARE(storedText(), std::optional<QByteArray>(key.toUtf8()));
    const KeychainManager::LoadResult loaded = loadNow();
    QCOMPARE(loaded.error, std::nullopt);
    QCOMPARE(loaded.apiKey, std::optional<QString>(key));
}

void TestWithKeyring::saveReplacesTheKeyInOneItem()
{
    QCOMPARE(saveNow(u"sk-ant-test-erster"_s), std::nullopt);
    QCOMPARE(saveNow(u"sk-ant-test-zweiter"_s), std::nullopt);
    QCOMPARE(storedItemCount(), 1);
    QCOMPARE(storedText(), std::optional<QByteArray>("sk-ant-test-zweiter"));
    QCOMPARE(loadNow().apiKey, std::optional<QString>(u"sk-ant-test-zweiter"_s));
}

void TestWithKeyring::keyStoredByAnotherProgramIsRead()
{
    QVERIFY(storeFromAnotherProgram("sk-ant-test-von-aussen"));
    ClaudeAssistantViewModel model;
    QCOMPARE(model.state(), State::loading);
    QVERIFY(settled(model));
    QCOMPARE(model.state(), State::keyPresent);
    QCOMPARE(model.apiKey(), u"sk-ant-test-von-aussen"_s);
    QVERIFY(model.isEnabled());
}

void TestWithKeyring::deleteRemovesTheItem()
{
    QCOMPARE(saveNow(u"sk-ant-test-weg"_s), std::nullopt);
    QCOMPARE(deleteNow(), std::nullopt);
    QCOMPARE(storedItemCount(), 0);
    const KeychainManager::LoadResult loaded = loadNow();
    QCOMPARE(loaded.apiKey, std::nullopt);
    QCOMPARE(loaded.error, std::nullopt);
    // Nothing to remove is no failure.
    QCOMPARE(deleteNow(), std::nullopt);
}

void TestWithKeyring::storedItemThatIsNoKeyText_data()
{
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("expected"); // null: counts as no key

    QTest::newRow("robustness: binary item with bytes that are no UTF-8")
        << true << QByteArray("\xff\xfesk-ant-test") << QString();
    QTest::newRow("robustness: binary item ending inside a multi-byte sequence")
        << true << QByteArray("sk-ant-test\xc3") << QString();
    QTest::newRow("robustness: binary item with an encoded surrogate")
        << true << QByteArray("sk-ant-test\xed\xa0\x80") << QString();
    QTest::newRow("robustness: text item with invalid bytes from another program")
        << false << QByteArray("sk-ant-test\xff\x80") << QString();
    QTest::newRow("binary item holding UTF-8 text is that key")
        << true << u"sk-ant-test-binär"_s.toUtf8() << u"sk-ant-test-binär"_s;
}

void TestWithKeyring::storedItemThatIsNoKeyText()
{
    QFETCH(bool, binary);
    QFETCH(QByteArray, stored);
    QFETCH(QString, expected);
    QVERIFY(binary ? storeBinary(stored) : storeFromAnotherProgram(stored));

    const KeychainManager::LoadResult loaded = loadNow();
    QCOMPARE(loaded.error, std::nullopt);
    QCOMPARE(loaded.apiKey, expected.isNull() ? std::nullopt : std::optional<QString>(expected));

    auto panels = shownPanels();
    QVERIFY(settled(panels->model));
    if (!expected.isNull()) {
        QCOMPARE(panels->model.state(), State::keyPresent);
        return;
    }
    QCOMPARE(panels->model.state(), State::noKey);
    QCOMPARE(panels->pane.statusText()->text(), u"Nicht aktiviert"_s);
    QVERIFY(!panels->pane.removeButton()->isEnabled());
    QCOMPARE(panels->column.statusLabel()->text(), hint());

    // A new key takes its place.
    panels->pane.keyField()->setText(u"sk-ant-test-neu"_s);
    QTest::mouseClick(panels->pane.saveButton(), Qt::LeftButton);
    QVERIFY(settled(panels->model));
    QCOMPARE(panels->model.state(), State::keyPresent);
    QCOMPARE(loadNow().apiKey, std::optional<QString>(u"sk-ant-test-neu"_s));
}

void TestWithKeyring::modelFollowsTheKeyring()
{
    auto model = std::make_unique<ClaudeAssistantViewModel>();
    QVERIFY(settled(*model));
    QCOMPARE(model->state(), State::noKey);

    model->saveAPIKey(u"sk-ant-test-eins"_s);
    QVERIFY(model->isBusy());
    // Nothing changes before the keyring has confirmed the write.
    QCOMPARE(model->apiKey(), QString());
    QVERIFY(settled(*model));
    QCOMPARE(model->state(), State::keyPresent);
    QCOMPARE(model->apiKey(), u"sk-ant-test-eins"_s);
    QVERIFY(model->isEnabled());
    QVERIFY(!model->lastFailure());

    // The next run of the program starts with the key.
    model = std::make_unique<ClaudeAssistantViewModel>();
    QVERIFY(settled(*model));
    QCOMPARE(model->apiKey(), u"sk-ant-test-eins"_s);

    model->clearAPIKey();
    QVERIFY(settled(*model));
    QCOMPARE(model->state(), State::noKey);
    QVERIFY(!model->isEnabled());
    QCOMPARE(storedText(), std::nullopt);

    model = std::make_unique<ClaudeAssistantViewModel>();
    QVERIFY(settled(*model));
    QCOMPARE(model->state(), State::noKey);
}

void TestWithKeyring::refusedSaveKeepsTheOldKey()
{
    // Caught: a refused write used to show "Aktiv" for a key that was never stored, after the
    // old key had already been deleted.
    QCOMPARE(saveNow(u"sk-ant-test-alt"_s), std::nullopt);
    auto panels = shownPanels();
    QVERIFY(settled(panels->model));
    QCOMPARE(panels->model.apiKey(), u"sk-ant-test-alt"_s);

    QVERIFY(lockKeyring());
    panels->pane.keyField()->setText(u"sk-ant-test-neu"_s);
    QTest::mouseClick(panels->pane.saveButton(), Qt::LeftButton);
    QVERIFY(settled(panels->model));
    const bool unlocked = unlockKeyring();

    QCOMPARE(panels->model.state(), State::keyPresent);
    QCOMPARE(panels->model.apiKey(), u"sk-ant-test-alt"_s);
    QVERIFY(panels->model.lastFailure());
    QCOMPARE(panels->model.lastFailure()->operation, ClaudeAssistantViewModel::Operation::save);
    QCOMPARE(panels->model.lastFailure()->error.kind, Kind::accessDenied);
    QVERIFY(panels->pane.failureLabel()->isVisible());
    QCOMPARE(panels->pane.failureLabel()->text(),
             u"Der Schlüssel konnte nicht gespeichert werden: Der Zugriff auf den Schlüsselbund wurde verweigert."_s);
    QCOMPARE(panels->pane.keyField()->text(), u"sk-ant-test-neu"_s);
    QVERIFY(panels->pane.saveButton()->isEnabled());

    QVERIFY(unlocked);
    QCOMPARE(loadNow().apiKey, std::optional<QString>(u"sk-ant-test-alt"_s));

    // The next save that succeeds clears the explanation.
    QTest::mouseClick(panels->pane.saveButton(), Qt::LeftButton);
    QVERIFY(settled(panels->model));
    QCOMPARE(panels->model.apiKey(), u"sk-ant-test-neu"_s);
    QVERIFY(!panels->pane.failureLabel()->isVisible());
}

void TestWithKeyring::keyFieldIsMasked()
{
    auto panels = shownPanels();
    QLineEdit *field = panels->pane.keyField();
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QCOMPARE(field->placeholderText(), u"sk-ant-\u2026"_s);
    auto *label = panels->pane.findChild<QLabel *>(u"keyFieldLabel"_s);
    QVERIFY(label);
    QCOMPARE(label->text(), u"API-Schlüssel"_s);
    QCOMPARE(label->buddy(), field);
    QCOMPARE(panels->pane.width(), ClaudeSettingsView::FixedWidth);
}

void TestWithKeyring::saveNeedsANonBlankDraft_data()
{
    QTest::addColumn<QString>("draft");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty draft") << QString() << false;
    QTest::newRow("only spaces") << u"   "_s << false;
    QTest::newRow("tabs and line breaks") << u" \t\r\n\n "_s << false;
    QTest::newRow("no-break and ideographic spaces") << u"\u00a0\u3000"_s << false;
    QTest::newRow("a key") << u"sk-ant-test-a"_s << true;
    QTest::newRow("a key with white space around it") << u" \tsk-ant-test-a\n"_s << true;
}

void TestWithKeyring::saveNeedsANonBlankDraft()
{
    QFETCH(QString, draft);
    QFETCH(bool, enabled);
    auto panels = shownPanels();
    QVERIFY(settled(panels->model));
    panels->pane.keyField()->setText(draft);
    QCOMPARE(panels->pane.saveButton()->isEnabled(), enabled);
    QVERIFY(!panels->pane.removeButton()->isEnabled());
    // A click on the disabled button stores nothing.
    QTest::mouseClick(panels->pane.saveButton(), Qt::LeftButton);
    QVERIFY(settled(panels->model));
    QCOMPARE(storedItemCount(), enabled ? 1 : 0);
}

void TestWithKeyring::saveTrimsTheDraftAndLeavesTheField()
{
    auto panels = shownPanels();
    QVERIFY(settled(panels->model));
    const QString typed = u"  sk-ant-test-x \n\t"_s;
    panels->pane.keyField()->setText(typed);
    QTest::mouseClick(panels->pane.saveButton(), Qt::LeftButton);
    // While the keyring works, neither button can start another request.
    QVERIFY(!panels->pane.saveButton()->isEnabled());
    QVERIFY(!panels->pane.removeButton()->isEnabled());
    QVERIFY(settled(panels->model));

    QCOMPARE(panels->model.apiKey(), u"sk-ant-test-x"_s);
    QCOMPARE(storedText(), std::optional<QByteArray>("sk-ant-test-x"));
    QCOMPARE(panels->pane.keyField()->text(), typed);
    QCOMPARE(panels->pane.statusText()->text(), u"Aktiv"_s);
    QVERIFY(panels->pane.statusIcon()->isVisible());
    QVERIFY(panels->pane.removeButton()->isEnabled());
    QVERIFY(!panels->pane.failureLabel()->isVisible());
}

void TestWithKeyring::paneShowsTheStoredKey()
{
    QCOMPARE(saveNow(u"sk-ant-test-gespeichert"_s), std::nullopt);
    // Shown before the keyring has answered: the field takes the key when it comes.
    auto panels = shownPanels();
    QCOMPARE(panels->model.state(), State::loading);
    QVERIFY(!panels->pane.statusText()->isVisible());
    QVERIFY(!panels->pane.saveButton()->isEnabled());
    QVERIFY(!panels->pane.removeButton()->isEnabled());
    QVERIFY(settled(panels->model));
    QCOMPARE(panels->pane.keyField()->text(), u"sk-ant-test-gespeichert"_s);
    QCOMPARE(panels->pane.keyField()->echoMode(), QLineEdit::Password);
    QVERIFY(panels->pane.removeButton()->isEnabled());
    QCOMPARE(panels->pane.statusText()->text(), u"Aktiv"_s);

    // Shown again, it shows the stored key again, whatever was typed meanwhile.
    panels->pane.keyField()->setText(u"halb getippt"_s);
    panels->pane.hide();
    panels->pane.show();
    QCOMPARE(panels->pane.keyField()->text(), u"sk-ant-test-gespeichert"_s);

    // Saving it unchanged rewrites the same item.
    QTest::mouseClick(panels->pane.saveButton(), Qt::LeftButton);
    QVERIFY(settled(panels->model));
    QCOMPARE(storedItemCount(), 1);
    QCOMPARE(storedText(), std::optional<QByteArray>("sk-ant-test-gespeichert"));
}

void TestWithKeyring::removeEmptiesTheFieldAndBothPanels()
{
    QCOMPARE(saveNow(u"sk-ant-test-entfernen"_s), std::nullopt);
    auto panels = shownPanels();
    QVERIFY(settled(panels->model));
    QCOMPARE(panels->column.statusLabel()->text(), u"Aktiv"_s);

    QTest::mouseClick(panels->pane.removeButton(), Qt::LeftButton);
    QVERIFY(!panels->pane.removeButton()->isEnabled());
    QVERIFY(settled(panels->model));

    QCOMPARE(panels->pane.keyField()->text(), QString());
    QCOMPARE(panels->pane.statusText()->text(), u"Nicht aktiviert"_s);
    QVERIFY(!panels->pane.statusIcon()->isVisible());
    QVERIFY(!panels->pane.removeButton()->isEnabled());
    QVERIFY(!panels->pane.saveButton()->isEnabled());
    QCOMPARE(panels->column.statusLabel()->text(), hint());
    QCOMPARE(storedItemCount(), 0);

    ClaudeAssistantViewModel relaunched;
    QVERIFY(settled(relaunched));
    QCOMPARE(relaunched.state(), State::noKey);
}

void TestWithKeyring::columnFollowsTheState()
{
    auto panels = shownPanels();
    ClaudeAssistantView &column = panels->column;
    QCOMPARE(column.titleLabel()->text(), u"Claude-Assistent"_s);
    QVERIFY(column.minimumWidth() >= ClaudeAssistantView::MinimumWidth);
    // Until the keyring answers the column claims nothing.
    QVERIFY(!column.statusLabel()->isVisible());

    QVERIFY(settled(panels->model));
    QVERIFY(column.statusLabel()->isVisible());
    QCOMPARE(column.statusLabel()->text(), hint());

    panels->model.saveAPIKey(u"sk-ant-test-spalte"_s);
    QVERIFY(settled(panels->model));
    QCOMPARE(column.statusLabel()->text(), u"Aktiv"_s);
    // The column has no controls.
    QVERIFY(column.findChildren<QAbstractButton *>().isEmpty());
    QVERIFY(column.findChildren<QLineEdit *>().isEmpty());
}

void TestWithKeyring::panelsFollowTheLanguage()
{
    auto panels = shownPanels();
    QVERIFY(settled(panels->model));
    Sprache::setGewaehlteKennung(u"en"_s);
    const QString title = panels->column.titleLabel()->text();
    const QString save = panels->pane.saveButton()->text();
    const QString status = panels->pane.statusText()->text();
    Sprache::setGewaehlteKennung(u"de"_s);

    QCOMPARE(title, u"Claude Assistant"_s);
    QCOMPARE(save, u"Save"_s);
    QCOMPARE(status, u"Not Activated"_s);
    QCOMPARE(panels->column.titleLabel()->text(), u"Claude-Assistent"_s);
}

int runWithKeyring(int argc, char **argv)
{
    TestWithKeyring tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "KeyringTests.moc"
