#include "LarkspurDocument/BackupStore.h"
#include "LarkspurDocument/DocumentWriter.h"
#include "Larkspur/JournalLog.h"
#include "Larkspur/LarkspurApp.h"
#include "Larkspur/SingleInstance.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>

int main(int argc, char *argv[])
{
    JournalLog::install();
    // A write past the file size limit then fails with EFBIG and the save reports it, instead of
    // ending the program with unsaved text.
    std::signal(SIGXFSZ, SIG_IGN);
    LarkspurApp::beforeApplicationExists();

    QApplication application(argc, argv);
    LarkspurApp::configureIdentity();

    QString message;
    int exitCode = 0;
    const std::optional<LaunchOptions> options =
        LarkspurApp::parseArguments(LarkspurApp::arguments(argc, argv), &message, &exitCode);
    if (!options) {
        std::fputs(message.toLocal8Bit().constData(), exitCode == 0 ? stdout : stderr);
        return exitCode;
    }

    // Temporary files of saves that a kill or crash cut short go, before anything is saved.
    DocumentWriter::removeLeftovers();

    // A running instance takes the files (or the request for a window) and this one ends.
    const QString socketName = SingleInstance::defaultSocketName();
    if (!options->measureStartup && SingleInstance::handOver(socketName, options->files))
        return 0;

    LarkspurApp app;
    if (options->measureStartup)
        app.measureStartup();
    else
        app.listen(socketName);
    // A start that only measures opens no backups.
    if (!options->measureStartup)
        app.keepBackups(BackupStore::defaultRoot());
    QTimer::singleShot(0, &app, [&app, files = options->files] { app.finishLaunching(files); });
    return application.exec();
}
