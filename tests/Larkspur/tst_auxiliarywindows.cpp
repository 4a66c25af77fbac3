// The help, About and settings windows and their commands: one window per identifier however
// often it is asked for, the sizes, the About window's update section against a local feed
// server, the automatic check, the support links, and re-labelling on a change of language.
#include "ShellTestSupport.h"

#include "Larkspur/AboutView.h"
#include "Larkspur/AppIcon.h"
#include "Larkspur/AuxiliaryStyle.h"
#include "Larkspur/AuxiliaryWindows.h"
#include "Larkspur/Donation.h"
#include "Larkspur/DocumentMenus.h"
#include "Larkspur/HelpView.h"
#include "Larkspur/Unterstuetzung.h"

#include "DesignSystem/Schrift.h"
#include "DesignSystem/Sprache.h"
#include "EditorView/CodeEditorView.h"
#include "EditorView/EditorViewModel.h"
#include "EditorView/FindBar.h"
#include "DesignSystem/Textkatalog.h"
#include "Preview/PreviewFolderAccess.h"
#include "Settings/AppSettings.h"
#include "Settings/GeneralSettingsView.h"
#include "Settings/SettingsWindow.h"
#include "Settings/UpdateCheck.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// A version feed on 127.0.0.1: answers every GET with `status` and `body`, or, while `hold` is
// set, keeps the request open until release().
class FeedServer : public QObject
{
public:
    // Status and body are read when an answer is written, not when the request arrives, so a test
    // can still change them while a request is held.
    int status = 200;
    QByteArray body;
    // release() sets this back to false, so a test that wants to hold a second request has to set
    // it again.
    bool hold = false;
    // Counts requests whose headers have arrived completely, held ones included. Tests can thus
    // wait for a request that has not been answered yet.
    int requests = 0;

    // Listens on a free port picked by the system, so parallel test runs don't collide. One signal
    // may stand for several connections, hence the loop until none is pending.
    bool start()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // A socket from nextPendingConnection() is a child of the QTcpServer; this hands
                // it to the feed object instead.
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    // Meaningful only after start(), since the port is not known before the server listens.
    QString url() const { return u"http://127.0.0.1:%1/apps/larkspur/version.json"_s.arg(m_server.serverPort()); }
    // Answers the held requests with the current status and body. The flag and the list are reset
    // first, so a request arriving from now on is answered at once and isn't mixed with the ones
    // being worked off.
    void release()
    {
        hold = false;
        const QList<QPointer<QTcpSocket>> waiting = std::exchange(m_waiting, {});
        for (const QPointer<QTcpSocket> &socket : waiting) {
            // The QPointer is null when the socket was destroyed while its request was waiting.
            if (socket)
                answer(socket);
        }
    }

private:
    // A request may arrive in several pieces, so the bytes are gathered per socket until the blank
    // line that ends the headers. A GET has no body, so the request is complete there.
    void read(QTcpSocket *socket)
    {
        QByteArray &seen = m_buffers[socket];
        seen += socket->readAll();
        if (!seen.contains("\r\n\r\n"))
            return;
        // Emptied once a request is complete; otherwise its blank line would make the next bytes
        // on this socket count as another request.
        seen.clear();
        ++requests;
        if (hold)
            m_waiting.append(socket);
        else
            answer(socket);
    }
    // Writes a complete answer and closes. Content-Length is the body's size in bytes, and
    // disconnectFromHost() lets the written data go out before the connection ends.
    void answer(QTcpSocket *socket)
    {
        socket->write("HTTP/1.1 " + QByteArray::number(status)
                      + " Answer\r\nContent-Type: application/json\r\n"
                        "Content-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_waiting;
};

// Receives what QDesktopServices::openUrl hands to the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // In order of opening, duplicates kept, so a test can compare exactly which links were opened
    // and how often.
    QList<QUrl> opened;
public Q_SLOTS:
    // Called by its name, "open", through Qt's meta-object system. It must therefore stay a slot
    // (or otherwise invokable), and renaming it means changing the setUrlHandler() calls too.
    void open(const QUrl &url) { opened.append(url); }
};

// Counts hidden windows as well, because topLevelWidgets() lists them. Zero therefore means that
// the window was destroyed, not merely closed.
int windowsNamed(const QString &identifier)
{
    int count = 0;
    for (QWidget *window : QApplication::topLevelWidgets())
        count += window->objectName() == identifier ? 1 : 0;
    return count;
}

// The About view inside an auxiliary window, or null when the window is null, of another class or
// shows something else. A change of language replaces the content, so tests fetch the view again
// afterwards instead of keeping the old pointer.
AboutView *aboutView(QWidget *window)
{
    auto *auxiliary = qobject_cast<AuxiliaryWindow *>(window);
    return auxiliary ? qobject_cast<AboutView *>(auxiliary->content()) : nullptr;
}

// The same for the help view: null when the window does not hold one.
HelpView *helpView(QWidget *window)
{
    auto *auxiliary = qobject_cast<AuxiliaryWindow *>(window);
    return auxiliary ? qobject_cast<HelpView *>(auxiliary->content()) : nullptr;
}

// Separators appear as "---", so comparing the list checks the grouping of the commands as well as
// their order.
QStringList menuTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts.append(action->isSeparator() ? u"---"_s : action->text());
    return texts;
}

} // namespace

// The tests share one process, so settings, language and link handlers are global state. init()
// and cleanup() put it back between tests; what a single test changes beyond that, it restores
// with a scope guard.
class AuxiliaryWindowsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppSettings> m_settings;
    // Built with a bare pointer to m_settings, so it has to be destroyed before the settings are.
    std::unique_ptr<AuxiliaryWindows> m_windows;
    std::unique_ptr<FeedServer> m_feed;
    // Registered as the handler for https and mailto links during the whole run, hence a member
    // that init() empties rather than an object made for each test.
    UrlCatcher m_urls;

    // Sets the language and checks that it really took effect, since a language without a text
    // file would fall back to another one. A failed comparison returns from this helper alone, not
    // from the calling test.
    void useLanguage(const QString &code)
    {
        Sprache::setGewaehlteKennung(code);
        QCOMPARE(Sprache::wirksameKennung(), code);
    }

