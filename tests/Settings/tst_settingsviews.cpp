// The settings window and its two panes, as offscreen widgets: each control writes its setting,
// shows what the setting holds, and every text follows the interface language at once.

#include "Settings/AppSettings.h"
#include "Settings/EditorSettingsView.h"
#include "Settings/GeneralSettingsView.h"
#include "Settings/SettingsWindow.h"
#include "TestSupport/IsolatedHome.h"

#include "DesignSystem/Sprache.h"
#include "DesignSystem/Textkatalog.h"
#include "EditorView/EditorTheme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A session bus of this test program's own, so that no test reaches the desktop's file manager:
// a dbus-daemon without service activation. Without dbus-daemon the program gets an address
// where no bus listens, and the fallback is what runs.
class PrivateBus
{
public:
    // Runs in a fixed order: the configuration goes to disk, the daemon is started and its address
    // read, and then DBUS_SESSION_BUS_ADDRESS is set. The variable gets a value whether or not the
    // daemon came up, so the rest of the program never sees the address inherited from the desktop
    // session once the last line has run.
    PrivateBus()
    {
        if (!m_dir.isValid())
            return;
        const QString config = m_dir.filePath(u"bus.conf"_s);
        QFile file(config);
        if (file.open(QIODevice::WriteOnly)) {
            // The socket is created inside the temporary directory, so parallel test runs do not
            // meet on one bus. The policy lets a client own whatever name it asks for, which is
            // what later allows the test to claim the file manager's name.
            file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir="
                       + QFile::encodeName(m_dir.path())
                       + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                         "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                         "<allow own=\"*\"/></policy></busconfig>\n");
            // Closing writes out the buffered text. The daemon opens the file by its path in
            // another process, so the content has to be on disk before start() runs.
            file.close();
        }
        start(QByteArray("--config-file=") + QFile::encodeName(config));
        // Qt reads this variable when it first connects to the session bus. The fallback address
        // names a socket that is not created here, so such a connection fails instead of finding
        // the real desktop.
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                m_address.isEmpty() ? "unix:path=" + QFile::encodeName(m_dir.filePath(u"no-bus"_s)) : m_address);
    }
    // The body runs before the members are destroyed, so the daemon has ended and been collected
    // by the time m_dir deletes the directory holding its socket and configuration.
    ~PrivateBus()
    {
        // The pid stays 0 unless start() got through to its end. The test matters because kill()
        // with pid 0 would signal the whole process group, this program included.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // Says whether start() received an address; the daemon is not asked again. The test of showing
    // the folder chooses its branch by this.
    bool isRunning() const { return !m_address.isEmpty() && m_pid > 0; }
    QString address() const { return QString::fromLatin1(m_address); }

private:
    // The daemon is this program's child and is told to end with it, so that it does not outlive
    // a test run that leaves through exit() or a signal, where no destructor runs.
    void start(const QByteArray &configArgument)
    {
        int pipeFds[2];
        // Both ends are closed on exec, so the copy at descriptor 3 is the one through which the
        // daemon holds the pipe. When that copy goes, the parent reads end of file.
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        // Taken before the fork, so that the child has the pid of its real parent to compare with.
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The death signal covers a parent that ends after the prctl call. If the parent was
            // gone before that, the child already has another parent and would wait for a signal
            // that never comes, so it leaves by itself.
            if (::getppid() != parent)
                ::_exit(1);
            ::dup2(pipeFds[1], 3); // the copy is inherited: dup2 clears close-on-exec
            // Keeps the daemon's messages out of the test output. If /dev/null cannot be opened,
            // the daemon still starts and writes to the inherited stderr.
            if (const int null = ::open("/dev/null", O_WRONLY); null >= 0)
                ::dup2(null, STDERR_FILENO);
            ::execlp("dbus-daemon", "dbus-daemon", "--nofork", "--print-address=3", configArgument.constData(),
                     static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        // Without a child there is nothing to wait for. The read end is the last descriptor still
        // open, and address and pid keep their empty values.
        if (pid < 0) {
            ::close(pipeFds[0]);
            return;
        }
        QByteArray line;
        char c;
        // Blocks until the daemon has printed its address and a newline, so the constructor needs
        // no delay or retry. The parent's write end must be closed by now: otherwise a failed
        // execlp would not give end of file and this loop would hang.
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(pipeFds[0]);
        // The pipe closed with nothing printed, as when execlp fails and the child leaves with
        // 127. The child is collected here because m_pid stays 0 and the destructor will pass it
        // over.
        if (line.isEmpty()) { // no dbus-daemon: the fallback is what runs
            ::waitpid(pid, nullptr, 0);
            return;
        }
        // Address and pid are set together as the last step, so an early return above leaves both
        // empty and isRunning() false.
        m_address = line.trimmed();
        m_pid = pid;
    }

    // Holds the configuration file and the daemon's socket, so it has to exist for as long as the
    // daemon runs.
    QTemporaryDir m_dir;
    QByteArray m_address;
    pid_t m_pid = 0;
};

// Set by main() to the bus on its stack. The test slots take no arguments, so this is how a test
// reaches it.
PrivateBus *privateBus = nullptr;

}

