// The program as its main() starts it (one instance per user, backups kept, launch rules), with
// the preview replaced by a placeholder, driven over standard input by the recovery test. One
// command per line; each answers with one line:
//
//   type N TEXT      types TEXT into window N with key events          -> "typed"
//   new TEXT         opens an untitled window and types TEXT into it    -> "opened"
//                    (at once, so that the launch rules never see it untouched)
//   save N           saves window N to its file                          -> "saved" / "not saved"
//   close N          closes window N; unsaved changes are thrown away    -> "closed"
//   press N          presses the first button of window N's notice bar   -> "pressed" / "no button"
//   dump             the windows as a JSON array of {path, modified, text, notices}
//   failures         how many backups could not be written so far          -> the number
//   steady N MS      types into window N one character every MS ms until  -> "typing", then
//                    the program ends, as a steady typist would              "key USEC CHAR" after
//                                                                            each keystroke
//
// A steady keystroke's line tells when it was typed (microseconds of the monotonic clock, which
// every process of the machine shares) and which character it was: the cycle of SteadyText.
// "ready" is printed once launching has finished (backups recovered, files opened).
#include "LarkspurDocument/BackupStore.h"
#include "Larkspur/ContentView.h"
#include "Larkspur/DocumentBackups.h"
#include "Larkspur/DocumentController.h"
#include "Larkspur/DocumentPrompts.h"
#include "Larkspur/LarkspurApp.h"
#include "Larkspur/NoticeBar.h"
#include "Larkspur/PreviewPlaceholder.h"
#include "Larkspur/SingleInstance.h"

#include "EditorView/EditorViewModel.h"
#include "EditorView/IndentingTextView.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString SteadyText = u"Lorem ipsum dolor sit amet, consectetur adipiscing elit. "_s;

// The user's answers: close without saving, and yes, throw the changes away.
class DiscardingPrompts : public DocumentPrompts
{
public:
    SaveChoice askToSave(ContentView *) override { return SaveChoice::Discard; }
    bool confirmRevert(ContentView *) override { return true; }
    void showError(QWidget *, const QString &text, const QString &detail) override
    {
        std::fprintf(stderr, "error shown: %s | %s\n", qUtf8Printable(text), qUtf8Printable(detail));
    }
};

void answer(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QJsonArray windows(DocumentController *documents)
{
    QJsonArray list;
    for (ContentView *window : documents->documents()) {
        QJsonArray notices;
        for (const NoticeBar *bar : window->findChildren<NoticeBar *>())
            notices.append(bar->message());
        list.append(QJsonObject{{u"path"_s, window->filePath()},
                                {u"modified"_s, window->isModified()},
                                {u"text"_s, window->editorViewModel()->text()},
                                {u"notices"_s, notices}});
    }
    return list;
}

// Types into `window` one character every `intervalMs`, for as long as the window lives.
void typeSteadily(ContentView *window, int intervalMs)
{
    auto *timer = new QTimer(window);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, window, [window, count = qsizetype(0)]() mutable {
        const QChar key = SteadyText[count++ % SteadyText.size()];
        QTest::keyClick(window->textView(), key.toLatin1());
        const auto now =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch());
        answer("key " + QByteArray::number(qint64(now.count())) + ' ' + QString(key).toUtf8());
    });
    timer->start();
}

void run(LarkspurApp &app, const QByteArray &line, int failures)
{
    DocumentController *documents = app.documents();
    const QList<QByteArray> words = line.split(' ');
    const QByteArray command = words.value(0);
    ContentView *window = documents->documents().value(words.value(1).toInt());
    if (command == "dump") {
        answer(QJsonDocument(windows(documents)).toJson(QJsonDocument::Compact));
    } else if (command == "failures") {
        answer(QByteArray::number(failures));
    } else if (command == "new") {
        ContentView *opened = documents->newDocument();
        QTest::keyClicks(opened->textView(), QString::fromUtf8(line.mid(command.size() + 1)));
        answer("opened");
    } else if (!window) {
        answer("no such window");
    } else if (command == "type") {
        QTest::keyClicks(window->textView(), QString::fromUtf8(line.mid(command.size() + words[1].size() + 2)));
        answer("typed");
    } else if (command == "steady") {
        answer("typing");
        typeSteadily(window, words.value(2).toInt());
    } else if (command == "save") {
        answer(documents->save(window) ? "saved" : "not saved");
    } else if (command == "close") {
        documents->close(window);
        answer("closed");
    } else if (command == "press") {
        auto *bar = window->findChild<NoticeBar *>();
        auto *button = bar ? bar->findChild<QPushButton *>() : nullptr;
        if (button)
            button->click();
        answer(button ? "pressed" : "no button");
    } else {
        answer("unknown command");
    }
}

} // namespace

int main(int argc, char *argv[])
{
    LarkspurApp::beforeApplicationExists();
    QApplication application(argc, argv);
    LarkspurApp::configureIdentity();
    ContentView::setPreviewFactory([] { return new PreviewPlaceholder; });
    QApplication::setQuitOnLastWindowClosed(false);

    LarkspurApp app(LaunchTiming::real(), nullptr, std::make_unique<DiscardingPrompts>());
    app.listen(SingleInstance::defaultSocketName());
    app.keepBackups(BackupStore::defaultRoot());
    int failures = 0;
    QObject::connect(app.backups()->store(), &BackupStore::failed, &app, [&failures] { ++failures; });
    QStringList files = QApplication::arguments().mid(1);
    QTimer::singleShot(0, &app, [&app, files] {
        app.finishLaunching(files);
        answer("ready");
    });

    QByteArray input;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            commands.setEnabled(false);
            return;
        }
        input.append(buffer, n);
        qsizetype end;
        while ((end = input.indexOf('\n')) >= 0) {
            const QByteArray line = input.left(end);
            input.remove(0, end + 1);
            run(app, line, failures);
        }
    });
    return application.exec();
}
