#pragma once

#include "Larkspur/AppDelegate.h"
#include "Larkspur/ContentView.h"
#include "Larkspur/DocumentController.h"
#include "Larkspur/DocumentPrompts.h"
#include "Larkspur/LarkspurApp.h"
#include "Larkspur/PreviewPlaceholder.h"
#include "TestSupport/IsolatedHome.h"
#include "TestSupport/LogCapture.h"

#include <QApplication>
#include <QByteArray>
#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// The texts shown in `window` that do not fit their widget, each as "class: text": a label
// narrower than its text (or, wrapping, lower than its lines), a button or check box smaller than
// what its text needs.
inline QStringList cutTexts(QWidget *window)
{
    QStringList cut;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(window))
            continue;
        bool fits = true;
        QString text;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            text = label->text();
            const QRect room = label->contentsRect().marginsRemoved(
                QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
            if (label->wordWrap())
                fits = label->heightForWidth(label->width()) <= label->height();
            else
                fits = label->fontMetrics().size(0, text).width() <= room.width();
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            text = button->text();
            fits = button->width() >= button->sizeHint().width();
        }
        if (!text.isEmpty() && !fits)
            cut.append(QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(": ") + text);
    }
    return cut;
}

// Every shell test runs with its own home, settings and data folders, so that nothing it writes
// reaches the user's, and under the offscreen platform (set by CTest).
#define LARKSPUR_SHELL_TEST_MAIN(TestClass)                                                                            \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        TestSupport::IsolatedHome home;                                                                                \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                            \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        QApplication app(argc, argv);                                                                                  \
        LarkspurApp::configureIdentity();                                                                              \
        ContentView::setPreviewFactory([] { return new PreviewPlaceholder; });                                         \
        QApplication::setQuitOnLastWindowClosed(false);                                                                \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

// Answers the document controller's questions as a test sets them, and records what was asked.
class RecordingPrompts : public DocumentPrompts
{
public:
    std::deque<SaveChoice> saveAnswers; // taken in order; Cancel when none is left
    QString savePath;                   // answer to "save as"; empty: cancelled
    QStringList filesToOpen;
    bool revertAnswer = true;
    ChangedChoice changedAnswer = ChangedChoice::Cancel;
    bool inPlaceAnswer = false;
    bool openLargeAnswer = true;
    int askedToOpenLarge = 0;

    int askedToSave = 0;
    int askedAboutChange = 0;
    int askedInPlace = 0;
    QStringList askedToSaveFor; // display names
    QStringList errors;         // text and detail, joined by " | "

    SaveChoice askToSave(ContentView *window) override
    {
        ++askedToSave;
        askedToSaveFor.append(window->displayName());
        if (saveAnswers.empty())
            return SaveChoice::Cancel;
        const SaveChoice answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    QStringList chooseFilesToOpen(QWidget *, const QString &) override { return filesToOpen; }
    bool confirmOpenLarge(QWidget *, const QString &, qint64) override
    {
        ++askedToOpenLarge;
        return openLargeAnswer;
    }
    QString chooseSavePath(ContentView *, const QString &) override { return savePath; }
    bool confirmRevert(ContentView *) override { return revertAnswer; }
    ChangedChoice askToOverwriteChanged(ContentView *) override
    {
        ++askedAboutChange;
        return changedAnswer;
    }
    bool confirmSaveInPlace(ContentView *) override
    {
        ++askedInPlace;
        return inPlaceAnswer;
    }
    void showError(QWidget *, const QString &text, const QString &detail) override
    {
        errors.append(text + QStringLiteral(" | ") + detail);
    }
};

// A clock the test moves by hand. Work scheduled on it runs when the clock passes its time, in
// time order (ties in the order scheduled), and not at all when its context is gone.
class FakeClock
{
public:
    qint64 now = 0;

    LaunchTiming timing()
    {
        return LaunchTiming{[this] { return now; },
                            [this](int ms, QObject *context, std::function<void()> work) {
                                m_tasks.push_back({now + ms, m_sequence++, context, std::move(work)});
                            }};
    }

    void advance(qint64 ms) { advanceTo(now + ms); }
    void advanceTo(qint64 time)
    {
        for (;;) {
            auto next = m_tasks.end();
            for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
                if (it->due <= time
                    && (next == m_tasks.end() || it->due < next->due
                        || (it->due == next->due && it->sequence < next->sequence)))
                    next = it;
            }
            if (next == m_tasks.end())
                break;
            Task task = std::move(*next);
            m_tasks.erase(next);
            now = task.due;
            if (task.context)
                task.work();
        }
        now = time;
    }
    qsizetype pending() const { return qsizetype(m_tasks.size()); }

private:
    struct Task
    {
        qint64 due;
        quint64 sequence;
        QPointer<QObject> context;
        std::function<void()> work;
    };
    std::vector<Task> m_tasks;
    quint64 m_sequence = 0;
};

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