private Q_SLOTS:
    // Pins the system languages to German, so that the expected texts do not depend on the
    // machine. The URL handlers catch the links before they reach a browser or mail program.
    void initTestCase()
    {
        Sprache::setSystemSprachenFuerTests(QStringList{u"de-DE"_s});
        useLanguage(u"de"_s);
        QDesktopServices::setUrlHandler(u"https"_s, &m_urls, "open");
        QDesktopServices::setUrlHandler(u"mailto"_s, &m_urls, "open");
    }
    // Takes back the handlers before m_urls is destroyed and drops the list of system languages
    // made for the tests.
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(u"https"_s);
        QDesktopServices::unsetUrlHandler(u"mailto"_s);
        Sprache::setSystemSprachenFuerTests(std::nullopt);
    }

    // The feed must be listening before its address is stored, because the port is part of it. The
    // address then stands in the settings before anything that checks for updates is created.
    void init()
    {
        m_feed = std::make_unique<FeedServer>();
        QVERIFY(m_feed->start());
        QSettings().setValue(u"updateFeedURL"_s, m_feed->url());
        m_settings = std::make_unique<AppSettings>();
        // Switched off so that opening the About window makes no request by itself; tests that
        // count requests start from zero and turn it on when they need it.
        m_settings->setCheckForUpdatesAtLaunch(false);
        m_windows = std::make_unique<AuxiliaryWindows>(m_settings.get());
        m_urls.opened.clear();
    }
    // Runs after a failed test too, so the next one starts with German texts, cleared settings and
    // no leftover window. The windows go before the settings they point to, and the feed goes last
    // of the three.
    void cleanup()
    {
        m_windows.reset();
        m_settings.reset();
        m_feed.reset();
        QSettings().clear();
        useLanguage(u"de"_s);
        // Both windows must be gone, not just hidden: they may not outlive the AuxiliaryWindows
        // object that opened them.
        QCOMPARE(windowsNamed(AuxiliaryWindows::helpIdentifier), 0);
        QCOMPARE(windowsNamed(AuxiliaryWindows::aboutIdentifier), 0);
    }

    // --- One window per identifier ---

    void oneWindowPerIdentifier_data()
    {
        // The command is the object name under which its QAction is found below AuxiliaryWindows,
        // so renaming such an object breaks the rows.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("help command: the help window") << u"helpCommand"_s << QString(AuxiliaryWindows::helpIdentifier);
        QTest::newRow("about command: the About window")
            << u"aboutCommand"_s << QString(AuxiliaryWindows::aboutIdentifier);
        // The update command has no window of its own. It must end in the About window, whether
        // that is new, open or closed before.
        QTest::newRow("update command: the About window, no second one")
            << u"updateCommand"_s << QString(AuxiliaryWindows::aboutIdentifier);
    }
    void oneWindowPerIdentifier()
    {
        QFETCH(QString, command);
        QFETCH(QString, identifier);
        auto *action = m_windows->findChild<QAction *>(command);
        QVERIFY(action);

        action->trigger();
        QPointer<QWidget> first = AuxiliaryWindows::findWindow(identifier);
        QVERIFY(first);
        QVERIFY(first->isVisible());
        // Asks through the other command in between, so that both routes have to meet in the same
        // window.
        if (command == u"updateCommand"_s)
            m_windows->aboutMenuCommand()->trigger();
        action->trigger();
        QCOMPARE(windowsNamed(identifier), 1);
        QCOMPARE(AuxiliaryWindows::findWindow(identifier), first.data());

        // Closed and asked for again: the same window comes back.
        first->close();
        QVERIFY(!first->isVisible());
        action->trigger();
        // The QPointer would be null had closing deleted the window. Closing only hides it, and
        // the command shows the same object again.
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QCOMPARE(windowsNamed(identifier), 1);

        // Escape closes it as well.
        first->activateWindow();
        // The window was just shown again; the key is sent once it is active, as a user's Escape
        // would be.
        QVERIFY(QTest::qWaitForWindowActive(first));
        QTest::keyClick(first, Qt::Key_Escape);
        QVERIFY(!first->isVisible());
    }

    // Asks three times, directly, through the command and directly again. The returned pointer and
    // the count must both show a single window.
    void settingsWindowIsSingle()
    {
        SettingsWindow *first = m_windows->openSettings();
        QVERIFY(first);
        m_windows->settingsMenuCommand()->trigger();
        QCOMPARE(m_windows->openSettings(), first);
        QCOMPARE(windowsNamed(AuxiliaryWindows::settingsIdentifier), 1);
        QVERIFY(first->isVisible());
    }

    // The settings list the preview's released folders, follow a release from the preview, and
    // give one up for good.
    void settingsReleaseThePreviewsFolders()
    {
        QTemporaryDir site;
        QVERIFY(QDir(site.path()).mkpath(u"blog"_s));
        // The canonical path, because the temporary folder may be reached through a symbolic link
        // and the list entry is looked up by exact text.
        const QString root = QFileInfo(site.path()).canonicalFilePath();
        const QString page = root + u"/blog/post.html"_s;
        PreviewFolderAccess &access = PreviewFolderAccess::shared();
        // Replaces the folder dialog with a function that picks the root at once, so the request
        // below runs without a user.
        access.setFolderDialog([root](const PreviewFolderAccess::FolderDialogRequest &) { return root; });
        // shared() outlives this test. The guard removes the dialog function and the release even
        // when a QVERIFY returns early, so later tests find neither.
        const auto restore = qScopeGuard([&access, root] {
            access.setFolderDialog({});
            access.release(root);
        });

        SettingsWindow *window = m_windows->openSettings();
        auto *list = window->generalView()->findChild<QListWidget *>(u"releasedFoldersList"_s);
        auto *release = window->generalView()->findChild<QPushButton *>(u"releaseButton"_s);
        QVERIFY(list && release);
        // Counts are compared with this starting value, so the test doesn't depend on the shared
        // list being empty.
        const qsizetype before = list->count();
        QCOMPARE(access.requestAccessFor(page), std::optional<QString>(root));
        // The window was opened before the release and nobody refreshes it here, so the new row
        // shows that the list follows the shared object by itself.
        QCOMPARE(list->count(), before + 1);
        QListWidgetItem *item = list->findItems(root, Qt::MatchExactly).value(0);
        QVERIFY(item);

        // The button works on the current row, so the row has to be chosen before the click.
        list->setCurrentItem(item);
        QTest::mouseClick(release, Qt::LeftButton);
        QVERIFY(!access.releasedFolders().contains(root));
        QCOMPARE(list->count(), before);
        QVERIFY(list->findItems(root, Qt::MatchExactly).isEmpty());
        // Forgotten, also for the next launch.
        QVERIFY(!PreviewFolderAccess().releasedFolders().contains(root));
    }

    // The settings list the sites allowed to run PHP, follow a choice made in the preview, and
    // take one back for good: the preview asks again.
    void settingsTakeBackAPhpPermission()
    {
        QTemporaryDir site;
        QVERIFY(site.isValid());
        const QString root = QFileInfo(site.path()).canonicalFilePath();
        PreviewFolderAccess &access = PreviewFolderAccess::shared();
        // A permission has three states: allowed, declined and, as nullopt, not decided. The guard
        // returns this site to the last one however the test ends.
        const auto restore = qScopeGuard([&access, root] { access.setPhpAllowed(root, std::nullopt); });

        SettingsWindow *window = m_windows->openSettings();
        auto *list = window->generalView()->findChild<QListWidget *>(u"phpSitesList"_s);
        auto *revoke = window->generalView()->findChild<QPushButton *>(u"revokePhpButton"_s);
        QVERIFY(list && revoke);
        const qsizetype before = list->count();
        access.setPhpAllowed(root, false); // declined sites are not listed
        QCOMPARE(list->count(), before);
        access.setPhpAllowed(root, true);
        QCOMPARE(list->count(), before + 1);
        QListWidgetItem *item = list->findItems(root, Qt::MatchExactly).value(0);
        QVERIFY(item);

        list->setCurrentItem(item);
        QTest::mouseClick(revoke, Qt::LeftButton);
        // Revoking leads back to "not decided" rather than "declined". With false here the site
        // would count as refused instead of being asked about again.
        QCOMPARE(access.phpAllowed(root), std::nullopt);
        QCOMPARE(list->count(), before);
        QVERIFY(list->findItems(root, Qt::MatchExactly).isEmpty());
        // Forgotten, also for the next launch.
        QCOMPARE(PreviewFolderAccess().phpAllowed(root), std::nullopt);
        QVERIFY(!PreviewFolderAccess().phpAllowedSites().contains(root));
    }

    // The menus of a document window of the application carry the commands, and the keys reach
    // them from the window.
    void documentMenusAndKeys()
    {
        // A complete application with its own auxiliary windows. The m_windows of init() exists
        // beside it but opens nothing in this test, so findWindow() and windowsNamed() see the
        // application's windows alone. Held by pointer so that it can be destroyed before the last
        // check.
        auto app = std::make_unique<LarkspurApp>(LaunchTiming::real(), nullptr, std::make_unique<RecordingPrompts>());
        ContentView *window = app->documents()->newDocument();
        DocumentMenus *menus = DocumentMenus::of(window);
        QVERIFY(menus && menus->helpMenu());
        QCOMPARE(menus->helpMenu()->title(), u"&Hilfe"_s);
        QCOMPARE(menuTexts(menus->helpMenu()),
                 (QStringList{u"Larkspur-Hilfe"_s, u"Nach Updates suchen …"_s, u"---"_s, u"Rückmeldung schreiben"_s,
                              u"Larkspur unterstützen"_s, u"---"_s, u"Über Larkspur"_s}));
        // The help menu has to be the last one in the menu bar, and the settings command the last
        // entry of the edit menu.
        QCOMPARE(window->menuBar()->actions().constLast()->menu(), menus->helpMenu());
        QCOMPARE(menus->editMenu()->actions().constLast()->text(), u"Einstellungen …"_s);
        // A second window shares the same commands.
        ContentView *second = app->documents()->newDocument();
        // Compares the QAction pointers, not the texts: both windows show the same action, so a
        // change of its label or state reaches them together.
        QCOMPARE(DocumentMenus::of(second)->helpMenu()->actions().constFirst(),
                 menus->helpMenu()->actions().constFirst());

        AuxiliaryWindows *windows = app->auxiliaryWindows();
        // contains() rather than equality, because the command answers to more than one key: F1 is
        // tried below as well.
        QVERIFY(windows->helpMenuCommand()->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Question)));
        QVERIFY(windows->settingsMenuCommand()->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Comma)));

        // Shortcuts are handled by the active window, and each auxiliary window that opens takes
        // that place. The document window is therefore activated again before every key.
        auto activate = [](QWidget *w) {
            w->activateWindow();
            w->raise();
            return QTest::qWaitForWindowActive(w);
        };
        QVERIFY(activate(window));
        QTest::keyClick(window, Qt::Key_F1);
        QPointer<QWidget> help = AuxiliaryWindows::findWindow(AuxiliaryWindows::helpIdentifier);
        QVERIFY(help && help->isVisible());
        help->close();
        QVERIFY(activate(window));
        QTest::keyClick(window, Qt::Key_Question, Qt::ControlModifier);
        // The pointer from the F1 step is still valid, so the second key brought back the closed
        // window instead of building another.
        QVERIFY(help && help->isVisible());
        QCOMPARE(windowsNamed(AuxiliaryWindows::helpIdentifier), 1);

        QVERIFY(activate(window));
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        QWidget *settings = AuxiliaryWindows::findWindow(AuxiliaryWindows::settingsIdentifier);
        QVERIFY(settings && settings->isVisible());

        // The documents are closed before the application object is destroyed. The settings window
        // is left open on purpose: it has to go with the application.
        app->documents()->closeAll();
        app.reset();
        QCOMPARE(windowsNamed(AuxiliaryWindows::settingsIdentifier), 0);
    }

    // --- Sizes ---

    void helpWindowResizesDownToItsContentOnly()
    {
        QWidget *window = m_windows->openHelp();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->minimumWidth() >= HelpView::MinimumWidth);
        QVERIFY(window->minimumHeight() >= HelpView::MinimumHeight);
        // A maximum far above the minimum shows that the window is resizable, unlike the About
        // window, whose two sizes are equal.
        QVERIFY(window->maximumWidth() > 2000);

        // Asks for less than the minimum. The size of a shown window may change only after events
        // have been handled, hence the waiting checks.
        window->resize(200, 200);
        QTRY_VERIFY(window->width() >= HelpView::MinimumWidth && window->height() >= HelpView::MinimumHeight);
        window->resize(900, 1000);
        QTRY_COMPARE(window->size(), QSize(900, 1000));

        // At the narrowest width no text is cut short.
        window->resize(window->minimumSize());
        QTRY_COMPARE(window->size(), window->minimumSize());
        const QList<QLabel *> labels = helpView(window)->findChildren<QLabel *>();
        // Guards the loop below: without labels it would pass without having checked anything.
        QVERIFY(labels.size() >= 15);
        for (QLabel *label : labels) {
            // Only wrapping labels have a height that depends on their width. A label is cut when
            // it is lower than heightForWidth() demands at its present width.
            if (label->wordWrap() && label->isVisibleTo(window))
                QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
        }
    }

    void helpWindowOpensWhollyOnTheScreen()
    {
        QWidget *window = m_windows->openHelp();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The available area leaves out panels and docks, and the frame geometry includes the
        // title bar, so the whole window is checked and not just its content. On failure the
        // message gives position and size.
        const QRect area = window->screen()->availableGeometry();
        QVERIFY2(
            area.contains(window->frameGeometry()),
            qPrintable(u"%1 %2 %3 %4"_s.arg(window->x()).arg(window->y()).arg(window->width()).arg(window->height())));
    }

    void placementKeepsTheWindowOnTheScreen_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("placed");
        // Room kept for the window's frame, which the size passed to placement() does not include.
        const int frame = AuxiliaryWindows::FrameAllowance;
        // The help window asks for 600 x 640 and needs at least 480 x 520.
        QTest::newRow("large screen: as asked, centred")
            << QRect(0, 0, 1920, 1080) << QRect(660, 220 - frame / 2, 600, 640);
        // Centred across: (1366 - 600) / 2 = 383. The wished height of 640 does not fit into 600,
        // so the window starts at the area's top, 32, and gets 600 less the frame allowance.
        QTest::newRow("low screen: lower, the title bar on the screen")
            << QRect(0, 32, 1366, 600) << QRect(383, 32, 600, 600 - frame);
        // Across: 1920 + (1280 - 600) / 2 = 2260. Down: (1024 - 640) / 2 = 192, less half the
        // frame allowance. The 168 is written out, so this row holds only while that half is 24;
        // the first row computes it instead.
        QTest::newRow("second screen: on it") << QRect(1920, 0, 1280, 1024) << QRect(2260, 168, 600, 640);
        // An area of 400 x 400 cannot hold 480 x 520. The minimum size wins, and the window sits
        // in the area's corner and reaches beyond it to the right and below.
        QTest::newRow("screen below the minimum: the minimum, from the corner")
            << QRect(0, 0, 400, 400) << QRect(0, 0, 480, 520);
    }
    // placement() works on plain rectangles: the available area, the size asked for and the
    // smallest size allowed. Screens that the test machine does not have can thus be tried.
    void placementKeepsTheWindowOnTheScreen()
    {
        QFETCH(QRect, area);
        QFETCH(QRect, placed);
        QCOMPARE(AuxiliaryWindows::placement(area, QSize(600, 640), QSize(480, 520)), placed);
    }

    // At every interface size the windows wrap their texts or grow: no text is cut. The About
    // window shows its longest outcome line; the document window its find and replace bar.
    void noWindowCutsAText_data()
    {
        QTest::addColumn<int>("size");
        // One row for each whole size between the smallest and the largest, both included, so a
        // window that breaks at one size is named by its row.
        for (int size = int(Schrift::kleinstes); size <= int(Schrift::groesstes); ++size)
            QTest::addRow("interface size %d", size) << size;
    }
    void noWindowCutsAText()
    {
        QFETCH(int, size);
        // applyInterfaceFont() reads the stored size, so the setting is written first, and both
        // come before the first window is opened. The guard repeats the two steps in the same
        // order to return to the default size.
        QSettings().setValue(u"schriftgroesse"_s, double(size));
        LarkspurApp::applyInterfaceFont();
        const auto restore = qScopeGuard([] {
            QSettings().remove(u"schriftgroesse"_s);
            LarkspurApp::applyInterfaceFont();
        });

        // A long version number, so that the outcome line needs about as much room as it ever
        // will. The window is measured after that line has appeared.
        m_feed->body = R"({"version": "99.10.100"})";
        QWidget *about = m_windows->openAbout();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        aboutView(about)->checkButton()->click();
        QTRY_VERIFY(aboutView(about)->availableLine()->isVisible());
        // Waits because the layout may settle only after further events. An empty list means that
        // every visible label and button has room for its text; on failure the comparison names
        // the ones that don't.
        QTRY_COMPARE(cutTexts(about), QStringList());

        QWidget *help = m_windows->openHelp();
        QVERIFY(QTest::qWaitForWindowExposed(help));
        QTRY_COMPARE(cutTexts(help), QStringList());

        SettingsWindow *settings = m_windows->openSettings();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        // cutTexts() skips hidden widgets, and only the current tab's page is visible, so each tab
        // is brought to the front in turn.
        for (int tab = 0; tab < settings->tabs()->count(); ++tab) {
            settings->tabs()->setCurrentIndex(tab);
            QTRY_COMPARE(cutTexts(settings), QStringList());
        }

        DocumentController documents(nullptr, nullptr, std::make_unique<RecordingPrompts>());
        ContentView *window = documents.newDocument();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Shows the replace bar first, as it would otherwise be hidden and thus skipped.
        window->editorViewModel()->showReplaceBar();
        QTRY_COMPARE(cutTexts(window), QStringList());
        // The find field keeps room for a search, however many options stand beside it.
        QLineEdit *field = window->codeEditor()->findBar()->findField();
        // cutTexts() looks at labels and buttons, not at input fields, so the search field has its
        // own check: at least 20 average characters of the current font.
        QVERIFY2(field->width() >= 20 * field->fontMetrics().averageCharWidth(),
                 qPrintable(QString::number(field->width())));
        // Closes the window while its controller still exists; the controller is a local object
        // that ends with this test.
        documents.closeAll();
    }

    // The About window's icon is the installed picture, drawn by the program: its colours stand
    // where the file puts them.
    void iconIsDrawnFromTheInstalledPicture_data()
    {
        // The points are pixels of the picture rendered at 128 x 128, each placed on a different
        // part of the drawing.
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("colour");
        // The gradient starts at y 10 and runs over 104 units, so y 100 lies at 90 / 104, about
        // 0.87 of the way. Red then is 0xfb - 23 * 0.87, about 231 of 255; green and blue are
        // worked out the same way.
        const double down = (100 - 10) / 104.0; // the page's gradient at y 100
        // The expected alpha is 0, so a picture painted on an opaque background fails here.
        QTest::newRow("outside the page: transparent") << QPoint(2, 2) << QColor(0, 0, 0, 0);
        QTest::newRow("page near its foot: the gradient's lower colour")
            << QPoint(30, 100)
            << QColor::fromRgbF(float((0xfb + (0xe4 - 0xfb) * down) / 255), float((0xfb + (0xe6 - 0xfb) * down) / 255),
                                float((0xfa + (0xe8 - 0xfa) * down) / 255));
        QTest::newRow("the page's border") << QPoint(14, 60) << QColor(0x8e, 0x90, 0x92);
        QTest::newRow("the bracket's upper end, a round cap") << QPoint(44, 40) << QColor(0x14, 0x14, 0x14);
        QTest::newRow("the top blossom") << QPoint(100, 28) << QColor(0x6d, 0x5b, 0xd0);
        QTest::newRow("the left leaf, turned") << QPoint(96, 88) << QColor(0x84, 0xbd, 0x00);
    }
    // Renders the same resource that the program uses and compares one pixel per row, alpha
    // included.
    void iconIsDrawnFromTheInstalledPicture()
    {
        QFETCH(QPoint, at);
        QFETCH(QColor, colour);
        QFile file(AppIcon::resource.toString());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QImage image = AppIcon::render(file.readAll(), 128);
        QCOMPARE(image.size(), QSize(128, 128));
        const QColor drawn = image.pixelColor(at);
        // Allows a difference of 3 per channel, since rounding and edge smoothing can shift a
        // colour slightly.
        const auto near = [](int a, int b) { return qAbs(a - b) <= 3; };
        QVERIFY2(near(drawn.red(), colour.red()) && near(drawn.green(), colour.green())
                     && near(drawn.blue(), colour.blue()) && near(drawn.alpha(), colour.alpha()),
                 qPrintable(drawn.name(QColor::HexArgb) + u" "_s + colour.name(QColor::HexArgb)));
    }

    // Three ways for a picture to be unusable: markup that breaks off, valid markup without the
    // view box that gives it its scale, and no bytes at all.
    void unreadablePictureGivesNoIcon_data()
    {
        QTest::addColumn<QByteArray>("svg");
        QTest::newRow("not XML") << QByteArray("<svg viewBox=\"0 0 8 8\"><rect");
        QTest::newRow("no view box") << QByteArray("<svg><rect x=\"0\" y=\"0\" width=\"4\" height=\"4\"/></svg>");
        QTest::newRow("empty") << QByteArray();
    }
    // The result has to be a null image, which a caller can recognise, and not an empty picture of
    // the requested size.
    void unreadablePictureGivesNoIcon()
    {
        QFETCH(QByteArray, svg);
        QVERIFY(AppIcon::render(svg, 32).isNull());
    }

    // Equal minimum and maximum sizes mean that the user cannot resize the window. It still has to
    // grow with its content, so both limits must move together.
    void aboutWindowHasExactlyItsContentsSize()
    {
        QWidget *window = m_windows->openAbout();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QCOMPARE(aboutView(window)->width(), AboutView::FixedWidth);
        // Taken before any check has run, to compare with the size once the outcome line is shown.
        const QSize idle = window->size();

        m_feed->body = R"({"version": "99.0"})";
        aboutView(window)->checkButton()->click();
        // Waits for the result first and only then for the new height, so a failure tells whether
        // the check or the layout is at fault.
        QTRY_VERIFY(aboutView(window)->update()->result().has_value());
        // The outcome's lines make the window taller; it stays fixed at its new size.
        QTRY_VERIFY(window->height() > idle.height());
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QCOMPARE(window->width(), idle.width());
    }

    // --- The update section ---

    void aboutStates_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown"); // object name of the visible outcome line
        QTest::addColumn<QString>("text");
        // Handed to QTest::ignoreMessage(), which compares the whole text, so it must match the
        // logged line exactly. Empty for outcomes that log no error.
        QTest::addColumn<QByteArray>("logged"); // the error line of each check, if any

        // Taken from the program, so the "up to date" row stays right when the version changes.
        const QString current = UpdateCheck::currentVersion();
        const QString failed = u"Die Prüfung ist fehlgeschlagen. Besteht eine Internetverbindung?"_s;
        QTest::newRow("up to date: the feed names the running version")
            << 200 << (R"({"version": ")" + current.toUtf8() + R"("})") << u"upToDateLine"_s
            << u"Version %1 ist aktuell."_s.arg(current) << QByteArray();
        QTest::newRow("update available: the feed names a newer version")
            << 200 << QByteArray(R"({"version": "99.0.1"})") << u"availableLine"_s << u"Version 99.0.1 ist verfügbar."_s
            << QByteArray();
        QTest::newRow("failed: the server answers 500")
            << 500 << QByteArray("{}") << u"failedLine"_s << failed << QByteArray("update check: unexpected response");
        // The answer is 200 and valid JSON, but the version is the number 2. It is not converted
        // into a string: a member of the wrong type counts as a failed check with a message of its
        // own.
        QTest::newRow("failed: the feed's version is a number")
            << 200 << QByteArray(R"({"version": 2})") << u"failedLine"_s << failed
            << QByteArray("update check failed: the feed's member \"version\" is not a string");
    }
    // Walks through idle, checking, outcome and a second check. Holding the feed's answer keeps
    // the checking state in place for as long as the test looks at it.
    void aboutStates()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        QFETCH(QString, text);
        QFETCH(QByteArray, logged);

        QWidget *window = m_windows->openAbout();
        AboutView *view = aboutView(window);
        QVERIFY(view);
        QCOMPARE(view->versionLabel()->text(), u"Version %1"_s.arg(UpdateCheck::currentVersion()));
        const QList<QWidget *> lines = {view->upToDateLine(), view->availableLine(), view->failedLine()};

        // Idle: the button and nothing else; no request was made.
        QVERIFY(view->checkButton()->isEnabled());
        QCOMPARE(view->checkButton()->text(), u"Nach Update suchen"_s);
        QVERIFY(!view->progressIndicator()->isVisible());
        for (QWidget *line : lines)
            QVERIFY(!line->isVisible());
        QCOMPARE(m_feed->requests, 0);

        // Checking: a busy indicator in a disabled button, still no outcome.
        m_feed->status = status;
        m_feed->body = body;
        m_feed->hold = true;
        // Must be announced before the check that logs it. Each call covers one message, so the
        // second check below announces it again, and a message that never comes fails the test.
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtCriticalMsg, logged.constData());
        view->checkButton()->click();
        // Compared directly after the click, without waiting: the view has to show the new state
        // before the click returns, or a second click could slip in.
        QVERIFY(!view->checkButton()->isEnabled());
        QVERIFY(view->progressIndicator()->isVisible());
        QVERIFY(view->checkButton()->text().isEmpty());
        // The request has reached the feed but is held there, so the lines below are checked while
        // the answer is certainly outstanding.
        QTRY_COMPARE(m_feed->requests, 1);
        for (QWidget *line : lines)
            QVERIFY(!line->isVisible());

        // The outcome: exactly its line.
        m_feed->release();
        QTRY_VERIFY(!view->update()->isChecking());
        // Compares every line with the expected one, so a second visible outcome fails just as a
        // missing one does.
        for (QWidget *line : lines)
            QCOMPARE(line->isVisible(), line->objectName() == shown);
        auto *visible = view->findChild<AuxiliaryStyle::SymbolLabel *>(shown);
        QCOMPARE(visible->label()->text(), text);
        QVERIFY(view->checkButton()->isEnabled());
        QCOMPARE(view->checkButton()->text(), u"Nach Update suchen"_s);
        QVERIFY(!view->progressIndicator()->isVisible());

        // The button that opens the download page belongs to the "available" outcome alone. Its
        // click ends in m_urls, where exactly one address must arrive.
        if (shown == u"availableLine"_s) {
            QVERIFY(view->openPageButton()->isVisible());
            view->openPageButton()->click();
            QCOMPARE(m_urls.opened, QList<QUrl>{UpdateCheck::downloadPageURL()});
        } else {
            QVERIFY(!view->openPageButton()->isVisible());
        }

        // Another attempt: the old outcome goes while the new check runs, then comes back.
        m_feed->hold = true;
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtCriticalMsg, logged.constData());
        view->checkButton()->click();
        QTRY_COMPARE(m_feed->requests, 2);
        for (QWidget *line : lines)
            QVERIFY(!line->isVisible());
        m_feed->release();
        QTRY_VERIFY(view->findChild<QWidget *>(shown)->isVisible());
    }

    // Combines the preference with the command used to open the window. In both pairs the
    // preference alone decides whether a check starts.
    void automaticCheck_data()
    {
        QTest::addColumn<bool>("checkAtLaunch");
        QTest::addColumn<bool>("fromUpdateCommand");
        QTest::newRow("preference off: no request until the button is pressed") << false << false;
        QTest::newRow("preference off, update command: it opens the window, no check") << false << true;
        QTest::newRow("preference on: the first showing checks at once") << true << false;
        QTest::newRow("preference on, update command: one check, by the window") << true << true;
    }
    void automaticCheck()
    {
        QFETCH(bool, checkAtLaunch);
        QFETCH(bool, fromUpdateCommand);
        m_settings->setCheckForUpdatesAtLaunch(checkAtLaunch);
        // Version "0" is not newer than any running version, so the outcome is "up to date".
        // Holding the answer keeps the check running while its signs are compared.
        m_feed->body = R"({"version": "0"})";
        m_feed->hold = true;

        (fromUpdateCommand ? m_windows->updateMenuCommand() : m_windows->aboutMenuCommand())->trigger();
        QWidget *window = AuxiliaryWindows::findWindow(AuxiliaryWindows::aboutIdentifier);
        AboutView *view = aboutView(window);
        QVERIFY(view && window->isVisible());
        // check() announces itself before it returns, so the state is visible at once.
        QCOMPARE(view->update()->isChecking(), checkAtLaunch);
        QCOMPARE(view->checkButton()->isEnabled(), !checkAtLaunch);
        QCOMPARE(view->progressIndicator()->isVisible(), checkAtLaunch);
        QCOMPARE(view->hasCheckedAutomatically(), checkAtLaunch);
        // Nothing more to see without the preference: no check is running, so no request can still
        // be on its way, and a count of 0 is final.
        if (!checkAtLaunch) {
            QCOMPARE(m_feed->requests, 0);
            return;
        }
        QTRY_COMPARE(m_feed->requests, 1);
        m_feed->release();
        QTRY_VERIFY(view->update()->result().has_value());

        // Closed and opened again, with its content: no second check; the outcome stays.
        window->close();
        m_windows->aboutMenuCommand()->trigger();
        // The window still holds the same view, and the view remembers that it has checked by
        // itself. That is why showing it again starts nothing and the old outcome stays.
        QCOMPARE(aboutView(window), view);
        QVERIFY(!view->update()->isChecking());
        QVERIFY(view->upToDateLine()->isVisible());
        // Still one request, also when the update command opened the window: the command adds no
        // check to the one the window makes.
        QCOMPARE(m_feed->requests, 1);
    }

    // The preference is read when the window is shown, not just when it is built. The view has not
    // checked by itself yet, so the next showing makes up for it.
    void automaticCheckFollowsThePreference()
    {
        // The window was built with the preference off and is shown again after it was turned on.
        QWidget *window = m_windows->openAbout();
        AboutView *view = aboutView(window);
        QVERIFY(!view->update()->isChecking());
        window->close();
        m_feed->body = R"({"version": "0"})";
        m_settings->setCheckForUpdatesAtLaunch(true);
        m_windows->openAbout();
        QVERIFY(view->update()->isChecking());
        QTRY_VERIFY(view->update()->result().has_value());
        QCOMPARE(m_feed->requests, 1);
    }

    // --- Support links ---

    void percentEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("ASCII letters and digits stay") << u"Larkspur2Zz09"_s << u"Larkspur2Zz09"_s;
        // Stricter than QUrl::toPercentEncoding(), which leaves these four marks as they are. Only
        // ASCII letters and digits stay unencoded.
        QTest::newRow("the unreserved marks are encoded too") << u"-._~"_s << u"%2D%2E%5F%7E"_s;
        QTest::newRow("space, line feed, colon, at sign") << u" \n:@"_s << u"%20%0A%3A%40"_s;
        // The encoding works on UTF-8 bytes and not on characters: U+00FC becomes the bytes C3 BC
        // and so two escapes.
        QTest::newRow("ü as its two UTF-8 bytes") << u"ü"_s << u"%C3%BC"_s;
        QTest::newRow("a non-ASCII letter is encoded") << u"é"_s << u"%C3%A9"_s;
        // QString stores this character as two surrogates. They have to be joined before the
        // conversion; encoded one by one they would not give these four bytes.
        QTest::newRow("outside the BMP: four bytes") << u"\U0001F600"_s << u"%F0%9F%98%80"_s;
        // Half a pair has no UTF-8 form. It becomes "?", byte 3F, instead of an invalid sequence
        // in the link.
        QTest::newRow("robustness: a lone surrogate is written as a question mark")
            << QString(QChar(0xD800)) << u"%3F"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void percentEncoding()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(Unterstuetzung::prozentkodiert(text), encoded);
    }

    void donationUrl_data()
    {
        // For account and host a null string means that the setting is left unwritten, which is
        // not the same as a setting that is present but blank.
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("expected");
        QTest::newRow("shipped settings")
            << QString() << QString()
            << u"https://www.paypal.com/donate/?business=donate%40larkspur.example.org&currency_code=EUR&item_name=Larkspur"_s;
        // The at sign becomes %40 while the dots stay, so this link is not encoded with
        // prozentkodiert(), which would turn each dot into %2E.
        QTest::newRow("configured account and host")
            << u"kasse.x@beispiel.de"_s << u"www.sandbox.paypal.com"_s
            << u"https://www.sandbox.paypal.com/donate/?business=kasse.x%40beispiel.de&currency_code=EUR&item_name=Larkspur"_s;
        // Two spaces are stored as the account. A setting of nothing but white space counts as
        // empty and gives the shipped account.
        QTest::newRow("an empty setting falls back to the shipped value")
            << u"  "_s << QString()
            << u"https://www.paypal.com/donate/?business=donate%40larkspur.example.org&currency_code=EUR&item_name=Larkspur"_s;
    }
    void donationUrl()
    {
        QFETCH(QString, account);
        QFETCH(QString, host);
        QFETCH(QString, expected);
        // isNull() and not isEmpty(): a blank account must still be written, so that the fallback
        // for it is tested.
        if (!account.isNull())
            QSettings().setValue(Unterstuetzung::donationAccountKey, account);
        if (!host.isNull())
            QSettings().setValue(Unterstuetzung::donationHostKey, host);
        QCOMPARE(Unterstuetzung::spendeText(Unterstuetzung::donationAccount(), Unterstuetzung::donationHost()),
                 expected);
        const QUrl url = Unterstuetzung::spende();
        QVERIFY(url.isValid());
        // The text goes through QUrl and back. It must come out unchanged, which shows that
        // parsing neither decodes nor encodes anything a second time.
        QCOMPARE(url.toString(QUrl::FullyEncoded), expected);
        QVERIFY(url.toString(QUrl::FullyEncoded).endsWith(u"&item_name=Larkspur"_s));
    }

    // Spells out the whole link once, without the helpers that build it. The address stays plain,
    // while subject and body are encoded down to their dots: "1.2.0" becomes "1%2E2%2E0". The body
    // starts with two line feeds, which leaves room to write above the "---".
    void feedbackMailText()
    {
        QCOMPARE(Unterstuetzung::rueckmeldungText(u"feedback@larkspur.example.org"_s, u"1.2.0"_s,
                                                  u"Debian GNU/Linux 12 (bookworm)"_s, u"de"_s),
                 u"mailto:feedback@larkspur.example.org"
                 u"?subject=Larkspur%201%2E2%2E0%3A%20R%C3%BCckmeldung"
                 u"&body=%0A%0A%2D%2D%2D%0ALarkspur%201%2E2%2E0%0ADebian%20GNU%2FLinux%2012%20%28bookworm%29"
                 u"%0ASprache%3A%20de"_s);
    }

    void feedbackMail_data()
    {
        QTest::addColumn<QString>("version");    // the application's version; empty: none
        QTest::addColumn<QString>("chosen");     // the chosen language; empty: the system's
        QTest::addColumn<QStringList>("system"); // the system's preferred languages
        QTest::addColumn<QString>("address");    // the setting; empty: the shipped one
        QTest::addColumn<QString>("expectedVersion");
        QTest::addColumn<QString>("expectedLanguage");
        QTest::addColumn<QString>("expectedAddress");
        QTest::newRow("shipped address, chosen language")
            << u"0.1.0"_s << u"en"_s << QStringList{u"de-DE"_s} << QString() << u"0.1.0"_s << u"en"_s
            << u"feedback@larkspur.example.org"_s;
        // An application without a version still needs one in the mail; "2.0" is put in its place.
        QTest::newRow("no version: 2.0") << QString() << u"de"_s << QStringList{u"de-DE"_s} << QString() << u"2.0"_s
                                         << u"de"_s << u"feedback@larkspur.example.org"_s;
        // Neither French nor Italian has a text file, so the search through the system's languages
        // ends with German.
        QTest::newRow("following a system language without a file: de")
            << u"0.1.0"_s << QString() << QStringList{u"fr-FR"_s, u"it"_s} << QString() << u"0.1.0"_s << u"de"_s
            << u"feedback@larkspur.example.org"_s;
        // The first language has no file and is passed over; "en-GB" matches the file for "en", so
        // the mail names "en".
        QTest::newRow("following the system: its first language with a file")
            << u"0.1.0"_s << QString() << QStringList{u"fr-FR"_s, u"en-GB"_s} << QString() << u"0.1.0"_s << u"en"_s
            << u"feedback@larkspur.example.org"_s;
        QTest::newRow("configured address") << u"0.1.0"_s << u"de"_s << QStringList{u"de-DE"_s} << u"post@beispiel.de"_s
                                            << u"0.1.0"_s << u"de"_s << u"post@beispiel.de"_s;
    }
    void feedbackMail()
    {
        QFETCH(QString, version);
        QFETCH(QString, chosen);
        QFETCH(QStringList, system);
        QFETCH(QString, address);
        QFETCH(QString, expectedVersion);
        QFETCH(QString, expectedLanguage);
        QFETCH(QString, expectedAddress);

        const QString appVersion = QCoreApplication::applicationVersion();
        // Restores what cleanup() does not: the application's version and the system languages.
        // The chosen language and the stored address are put back there.
        const auto restore = qScopeGuard([&] {
            QCoreApplication::setApplicationVersion(appVersion);
            Sprache::setSystemSprachenFuerTests(QStringList{u"de-DE"_s});
        });
        QCoreApplication::setApplicationVersion(version);
        // The system languages are set before the choice. An empty choice means following the
        // system, so the list has to be in place when it takes effect.
        Sprache::setSystemSprachenFuerTests(system);
        Sprache::setGewaehlteKennung(chosen);
        if (!address.isEmpty())
            QSettings().setValue(Unterstuetzung::feedbackAddressKey, address);

        QCOMPARE(Unterstuetzung::fassung(), expectedVersion);
        // Subject and body are put together as plain text here and compared with the decoded
        // query. The system's name is read at run time, so the test holds on any machine.
        const QString subject = u"Larkspur "_s + expectedVersion + u": Rückmeldung"_s;
        const QString body = u"\n\n---\nLarkspur "_s + expectedVersion + u'\n' + QSysInfo::prettyProductName()
            + u"\nSprache: "_s + expectedLanguage;

        const QUrl url = Unterstuetzung::rueckmeldung();
        QVERIFY(url.isValid());
        QCOMPARE(url.scheme(), u"mailto"_s);
        QCOMPARE(url.path(), expectedAddress);
        const QUrlQuery query(url);
        // Compared as a list, so the order counts and a further parameter would fail too.
        QCOMPARE(query.queryItems(QUrl::FullyDecoded),
                 (QList<std::pair<QString, QString>>{{u"subject"_s, subject}, {u"body"_s, body}}));
        // Exactly the built text, read as a URL.
        QCOMPARE(url,
                 QUrl(u"mailto:"_s + expectedAddress + u"?subject="_s + Unterstuetzung::prozentkodiert(subject)
                      + u"&body="_s + Unterstuetzung::prozentkodiert(body)));
    }

    // Reaches each link by two routes, the menu commands and the buttons in the help window. Both
    // must open the same addresses, in the order of the clicks, and the URLs are recorded by the
    // time the clicks return.
    void supportLinksOpen()
    {
        m_windows->supportCommands()->feedback()->trigger();
        m_windows->supportCommands()->donate()->trigger();
        HelpView *view = helpView(m_windows->openHelp());
        view->supportBlock()->feedbackButton()->click();
        view->supportBlock()->donateButton()->click();
        const QUrl mail = Unterstuetzung::rueckmeldung();
        const QUrl donation = Unterstuetzung::spende();
        QCOMPARE(m_urls.opened, (QList<QUrl>{mail, donation, mail, donation}));
        QCOMPARE(m_windows->supportCommands()->donate()->text(), u"Larkspur unterstützen"_s);
        QCOMPARE(view->supportBlock()->donateButton()->text(), u"Spenden"_s);
    }

    // --- Texts ---

    // The help and About texts are catalog texts (so the language template lists them), in the
    // help window's order.
    void textsAreCatalogTexts()
    {
        // The numbers below are positions in this list. Adding or removing a catalog text before
        // them shifts them, and they have to be adjusted then.
        const QStringList &alle = Textkatalog::alle();
        const QList<HelpView::Topic> topics = HelpView::makeTopics();
        // Title and text of a topic stand at the same index in the two arrays: the first topic is
        // 36 with 37, the second 7 with 38. The 7 breaks the sequence because that title stands
        // earlier in the catalog.
        const int titles[] = {36, 7, 39, 41, 43, 45};
        const int bodies[] = {37, 38, 40, 42, 44, 46};
        QCOMPARE(topics.size(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(topics[i].titleKey, alle.at(titles[i]));
            QCOMPARE(topics[i].bodyKey, alle.at(bodies[i]));
        }

        HelpView help;
        // A label that isn't found gives "(missing)", so a wrong object name shows up as a
        // readable difference instead of a crash on a null pointer.
        auto text = [](QWidget *root, const char *name) {
            auto *label = root->findChild<QLabel *>(QString::fromLatin1(name));
            return label ? label->text() : u"(missing)"_s;
        };
        QCOMPARE(text(&help, "helpTitle"), alle.at(47));
        QCOMPARE(text(&help, "supportTitle"), alle.at(49));
        QCOMPARE(text(&help, "helpCredit"), alle.at(50));
        QCOMPARE(help.supportBlock()->note()->text(), alle.at(12));
        AboutView about(false);
        QCOMPARE(text(&about, "aboutCredit"), alle.at(1));
        QCOMPARE(text(&about, "applicationName"), u"Larkspur"_s);
        QVERIFY(!AboutView::applicationIcon().isNull());

        // Every view has topics of its own.
        QSet<QUuid> ids;
        // Six topics made directly and six of the view. Twelve different ids mean that topics are
        // made anew each time and not shared.
        for (const HelpView::Topic &topic : topics + help.topics())
            ids.insert(topic.id);
        QCOMPARE(ids.size(), 12);
    }

    // The windows stay the same objects while their content is replaced. Pointers to the windows
    // therefore remain usable across the change, and the views inside have to be fetched again.
    void languageChangeRebuildsTheOpenWindows()
    {
        // Switched on so that every new About view checks once by itself; the number of requests
        // then tells how many views were built.
        m_settings->setCheckForUpdatesAtLaunch(true);
        m_feed->body = R"({"version": "0"})";
        QWidget *help = m_windows->openHelp();
        QWidget *about = m_windows->openAbout();
        QTRY_VERIFY(aboutView(about)->update()->result().has_value());
        QCOMPARE(m_feed->requests, 1);
        // Kept for comparison: texts alone could have been changed in place, but a different id
        // proves that the topics were built again.
        const QUuid firstTopic = helpView(help)->topics().constFirst().id;

        useLanguage(u"en"_s);
        QCOMPARE(help->windowTitle(), u"Larkspur Help"_s);
        QCOMPARE(about->windowTitle(), u"About Larkspur"_s);
        HelpView *helpContent = helpView(help);
        QVERIFY(helpContent->topics().constFirst().id != firstTopic);
        const QList<QLabel *> titles = helpContent->findChildren<QLabel *>(u"topicTitle"_s);
        QCOMPARE(titles.size(), 6);
        QCOMPARE(titles.at(1)->text(), u"Format Syntax"_s);
        QCOMPARE(helpContent->findChild<QLabel *>(u"supportTitle"_s)->text(), t(u"Mitmachen"_s));
        // Without a translation t() would return the German key and the comparison above would
        // still pass. This line makes sure that a different text really was found.
        QVERIFY(t(u"Mitmachen"_s) != u"Mitmachen"_s);
        QCOMPARE(helpContent->supportBlock()->donateButton()->text(), u"Donate"_s);
        QCOMPARE(m_windows->helpMenuCommand()->text(), u"Larkspur Help"_s);
        QCOMPARE(m_windows->supportCommands()->donate()->text(), u"Support Larkspur"_s);
        QCOMPARE(m_windows->settingsMenuCommand()->text(), u"Settings…"_s);

        // The About window's new content is a new view: it checks again.
        AboutView *aboutContent = aboutView(about);
        // No wait here: the new view must have started its check by the time the language has been
        // set. It makes the second request, as the first view's result is not carried over.
        QVERIFY(aboutContent->update()->isChecking());
        QTRY_VERIFY(aboutContent->update()->result().has_value());
        QCOMPARE(m_feed->requests, 2);
        QCOMPARE(aboutContent->checkButton()->text(), u"Check for Update"_s);
        QCOMPARE(aboutContent->upToDateLine()->label()->text(),
                 u"Version %1 is up to date."_s.arg(UpdateCheck::currentVersion()));
        QCOMPARE(aboutContent->versionLabel()->text(), u"Version %1"_s.arg(UpdateCheck::currentVersion()));
        // Replacing the content must not leave a second window behind.
        QCOMPARE(windowsNamed(AuxiliaryWindows::helpIdentifier), 1);
        QCOMPARE(windowsNamed(AuxiliaryWindows::aboutIdentifier), 1);

        useLanguage(u"de"_s);
        QCOMPARE(help->windowTitle(), u"Larkspur-Hilfe"_s);
        QCOMPARE(helpView(help)->findChildren<QLabel *>(u"topicTitle"_s).at(1)->text(), u"Syntax formatieren"_s);
        // Changing back builds another About view, which checks again. The test waits for that
        // check to end, so that it does not reach into cleanup().
        QTRY_VERIFY(!aboutView(about)->update()->isChecking());
    }
};

// Provides main() with its isolated home. The .moc include below carries the meta-object code of
// both Q_OBJECT classes declared here, UrlCatcher and the test class.
LARKSPUR_SHELL_TEST_MAIN(AuxiliaryWindowsTest)
#include "tst_auxiliarywindows.moc"
