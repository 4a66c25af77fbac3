#pragma once

#include "Larkspur/AppDelegate.h"
#include "Larkspur/DocumentPrompts.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class AppSettings;
class AuxiliaryWindows;
class ClaudeAssistantViewModel;
class DocumentBackups;
class DocumentController;
class InstanceServer;
class QSettings;

// What the command line asks for.
struct LaunchOptions
{
    QStringList files;           // absolute paths, in the order given
    bool measureStartup = false; // print the time to the first painted window, then quit
};

// The application: the objects every window shares (the settings, the document controller, the
// help, About and settings windows with their commands), the launch behaviour (AppDelegate) and
// the hand-over from later invocations. One per process in the program; tests may make several,
// each on its own socket.
class LarkspurApp : public QObject
{
    Q_OBJECT
public:
    // Work that must happen before the QApplication exists (registering URL schemes of the
    // preview, environment for the web engine). Called by main first.
    static void beforeApplicationExists();
    // The application's identity (names, desktop file, settings format). Called right after the
    // QApplication is created, before any settings are read.
    static void configureIdentity();
    // Parses `arguments` (the program name first; file names as TextDecoding::fileName holds them,
    // see arguments()). Nothing when they are malformed; `message` then says why (or holds the
    // help text, with `exitCode` 0).
    static std::optional<LaunchOptions> parseArguments(const QStringList &arguments, QString *message, int *exitCode);
    // The command line as left by QApplication (its own options taken out), each argument read
    // without loss: QCoreApplication::arguments() would turn bytes that are not UTF-8 into U+FFFD.
    static QStringList arguments(int argc, const char *const *argv);

    // `store` and `prompts` as for DocumentController; the defaults serve the program.
    explicit LarkspurApp(LaunchTiming timing = LaunchTiming::real(), QSettings *store = nullptr,
                         std::unique_ptr<DocumentPrompts> prompts = nullptr, QObject *parent = nullptr);
    ~LarkspurApp() override;

    // Becomes the running instance on `socketName`. False when another instance listens there.
    bool listen(const QString &socketName);

    // Keeps backups of unsaved documents below `root` from now on, and opens those that an earlier
    // run left when launching finishes. Off unless called.
    void keepBackups(const QString &root);

    // Launching has finished: opens the backups an earlier run left, then the files of the
    // command line, and starts the launch rules.
    void finishLaunching(const QStringList &files);
    // Prints the milliseconds from process start to the first painted document window to
    // standard output, then quits.
    void measureStartup();

    // Another invocation asked for files, or for a window.
    void openRequested(const QStringList &paths);
    void reopenRequested();

    // Applies the interface font (the setting "schriftgroesse") to the application; the settings
    // window calls it after a change.
    static void applyInterfaceFont();

    AppSettings *appSettings() const { return m_appSettings; }
    DocumentController *documents() const { return m_documents; }
    AuxiliaryWindows *auxiliaryWindows() const { return m_windows; }
    AppDelegate *delegate() const { return m_delegate; }
    // Null unless keepBackups() was called.
    DocumentBackups *backups() const { return m_backups; }
    InstanceServer *instanceServer() const { return m_instanceServer; }

    // Milliseconds since the process started, from the kernel's record of its start.
    static double millisecondsSinceProcessStart();

private:
    void languageChanged();

    AppSettings *m_appSettings;
    DocumentController *m_documents;
    AppDelegate *m_delegate;
    InstanceServer *m_instanceServer;
    AuxiliaryWindows *m_windows;
    // The assistant's state, one for the whole run, shown by every window's assistant column.
    ClaudeAssistantViewModel *m_assistant;
    DocumentBackups *m_backups = nullptr;
};
