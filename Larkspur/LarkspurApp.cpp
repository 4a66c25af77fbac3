#include "LarkspurApp.h"

#include "Larkspur/AppDelegate.h"
#include "Larkspur/AuxiliaryWindows.h"
#include "LarkspurDocument/BackupStore.h"
#include "LarkspurDocument/FilePaths.h"
#include "Larkspur/ContentView.h"
#include "Larkspur/DocumentBackups.h"
#include "Larkspur/DocumentController.h"
#include "Larkspur/DocumentMenus.h"
#include "Larkspur/DocumentPrompts.h"
#include "Larkspur/SingleInstance.h"

#include "DesignSystem/Schrift.h"
#include "EditorCore/TextDecoding.h"
#include "DesignSystem/Sprache.h"
#include "EditorView/IndentingTextView.h"
#include "EditorView/LargeTextMemory.h"
#include "ClaudeAssistant/ClaudeAssistantViewModel.h"
#include "ClaudeAssistant/ClaudeSettingsView.h"
#include "Preview/PreviewSchemeHandler.h"
#include "Settings/AppSettings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <unistd.h>

using namespace Qt::StringLiterals;

void LarkspurApp::beforeApplicationExists()
{
    LargeTextMemory::keepLargeBlocks();
    // The web engine accepts URL schemes only before the application object exists.
    PreviewSchemeHandler::registerScheme();
    // The web engine shares its OpenGL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    // The web engine's sandbox refuses to run as root (tests and CI do); users never are.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void LarkspurApp::configureIdentity()
{
    const QString appId = QStringLiteral(LARKSPUR_APP_ID);
    // Every QSettings() of the program reads and writes one file in the native format (INI on
    // Linux): ~/.config/<app id>/Larkspur.conf.
    QCoreApplication::setOrganizationName(appId);
    QCoreApplication::setApplicationName(u"Larkspur"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(LARKSPUR_VERSION));
    QGuiApplication::setApplicationDisplayName(u"Larkspur"_s);
    QGuiApplication::setDesktopFileName(appId);
}

QStringList LarkspurApp::arguments(int argc, const char *const *argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list.append(TextDecoding::fileName(QByteArrayView(argv[i])));
    return list;
}

std::optional<LaunchOptions> LarkspurApp::parseArguments(const QStringList &arguments, QString *message, int *exitCode)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(u"A lean editor for web source files with a live preview."_s);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption measure(u"measure-startup"_s,
                                     u"Print the milliseconds from process start to the first painted "
                                     "document window, then quit."_s);
    parser.addOption(measure);
    parser.addPositionalArgument(u"files"_s, u"Files to open."_s, u"[FILE...]"_s);

    *exitCode = 2;
    if (!parser.parse(arguments)) {
        *message = parser.errorText() + u'\n';
        return std::nullopt;
    }
    if (parser.isSet(help)) {
        *message = parser.helpText();
        *exitCode = 0;
        return std::nullopt;
    }
    if (parser.isSet(version)) {
        *message = QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n';
        *exitCode = 0;
        return std::nullopt;
    }
    LaunchOptions options;
    options.measureStartup = parser.isSet(measure);
    for (const QString &file : parser.positionalArguments())
        options.files.append(FilePaths::cleanAbsolute(file));
    return options;
}