// Stands in for the desktop's file manager on the private bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry for a call, holding the URIs of that call; startupIds has the matching entry at
    // the same index.
    QList<QStringList> shown;
    QStringList startupIds;

public Q_SLOTS:
    // The slot is exported under its own name, with the interface name taken from the class info
    // above. Name, argument types and interface together form the D-Bus method a caller addresses,
    // so changing one of them makes the call miss this object.
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        shown.append(uris);
        startupIds.append(startupId);
    }
};

// Receives what QDesktopServices would hand to the desktop for file URLs.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
    // QDesktopServices calls the handler by the method name passed as a string, so the method must
    // be known to the meta-object system and take a single QUrl.
    Q_INVOKABLE void open(const QUrl &url) { urls.append(url); }
};

// Qt Test runs the private slots in the order of declaration: initTestCase() once, then init() and
// cleanup() around every test function and data row. The views are locals of the test functions
// and are gone before cleanup() destroys the settings they point to.
class TestSettingsViews : public QObject
{
    Q_OBJECT

    TestSupport::IsolatedHome home;
    std::unique_ptr<AppSettings> settings;

    // Searches the whole tree below the parent and matches both the type and the object name. The
    // result is null when nothing fits, so the object names set in the views are part of what
    // these tests rely on.
    template <typename T>
    static T *child(const QWidget *parent, const char *name)
    {
        return parent->findChild<T *>(QLatin1StringView(name));
    }

    static QString userLanguageFile(const QString &name) { return QDir(Sprache::eigenerOrdner()).filePath(name); }

    // Opening for writing truncates, so a second call replaces the content, and the file is closed
    // when the function returns. A failed QVERIFY marks the test as failed but returns from this
    // helper alone; the calling test goes on.
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        // A default-constructed QSettings finds its file by these two names, so they have to be
        // set before the first one is made.
        QCoreApplication::setOrganizationName(u"LarkspurTests"_s);
        QCoreApplication::setApplicationName(u"tst_settingsviews"_s);
        // init() clears the settings and deletes the files in the language folder before every
        // test. These two checks ensure that both lie below the temporary home; if one fails, Qt
        // Test runs none of the test functions.
        QVERIFY2(QSettings().fileName().startsWith(home.path()), qPrintable(QSettings().fileName()));
        QVERIFY2(Sprache::eigenerOrdner().startsWith(home.path()), qPrintable(Sprache::eigenerOrdner()));
        // The system decides for German unless a test chooses otherwise.
        Sprache::setSystemSprachenFuerTests(QStringList{u"de-DE"_s});
    }

    // Brings back the same start for every test: an empty store, no language files of the user,
    // and texts and settings read after that. Reloading the texts or building AppSettings earlier
    // could carry over values from the test before.
    void init()
    {
        QSettings().clear();
        for (const QString &name : QDir(Sprache::eigenerOrdner()).entryList(QDir::Files))
            QFile::remove(userLanguageFile(name));
        Sprache::neuLaden();
        settings = std::make_unique<AppSettings>();
    }

    void cleanup() { settings.reset(); }

    void languagePickerListsSystemThenLanguages()
    {
        GeneralSettingsView view(settings.get());
        auto *picker = child<QComboBox>(&view, "languagePicker");
        QVERIFY(picker);
        const QList<Sprachsatz> languages = Sprache::verfuegbare();
        QVERIFY(languages.size() >= 2); // the shipped German and English
        // The two extra entries are "System" and the separator. With two languages the picker has
        // four entries, and the languages stand at index 2 and 3, hence the offset in the loop.
        QCOMPARE(picker->count(), 2 + languages.size());
        QCOMPARE(picker->itemText(0), u"System"_s);
        QCOMPARE(picker->itemData(0), QVariant(QString()));
        QVERIFY(!picker->itemData(1).isValid()); // the separator
        for (qsizetype i = 0; i < languages.size(); ++i) {
            QCOMPARE(picker->itemText(int(i) + 2), languages.at(i).name);
            QCOMPARE(picker->itemData(int(i) + 2), QVariant(languages.at(i).kennung));
        }
        QCOMPARE(picker->currentIndex(), 0); // no choice stored: "System"
    }

    void choosingALanguageStoresItAndRelabels()
    {
        SettingsWindow window(settings.get());
        auto *view = window.generalView();
        auto *picker = child<QComboBox>(view, "languagePicker");
        auto *folderButton = child<QPushButton>(view, "showFolderButton");
        QCOMPARE(folderButton->text(), u"Ordner zeigen"_s);
        QCOMPARE(window.tabs()->tabText(0), u"Allgemein"_s);

        // The spy is set up before the choice, so it counts what the choice emits. Exactly one
        // signal is expected, although the choice both stores the code and has all texts set
        // again.
        QSignalSpy changed(&Sprache::sitzung(), &Sprache::geaendert);
        picker->setCurrentIndex(picker->findData(u"en"_s));
        QCOMPARE(QSettings().value(u"sprache"_s).toString(), u"en"_s);
        QCOMPARE(changed.size(), 1);
        // At once, without waiting for anything: the window and both panes in English.
        QCOMPARE(folderButton->text(), u"Show Folder"_s);
        QCOMPARE(child<QPushButton>(view, "reloadButton")->text(), u"Reload"_s);
        QCOMPARE(child<QCheckBox>(view, "launchCheckToggle")->text(), u"Check for updates at launch"_s);
        QCOMPARE(child<QLabel>(view, "languageLabel")->text(), u"Language"_s);
        QCOMPARE(window.tabs()->tabText(0), u"General"_s);
        QCOMPARE(window.windowTitle(), u"Settings"_s);
        QCOMPARE(child<QComboBox>(window.editorView(), "themePicker")->itemText(0), u"Subtle (Default)"_s);
        QCOMPARE(child<QLabel>(window.editorView(), "fontSizeLabel")->text(), u"Font Size"_s);
        // The picker is relabelled along with the rest, and must still show the language just
        // chosen afterwards.
        QCOMPARE(picker->currentText(), u"English"_s);

        // "System" stores the empty code and is shown as the choice again.
        picker->setCurrentIndex(0);
        // An absent key would also read as an empty string, so contains() is needed to show that
        // the empty code was really written.
        QVERIFY(QSettings().contains(u"sprache"_s));
        QCOMPARE(QSettings().value(u"sprache"_s).toString(), QString());
        QCOMPARE(picker->currentIndex(), 0);
        QCOMPARE(folderButton->text(), u"Ordner zeigen"_s);
        QCOMPARE(window.tabs()->tabText(0), u"Allgemein"_s);
    }

    void storedCodeWithoutFileSelectsNothing()
    {
        QSettings().setValue(u"sprache"_s, u"xx"_s);
        GeneralSettingsView view(settings.get());
        // The index is -1 and not 0: falling back to "System" would show a choice that the store
        // does not hold.
        QCOMPARE(child<QComboBox>(&view, "languagePicker")->currentIndex(), -1);
        QCOMPARE(QSettings().value(u"sprache"_s).toString(), u"xx"_s); // showing it wrote nothing
    }

    void reloadReadsLanguagesAndTextsAgain()
    {
        // The code is stored before its file exists. The texts then come out in German, which
        // initTestCase() set as the system language, and the picker has no entry for the code.
        QSettings().setValue(u"sprache"_s, u"fr"_s);
        GeneralSettingsView view(settings.get());
        auto *picker = child<QComboBox>(&view, "languagePicker");
        auto *label = child<QLabel>(&view, "languageLabel");
        QCOMPARE(picker->findData(u"fr"_s), -1);
        QCOMPARE(label->text(), u"Sprache"_s);

        // A language the user adds is listed, and its texts shown, once the texts are read again.
        writeFile(userLanguageFile(u"fr.json"_s), R"({"_sprache": "Français", "Sprache": "Langue"})");
        // Writing the file changes nothing by itself; the button is what has the folder read
        // again.
        QCOMPARE(picker->findData(u"fr"_s), -1);
        child<QPushButton>(&view, "reloadButton")->click();
        QVERIFY(picker->findData(u"fr"_s) >= 0);
        QCOMPARE(picker->currentText(), u"Français"_s);
        QCOMPARE(label->text(), u"Langue"_s);

        // This time the language is already listed and chosen, and just one of its texts differs.
        // The reload must reach the label even though the list of languages stays the same.
        writeFile(userLanguageFile(u"fr.json"_s), R"({"_sprache": "Français", "Sprache": "Langue !"})");
        QCOMPARE(label->text(), u"Langue"_s);
        child<QPushButton>(&view, "reloadButton")->click();
        QCOMPARE(label->text(), u"Langue !"_s);
    }

    void languageListIsReadAgainWhenShown()
    {
        // The view is built before the file is written and shown after it, so finding the new
        // language proves that showing reads the folder, without the reload button.
        GeneralSettingsView view(settings.get());
        auto *picker = child<QComboBox>(&view, "languagePicker");
        writeFile(userLanguageFile(u"it.json"_s), R"({"_sprache": "Italiano"})");
        QCOMPARE(picker->findData(u"it"_s), -1);
        view.show();
        QVERIFY(picker->findData(u"it"_s) >= 0);
        QCOMPARE(picker->currentIndex(), 0);
    }

    void notesAreCatalogTexts()
    {
        GeneralSettingsView view(settings.get());
        // The expected texts are taken from the catalog by position. An entry inserted before
        // position 69 would shift all three, and these numbers would have to move with it.
        QCOMPARE(child<QLabel>(&view, "languageNote")->text(), Textkatalog::alle().at(69));
        QCOMPARE(child<QCheckBox>(&view, "launchCheckToggle")->text(), Textkatalog::alle().at(71));
        QCOMPARE(child<QLabel>(&view, "launchCheckNote")->text(), Textkatalog::alle().at(72));
        QVERIFY(child<QLabel>(&view, "languageNote")->wordWrap());
        QVERIFY(child<QLabel>(&view, "launchCheckNote")->wordWrap());
    }

    void interfaceSizeSlider()
    {
        GeneralSettingsView view(settings.get());
        auto *slider = child<QSlider>(&view, "interfaceSizeSlider");
        auto *value = child<QLabel>(&view, "interfaceSizeValue");
        QCOMPARE(slider->minimum(), 12);
        QCOMPARE(slider->maximum(), 20);
        QCOMPARE(slider->singleStep(), 1);
        QCOMPARE(slider->value(), 14);
        QCOMPARE(value->text(), u"14 pt"_s);
        // Putting the slider at the default of 14 must not count as a choice of the user, so the
        // key stays absent until the slider is moved.
        QVERIFY(!QSettings().contains(u"schriftgroesse"_s)); // showing writes nothing

        QSignalSpy moved(&view, &GeneralSettingsView::interfaceFontSizeChanged);
        slider->setValue(16);
        QCOMPARE(QSettings().value(u"schriftgroesse"_s).toDouble(), 16.0);
        QCOMPARE(value->text(), u"16 pt"_s);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.first().first().toDouble(), 16.0);

        // The key moves the slider by its single step, from 16 to 17, and is stored in the same
        // way as a value set directly.
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(QSettings().value(u"schriftgroesse"_s).toDouble(), 17.0);
        slider->setValue(99); // beyond the range: the largest size
        QCOMPARE(QSettings().value(u"schriftgroesse"_s).toDouble(), 20.0);
    }

    void interfaceSizeShowsStoredValue_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole number") << QVariant(18.0) << 18 << u"18 pt"_s;
        // An INI file holds text, so a number written earlier can come back as the string "13" and
        // has to be read as 13.
        QTest::newRow("as the settings file gives it back") << QVariant(u"13"_s) << 13 << u"13 pt"_s;
        // A plain conversion of this text would yield 0, which lies outside the slider's range;
        // the view shows 14 instead.
        QTest::newRow("not a number reads as the default") << QVariant(u"gross"_s) << 14 << u"14 pt"_s;
        // The slider holds whole numbers, so 15.5 is shown at 16 with the text "16 pt", while the
        // stored value remains 15.5.
        QTest::newRow("a fraction, printf rounding") << QVariant(15.5) << 16 << u"16 pt"_s;
    }

    void interfaceSizeShowsStoredValue()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, position);
        QFETCH(QString, text);
        // Stored before the view is built, because the view's first display is what is tested. The
        // last comparison then catches a view that writes the rounded or replaced value back.
        QSettings().setValue(u"schriftgroesse"_s, stored);
        GeneralSettingsView view(settings.get());
        QCOMPARE(child<QSlider>(&view, "interfaceSizeSlider")->value(), position);
        QCOMPARE(child<QLabel>(&view, "interfaceSizeValue")->text(), text);
        QCOMPARE(QSettings().value(u"schriftgroesse"_s), stored); // showing writes nothing
    }

    void launchCheckToggle()
    {
        GeneralSettingsView view(settings.get());
        auto *toggle = child<QCheckBox>(&view, "launchCheckToggle");
        QVERIFY(!toggle->isChecked());
        toggle->click();
        QVERIFY(settings->checkForUpdatesAtLaunch());
        QCOMPARE(QSettings().value(u"checkForUpdatesAtLaunch"_s).toBool(), true);
        // A change made elsewhere shows at once.
        settings->setCheckForUpdatesAtLaunch(false);
        QVERIFY(!toggle->isChecked());
    }

    // The typing aids' check boxes, each for the setting (and key) of its property's name.
    void typingAidToggles_data()
    {
        QTest::addColumn<QByteArray>("objectName");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QByteArray>("setting");
        QTest::newRow("close tags after '</'")
            << QByteArray("closeTagsToggle") << u"Schließende Tags ergänzen"_s << QByteArray("completeCloseTags");
        QTest::newRow("end tags after '>'")
            << QByteArray("closeOnGreaterToggle") << u"End-Tag nach „>“ einfügen"_s << QByteArray("closeTagsOnGreater");
    }

    void typingAidToggles()
    {
        QFETCH(QByteArray, objectName);
        QFETCH(QString, label);
        QFETCH(QByteArray, setting);
        EditorSettingsView view(settings.get());
        auto *toggle = child<QCheckBox>(&view, objectName.constData());
        QCOMPARE(toggle->text(), label);
        QVERIFY(toggle->isChecked()); // on by default
        toggle->click();
        // The name serves twice, as the property of AppSettings and as the key in the store. An
        // unknown property would read as false as well; setting it back to true and seeing the box
        // follow is what shows that the name is right.
        QCOMPARE(settings->property(setting.constData()).toBool(), false);
        QCOMPARE(QSettings().value(QString::fromLatin1(setting)).toBool(), false);
        settings->setProperty(setting.constData(), true);
        QVERIFY(toggle->isChecked());
    }

    void themePicker()
    {
        EditorSettingsView view(settings.get());
        auto *picker = child<QComboBox>(&view, "themePicker");
        const QList<EditorTheme> &themes = EditorTheme::all();
        QCOMPARE(picker->count(), themes.size());
        // Names and ids stand in the order of the picker, which the steps below use: index 2
        // stores "kontrast", and "klassisch" selects index 1.
        const QStringList names{u"Dezent (Standard)"_s, u"Klassisch"_s, u"Kontrast"_s};
        const QStringList ids{u"dezent"_s, u"klassisch"_s, u"kontrast"_s};
        for (int i = 0; i < picker->count(); ++i) {
            QCOMPARE(picker->itemText(i), names.at(i));
            QCOMPARE(picker->itemData(i).toString(), ids.at(i));
        }
        QCOMPARE(picker->currentIndex(), 0);

        picker->setCurrentIndex(2);
        QCOMPARE(settings->editorThemeID(), u"kontrast"_s);
        QCOMPARE(QSettings().value(u"editorThemeID"_s).toString(), u"kontrast"_s);
        settings->setEditorThemeID(u"klassisch"_s);
        QCOMPARE(picker->currentIndex(), 1);
        // An id that names no theme matches no entry, and is kept.
        settings->setEditorThemeID(u"neon"_s);
        QCOMPARE(picker->currentIndex(), -1);
        QCOMPARE(settings->editorThemeID(), u"neon"_s);
    }

    void editorFontSizeSlider()
    {
        EditorSettingsView view(settings.get());
        auto *slider = child<QSlider>(&view, "fontSizeSlider");
        auto *value = child<QLabel>(&view, "fontSizeValue");
        // The slider works in fractions of a point, since its positions are integers. Position
        // 1340 stands for 13.4 points, which makes a resolution of 100 and a range from 1000 to
        // 2400.
        QCOMPARE(slider->minimum(), 10 * EditorSettingsView::sliderResolution);
        QCOMPARE(slider->maximum(), 24 * EditorSettingsView::sliderResolution);
        QCOMPARE(value->text(), u"13 pt"_s); // the default 13.0
        QVERIFY(!QSettings().contains(u"editorFontSize"_s));

        slider->setValue(1340);
        QCOMPARE(settings->editorFontSize(), 13.4);
        QCOMPARE(QSettings().value(u"editorFontSize"_s).toDouble(), 13.4);
        QCOMPARE(value->text(), u"13 pt"_s);

        // Set from outside, the value moves the slider to 1770 and the text to "17 pt", because
        // the text drops the fraction. The last check makes sure that neither step is written back
        // as a new size.
        settings->setEditorFontSize(17.7);
        QCOMPARE(slider->value(), 1770);
        QCOMPARE(value->text(), u"17 pt"_s);
        QCOMPARE(settings->editorFontSize(), 17.7); // showing it did not round it
    }

    void fontSizeText_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("default") << 13.0 << u"13 pt"_s;
        QTest::newRow("integer part, not rounded") << 13.7 << u"13 pt"_s;
        QTest::newRow("just below a whole number") << 23.999 << u"23 pt"_s;
        // Converting a NaN to an integer is undefined in C++, so it has to be caught before the
        // conversion; the expected result is 0.
        QTest::newRow("robustness: not a number") << qQNaN() << u"0 pt"_s;
        // 1e300 fits no 64-bit integer, whose largest value is 9223372036854775807. The size is
        // limited to the round number just below that before it is converted.
        QTest::newRow("robustness: beyond 64 bits") << 1e300 << u"9000000000000000000 pt"_s;
    }

    void fontSizeText()
    {
        QFETCH(double, size);
        QFETCH(QString, text);
        QCOMPARE(EditorSettingsView::fontSizeText(size), text);
    }

    void panesHaveTheirWidthAndMargins()
    {
        GeneralSettingsView general(settings.get());
        EditorSettingsView editor(settings.get());
        for (QWidget *pane : {static_cast<QWidget *>(&general), static_cast<QWidget *>(&editor)}) {
            // Equal minimum and maximum fix the width. The size hint has to agree with it, since
            // the window takes its size from the pane shown.
            QCOMPARE(pane->minimumWidth(), 520);
            QCOMPARE(pane->maximumWidth(), 520);
            QCOMPARE(pane->layout()->contentsMargins(), QMargins(20, 20, 20, 20));
            QCOMPARE(pane->sizeHint().width(), 520);
            // A hint smaller than the layout's minimum would cut off the lowest controls in a
            // window that cannot be resized.
            QVERIFY(pane->sizeHint().height() >= pane->layout()->minimumSize().height());
        }
    }

    void windowHasThreeTabsInOrder()
    {
        // Created without a parent and not deleted here: the tab widget becomes the parent of its
        // pages and deletes them with itself.
        auto *claude = new QLabel(u"assistant"_s);
        SettingsWindow window(settings.get(), claude);
        QTabWidget *tabs = window.tabs();
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), u"Allgemein"_s);
        QCOMPARE(tabs->tabText(1), u"Editor"_s);
        QCOMPARE(tabs->tabText(2), u"Claude"_s);
        QCOMPARE(tabs->widget(0), window.generalView());
        QCOMPARE(tabs->widget(1), window.editorView());
        QCOMPARE(tabs->widget(2), claude);
        // Titled as the window it is, whichever tab shows.
        QCOMPARE(window.windowTitle(), u"Einstellungen"_s);
        // Not resizable, and as large as the pane shown.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        // The window has not been shown yet, so the new height after the tab change must come at
        // once, without events being processed.
        const int generalHeight = window.height();
        tabs->setCurrentIndex(1);
        QCOMPARE(window.windowTitle(), u"Einstellungen"_s);
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY2(window.height() < generalHeight, qPrintable(u"%1 %2"_s.arg(window.height()).arg(generalHeight)));

        // A pane made later replaces the placeholder in place.
        SettingsWindow later(settings.get());
        // QPointer becomes null when its widget is destroyed. No events run between setClaudeTab()
        // and the check at the end, so the old pane must be deleted during the call; a deferred
        // deletion would still leave the pointer set.
        QPointer<QWidget> placeholder = later.claudeTab();
        QVERIFY(placeholder);
        auto *pane = new QLabel(u"assistant"_s);
        later.setClaudeTab(pane);
        QCOMPARE(later.tabs()->count(), 3);
        QCOMPARE(later.tabs()->widget(2), pane);
        QCOMPARE(later.tabs()->tabText(2), u"Claude"_s);
        QVERIFY(!placeholder);
    }

    // Shown, the window follows its panes through layout requests, and settles.
    void shownWindowFollowsItsPanes()
    {
        SettingsWindow window(settings.get());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize general = window.size();
        window.tabs()->setCurrentIndex(SettingsWindow::Editor);
        // Once the window is visible, its size follows posted layout events, so the test waits for
        // the new height instead of reading it immediately.
        QTRY_VERIFY(window.height() < general.height());

        struct Counter : QObject
        {
            int requests = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                // The comparison adds 1 for a layout request and 0 for other events. Returning
                // false lets the window handle the event as usual, so counting does not change
                // what is measured.
                requests += event->type() == QEvent::LayoutRequest;
                return false;
            }
        } counter;
        window.installEventFilter(&counter);
        window.tabs()->setCurrentIndex(SettingsWindow::General);
        QTRY_COMPARE(window.size(), general);
        QTest::qWait(200);
        // After 200 ms the count is noted, and after another 200 ms it must be the same. A resize
        // that asked for a layout, which resized again, would keep it growing; the limit of 10
        // also bounds the way to the resting point.
        const int settled = counter.requests;
        QTest::qWait(200);
        QCOMPARE(counter.requests, settled); // no request begets another
        QVERIFY(settled < 10);
    }

    void windowForwardsInterfaceSize()
    {
        SettingsWindow window(settings.get());
        QSignalSpy spy(&window, &SettingsWindow::interfaceFontSizeChanged);
        child<QSlider>(window.generalView(), "interfaceSizeSlider")->setValue(19);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toDouble(), 19.0);
    }

    // The released folders and the sites allowed to run PHP: listed as given, the selected one
    // asked for, the list following its owner; none is said in words.
    void pathListsAreListedAndGivenUpOneByOne_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("noteName");
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("englishButton");
        QTest::addColumn<bool>("php");
        // The first column is a prefix: the test appends "List" and "Label" to it to find the
        // widgets, for example "releasedFoldersList". The last column selects the setter, getter
        // and signal of the list in question.
        QTest::newRow("released folders")
            << u"releasedFolders"_s << u"noReleasedFoldersNote"_s << u"releaseButton"_s << u"Freigegebene Ordner"_s
            << u"Freigabe aufheben"_s << u"Revoke Access"_s << false;
        QTest::newRow("php sites") << u"phpSites"_s << u"noPhpSitesNote"_s << u"revokePhpButton"_s
                                   << u"PHP ausführen erlaubt"_s << u"Erlaubnis zurücknehmen"_s
                                   << u"Revoke Permission"_s << true;
    }

    void pathListsAreListedAndGivenUpOneByOne()
    {
        QFETCH(QString, name);
        QFETCH(QString, noteName);
        QFETCH(QString, buttonName);
        QFETCH(QString, label);
        QFETCH(QString, button);
        QFETCH(QString, englishButton);
        QFETCH(bool, php);
        SettingsWindow window(settings.get());
        GeneralSettingsView *view = window.generalView();
        const auto setPaths = [view, php](const QStringList &paths) {
            php ? view->setPhpSites(paths) : view->setReleasedFolders(paths);
        };
        // isVisible() is false for children of a hidden window, so the window has to be on screen
        // before the checks on the list and the note mean anything.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *list = view->findChild<QListWidget *>(name + u"List"_s);
        auto *release = view->findChild<QPushButton *>(buttonName);
        auto *none = view->findChild<QLabel *>(noteName);
        QVERIFY(list && release && none);
        QCOMPARE(release->text(), button);
        QCOMPARE(view->findChild<QLabel *>(name + u"Label"_s)->text(), label);
        QVERIFY(!list->isVisible());
        QVERIFY(none->isVisible());
        QVERIFY(!none->text().isEmpty());
        QVERIFY(!release->isEnabled());
        // The height with the note in place of the list. The window must exceed it once there are
        // paths and come back to exactly this value when the last one is gone.
        const int emptyHeight = window.height();

        QSignalSpy asked(view, php ? &GeneralSettingsView::phpRevokeRequested : &GeneralSettingsView::releaseRequested);
        // Watches the signal of the list not under test, so that a button wired to the wrong
        // signal is noticed.
        QSignalSpy other(view, php ? &GeneralSettingsView::releaseRequested : &GeneralSettingsView::phpRevokeRequested);
        const QStringList folders{u"/srv/www/site"_s, u"/home/u/projects/a very long folder name/blog"_s, u"/tmp/x"_s};
        setPaths(folders);
        QCOMPARE(php ? view->phpSites() : view->releasedFolders(), folders);
        QVERIFY((php ? view->releasedFolders() : view->phpSites()).isEmpty()); // the other list is untouched
        QTRY_VERIFY(list->isVisible());
        QVERIFY(!none->isVisible());
        QTRY_VERIFY(window.height() > emptyHeight); // the window makes room for the list
        QCOMPARE(list->count(), 3);
        QVERIFY(!release->isEnabled()); // nothing chosen yet
        // click() on a disabled button does nothing, so no request may arrive as long as no row is
        // chosen.
        release->click();
        QCOMPARE(asked.size(), 0);

        // Chosen with the mouse, asked for with the button.
        const QRect row = list->visualItemRect(list->item(1));
        // The click goes to the viewport because that widget receives the list's mouse events, and
        // visualItemRect() gives its rectangle in viewport coordinates. Row 1 is the long path
        // with spaces, which must arrive complete in the signal.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        QVERIFY(release->isEnabled());
        QTest::mouseClick(release, Qt::LeftButton);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().first().toString(), folders[1]);
        QCOMPARE(other.size(), 0);
        // The list is its owner's: it changes when the owner says so, and keeps a choice that is
        // still there.
        QCOMPARE(list->count(), 3);
        // Row 2 holds "/tmp/x". When the middle path is removed it moves to row 1 and must still
        // be the current item, so the choice follows the path and not the row number. Without that
        // path the choice is dropped and the button disabled.
        list->setCurrentRow(2);
        setPaths({folders[0], folders[2]});
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->currentItem()->text(), folders[2]);
        QVERIFY(release->isEnabled());
        setPaths({folders[0]});
        QVERIFY(!release->isEnabled());
        setPaths({});
        QTRY_VERIFY(none->isVisible());
        QTRY_COMPARE(window.height(), emptyHeight);

        Sprache::setGewaehlteKennung(u"en"_s);
        // A failed QCOMPARE returns from the function at once. The guard sets the language back on
        // that way out too, so the following tests start in German.
        const auto restore = qScopeGuard([] { Sprache::setGewaehlteKennung(QString()); });
        QCOMPARE(release->text(), englishButton);
        QCOMPARE(window.windowTitle(), u"Settings"_s);
    }

    void showFolderRevealsTheUserFolder()
    {
        OpenedUrls opened;
        // File URLs now go to the local object instead of the desktop. The guard is declared after
        // that object and therefore runs first, so the handler is removed while its receiver still
        // exists.
        QDesktopServices::setUrlHandler(u"file"_s, &opened, "open");
        const auto restore = qScopeGuard([] { QDesktopServices::unsetUrlHandler(u"file"_s); });
        GeneralSettingsView view(settings.get());
        auto *button = child<QPushButton>(&view, "showFolderButton");
        const QString folder = Sprache::eigenerOrdner();

        if (!privateBus->isRunning()) {
            // No session bus: the folder itself is opened.
            button->click();
            QTRY_COMPARE(opened.urls.size(), 1);
            QCOMPARE(opened.urls.first(), QUrl::fromLocalFile(folder));
            QSKIP("dbus-daemon is not installed: the file manager's call is not tested");
        }

        // A second, separately named connection to the same daemon makes the fake a client of its
        // own, so the view's call travels over the bus as it would to a real file manager.
        QDBusConnection other = QDBusConnection::connectToBus(privateBus->address(), u"fake-file-manager"_s);
        QVERIFY(other.isConnected());
        FakeFileManager fake;
        // The object is registered before the service name, so a caller that finds the name also
        // finds the object behind it.
        QVERIFY(other.registerObject(u"/org/freedesktop/FileManager1"_s, &fake, QDBusConnection::ExportAllSlots));
        QVERIFY(other.registerService(u"org.freedesktop.FileManager1"_s));

        button->click();
        QTRY_COMPARE(fake.shown.size(), 1);
        // The D-Bus method takes strings, not URLs, so the folder has to arrive as a file URL in
        // fully percent-encoded form.
        QCOMPARE(fake.shown.first(), QStringList{QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)});
        QCOMPARE(fake.startupIds.first(), QString());
        // The absence of an event cannot be waited for, so the test allows 100 ms in which an
        // additional opening of the folder would show up.
        QTest::qWait(100);
        QVERIFY(opened.urls.isEmpty());

        // No file manager on the bus: the folder itself is opened.
        QVERIFY(other.unregisterService(u"org.freedesktop.FileManager1"_s));
        button->click();
        QTRY_COMPARE(opened.urls.size(), 1);
        QCOMPARE(opened.urls.first(), QUrl::fromLocalFile(folder));
        QCOMPARE(fake.shown.size(), 1);
        other.unregisterObject(u"/org/freedesktop/FileManager1"_s);
        QDBusConnection::disconnectFromBus(u"fake-file-manager"_s);
    }
};

int main(int argc, char *argv[])
{
    // Before anything in the program can reach a session bus.
    PrivateBus bus;
    // The bus is declared first and so destroyed last, after the test object and the application.
    // The daemon is therefore there for as long as either of them may use it.
    privateBus = &bus;
    QApplication app(argc, argv);
    TestSettingsViews test;
    // The result of qExec() becomes the exit code: 0 when everything passed, otherwise not 0,
    // which is how a test runner sees a failure.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsviews.moc"