LarkspurApp::LarkspurApp(LaunchTiming timing, QSettings *store, std::unique_ptr<DocumentPrompts> prompts,
                         QObject *parent)
    : QObject(parent), m_appSettings(new AppSettings(store, this)),
      m_documents(new DocumentController(m_appSettings, store, std::move(prompts), this)),
      m_delegate(new AppDelegate(m_documents, std::move(timing), this)), m_instanceServer(new InstanceServer(this)),
      m_windows(new AuxiliaryWindows(m_appSettings, this)), m_assistant(new ClaudeAssistantViewModel(this))
{
    m_documents->setAssistant(m_assistant);
    m_windows->setClaudeTabFactory([assistant = m_assistant] { return new ClaudeSettingsView(assistant); });
    // Every document window's menus carry the shared commands: settings, help, updates,
    // support and About.
    connect(m_documents, &DocumentController::documentOpened, this, [this](ContentView *window) {
        if (DocumentMenus *menus = DocumentMenus::of(window))
            menus->addApplicationCommands(m_windows);
    });
    connect(m_windows, &AuxiliaryWindows::interfaceFontSizeChanged, this, [] { applyInterfaceFont(); });
    connect(m_instanceServer, &InstanceServer::openRequested, this, &LarkspurApp::openRequested);
    connect(m_instanceServer, &InstanceServer::reopenRequested, this, &LarkspurApp::reopenRequested);
    // Rewrites the language template; Qt's own dialogs and buttons follow the interface language.
    Sprache::vorbereiten();
    Sprache::qtUebersetzungLaden();
    applyInterfaceFont();
    connect(&Sprache::sitzung(), &Sprache::geaendert, this, &LarkspurApp::languageChanged);
}

void LarkspurApp::applyInterfaceFont()
{
    // Widgets that set a font of their own (the editor) keep it.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setFont(Schrift::text());
}

LarkspurApp::~LarkspurApp()
{
    // The help, About and settings windows go before the settings they show.
    delete m_windows;
}

bool LarkspurApp::listen(const QString &socketName)
{
    return m_instanceServer->listen(socketName);
}

void LarkspurApp::keepBackups(const QString &root)
{
    if (!m_backups)
        m_backups = new DocumentBackups(m_documents, new BackupStore(root), this);
}

void LarkspurApp::finishLaunching(const QStringList &files)
{
    m_delegate->applicationDidFinishLaunching();
    // First, so that a file of the command line that has a backup opens with the recovered text.
    if (m_backups)
        m_backups->recover();
    m_documents->openFiles(files);
}

void LarkspurApp::openRequested(const QStringList &paths)
{
    m_documents->openFiles(paths);
}

void LarkspurApp::reopenRequested()
{
    // Asked for again without files: a blank window, at once. With no window at all this is the
    // launch offer; otherwise a new document like "Neu".
    const bool hadDocuments = !m_documents->documents().isEmpty();
    m_delegate->applicationShouldHandleReopen(m_documents->hasVisibleWindows());
    if (hadDocuments)
        m_documents->newDocument();
}

void LarkspurApp::languageChanged()
{
    // Every window, menu and toolbar re-labels itself on the same signal; nothing is rebuilt, so
    // the editors keep text, selection, scroll position, focus and undo history. The interface
    // font is read again with the texts.
    applyInterfaceFont();
}

double LarkspurApp::millisecondsSinceProcessStart()
{
    QFile stat(u"/proc/self/stat"_s);
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name in parentheses may hold spaces; the fields after it are plain.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // Field 22 of the line ("starttime") is the 20th after the command name.
    constexpr qsizetype StartTime = 19;
    if (fields.size() <= StartTime)
        return -1;
    const double ticks = fields[StartTime].toDouble();
    const double startedMs = ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    return nowMs - startedMs;
}

namespace {

// Waits for the first paint of a document window's editor, then reports and quits.
class FirstPaintProbe : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_reported) {
            m_reported = true;
            watched->removeEventFilter(this);
            // Queued, so that the paint itself is finished and counted.
            QTimer::singleShot(0, this, [] {
                const double ms = LarkspurApp::millisecondsSinceProcessStart();
                std::printf("startup: %.0f ms from process start to the first painted document window\n", ms);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool m_reported = false;
};

} // namespace

void LarkspurApp::measureStartup()
{
    auto *probe = new FirstPaintProbe(this);
    connect(m_documents, &DocumentController::documentOpened, probe, [probe](ContentView *window) {
        if (probe->property("watching").toBool())
            return;
        probe->setProperty("watching", true);
        if (IndentingTextView *view = window->textView())
            view->viewport()->installEventFilter(probe);
        else
            window->installEventFilter(probe);
    });
}
