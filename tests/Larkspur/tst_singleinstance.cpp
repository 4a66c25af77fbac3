// One instance per user owns the windows: later invocations hand their files over a local
// socket. The message is checked on arrival; a stale socket is replaced; and two real processes
// of the program hand over end to end.
#include "ShellTestSupport.h"

#include "Larkspur/SingleInstance.h"
#include "TestSupport/EventWait.h"

#include <QDataStream>
#include <QProcess>
#include <QSettings>

#include "EditorCore/TextDecoding.h"
#include "EditorView/EditorViewModel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Qt runs each private slot as a test, feeding the message test from the rows of its data
// function. The tests climb from bytes to processes: decode() alone, then LarkspurApp objects in
// this process joined by a socket in a temporary folder, then two runs of the built program. The
// receiving side answers from this thread's event loop, so in-process hand-overs to a running
// instance go through handOverFromAnotherThread() and their effects are polled with QTRY macros.
class SingleInstanceTest : public QObject
{
    Q_OBJECT

    static QByteArray framed(const QByteArray &body)
    {
        // QDataStream writes big-endian by default, so a body of 96 bytes gets the prefix 00 00 00
        // 60. The prefix counts the body alone, not its own four bytes.
        QByteArray message;
        QDataStream(&message, QIODevice::WriteOnly) << quint32(body.size());
        return message + body;
    }
    static QByteArray body(quint32 magic, quint16 version, const QStringList &paths)
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Pins the stream format, so the bytes of the string list do not change with the Qt the
        // test is built against.
        out.setVersion(QDataStream::Qt_6_4);
        out << magic << version << paths;
        return bytes;
    }

    // Runs the blocking client on a thread of its own while this thread serves the events.
    static bool handOverFromAnotherThread(const QString &socket, const QStringList &paths)
    {
        bool delivered = false;
        TestSupport::EventWait done;
        // The lambda works on this function's locals by reference, so the thread must be joined
        // before they go out of scope. The join also makes its write to delivered visible here.
        std::thread client([&] {
            delivered = SingleInstance::handOver(socket, paths, 5000);
            done.wake();
        });
        // Serves events until the client wakes it. The limit is twice the one given to the client,
        // which leaves a slow hand-over time to give up by itself first.
        done.wait(10000);
        client.join();
        return delivered;
    }

private Q_SLOTS:
    void messageIsCheckedOnArrival_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("paths");
        const quint32 magic = 0x4C4B5350;
        const QStringList two{u"/tmp/a.html"_s, u"/tmp/ordner mit leer/b ü.css"_s};
        // The accepted rows go through encode(), so they test both directions as a pair: what is
        // put in must come out equal, in the same order.
        QTest::newRow("two absolute paths") << InstanceServer::encode(two) << true << two;
        QTest::newRow("no paths: asks for a window") << InstanceServer::encode({}) << true << QStringList();
        const QStringList raw{TextDecoding::fileName("/tmp/bad\xFFname.html")};
        QTest::newRow("a name that is not UTF-8, byte for byte") << InstanceServer::encode(raw) << true << raw;
        QTest::newRow("refused: relative path") << InstanceServer::encode({u"a.html"_s}) << false << QStringList();
        QTest::newRow("refused: empty path") << InstanceServer::encode({QString()}) << false << QStringList();
        // The _s literal takes its length from the compiler, so the NUL and the b after it really
        // are part of the path.
        QTest::newRow("refused: NUL inside a path")
            << InstanceServer::encode({u"/tmp/a\0b"_s}) << false << QStringList();
        // encode() takes nothing but paths, so messages with another header are built by hand.
        // Each differs from a good one in a single point, which leaves one reason for refusing it.
        QTest::newRow("refused: wrong magic") << framed(body(0x12345678, 1, two)) << false << QStringList();
        QTest::newRow("refused: unknown version") << framed(body(magic, 2, two)) << false << QStringList();
        QByteArray cut = InstanceServer::encode(two);
        // Cut after framing: the prefix still announces 96 bytes while 93 follow it.
        cut.chop(3);
        QTest::newRow("refused: truncated") << cut << false << QStringList();
        // The two extra bytes are added before framing, so the prefix counts them and the length
        // is right. What gives the message away is data left over after the path list.
        QTest::newRow("refused: trailing bytes") << framed(body(magic, 1, two) + "xx") << false << QStringList();
        QTest::newRow("refused: length larger than the message")
            << (framed(body(magic, 1, two)).replace(0, 4, QByteArray("\0\0\xFF\xFF", 4))) << false << QStringList();
        QTest::newRow("refused: empty") << QByteArray() << false << QStringList();
        QByteArray huge;
        {
            QDataStream out(&huge, QIODevice::WriteOnly);
            // A correctly framed body of 10 bytes that promises 2147483632 paths and holds none.
            // The count must not be believed before the data is there.
            out << magic << quint16(1) << quint32(0x7FFFFFF0);
        }
        QTest::newRow("refused: absurd path count") << framed(huge) << false << QStringList();
    }
    void messageIsCheckedOnArrival()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, valid);
        QFETCH(QStringList, paths);
        // Seeded with a marker, so that a refused message is also shown to leave the caller's list
        // as it was, neither cleared nor partly filled.
        QStringList decoded{u"untouched"_s};
        QCOMPARE(InstanceServer::decode(message, &decoded), valid);
        if (valid)
            QCOMPARE(decoded, paths);
        else
            QCOMPARE(decoded, QStringList{u"untouched"_s});
    }

    void socketIsPerUser()
    {
        const QString name = SingleInstance::defaultSocketName();
        QVERIFY(name.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
        QVERIFY(name.contains(QStringLiteral(LARKSPUR_APP_ID)));
    }

    void secondInstanceHandsItsFilesToTheFirst()
    {
        QTemporaryDir folder;
        const QString socket = folder.filePath(u"instance"_s);
        QSettings store(folder.filePath(u"settings.ini"_s), QSettings::IniFormat);
        FakeClock clock;
        LarkspurApp first(clock.timing(), &store, std::make_unique<RecordingPrompts>());
        QVERIFY(first.listen(socket));
        // Another instance cannot take the name while the first one lives.
        LarkspurApp second(clock.timing(), &store, std::make_unique<RecordingPrompts>());
        QVERIFY(!second.listen(socket));

        const QString page = folder.filePath(u"seite.html"_s);
        writeFile(page, "<p>x</p>");
        QVERIFY(handOverFromAnotherThread(socket, {page}));
        // A delivered message and an opened document are separate steps, so the document is polled
        // for.
        QTRY_VERIFY(first.documents()->documentForPath(page));
        QVERIFY(second.documents()->documents().isEmpty());

        // Without files: a blank window at once, also when windows are open.
        QVERIFY(handOverFromAnotherThread(socket, {}));
        QTRY_COMPARE(first.documents()->documents().size(), 2);
        // The blank window comes after the page in the list, and its empty file path marks it as
        // belonging to no file.
        QVERIFY(first.documents()->documents().at(1)->filePath().isEmpty());
    }

    // A name that is not UTF-8 reaches the running instance byte for byte, from the command line
    // on, and opens its own file there.
    void namesThatAreNotUtf8ArriveWhole()
    {
        QTemporaryDir folder;
        // Kept as bytes throughout: 0xFF never occurs in UTF-8, so an ordinary QString conversion
        // would not give this name back.
        const QByteArray raw = QFile::encodeName(folder.path()) + "/bad\xFFname.html";
        // Created through the system call because it takes the raw bytes. O_EXCL makes the test
        // fail if the name already exists.
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "<p>x</p>", 8), 8);
        ::close(fd);
        const auto removeRaw = qScopeGuard([&raw] { unlink(raw.constData()); });

        // Relative to the current folder, as a shell passes it.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
        // Declared after removeRaw and folder, so it runs before them: the current folder is
        // restored before the temporary one is deleted.
        const auto back = qScopeGuard([&before] { QDir::setCurrent(before); });
        const char *argv[] = {"larkspur", "bad\xFFname.html"};
        QString message;
        int status = 0;
        const auto options = LarkspurApp::parseArguments(LarkspurApp::arguments(2, argv), &message, &status);
        QVERIFY(options);
        QCOMPARE(options->files.size(), 1);
        // The argument was relative, yet the result equals the full raw path, so parsing has both
        // made it absolute and kept the 0xFF byte.
        QCOMPARE(TextDecoding::fileNameBytes(options->files.constFirst()), raw);

        const QString socket = folder.filePath(u"instance"_s);
        QSettings store(folder.filePath(u"settings.ini"_s), QSettings::IniFormat);
        FakeClock clock;
        LarkspurApp running(clock.timing(), &store, std::make_unique<RecordingPrompts>());
        QVERIFY(running.listen(socket));
        QVERIFY(handOverFromAnotherThread(socket, options->files));
        QTRY_VERIFY(running.documents()->documentForPath(options->files.constFirst()));
        ContentView *window = running.documents()->documentForPath(options->files.constFirst());
        QCOMPARE(window->editorViewModel()->text(), u"<p>x</p>"_s);
        // The title is for reading, so the stray byte shows as U+FFFD there. The [*] is Qt's
        // placeholder for the modified mark, which windowTitle() returns unexpanded.
        QCOMPARE(window->windowTitle(), u"bad\uFFFDname.html[*]"_s);
    }

    void handOverFailsWithoutARunningInstance()
    {
        QTemporaryDir folder;
        // Nothing ever listened on this name, so the client can block here without another thread:
        // no event of this one is needed for it to fail.
        QVERIFY(!SingleInstance::handOver(folder.filePath(u"nobody"_s), {u"/tmp/a"_s}, 500));
    }

    void staleSocketIsReplaced()
    {
        QTemporaryDir folder;
        const QString socket = folder.filePath(u"stale"_s);
        // A socket file nobody listens on, as an instance that died leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(socket);
        // Copies no terminator; the zeroed structure supplies it.
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        // bind() alone creates the socket file, and closing the descriptor does not remove it.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(socket));

        InstanceServer server;
        // Binding to an existing path fails with EADDRINUSE, so success here means the old file
        // was cleared away first.
        QVERIFY(server.listen(socket));
    }

    void twoProcessesEndToEnd()
    {
        // The program itself: the first process owns the windows, the second hands over and ends.
        QTemporaryDir folder;
        QDir(folder.path()).mkpath(u"runtime"_s);
        QFile::setPermissions(folder.filePath(u"runtime"_s),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Both processes get the same environment, which is how they find the same socket. The
        // overrides keep them off the user's own settings and any instance already running on the
        // desktop.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, folder.path());
        environment.insert(u"XDG_CONFIG_HOME"_s, folder.filePath(u"config"_s));
        environment.insert(u"XDG_DATA_HOME"_s, folder.filePath(u"data"_s));
        environment.insert(u"XDG_STATE_HOME"_s, folder.filePath(u"state"_s));
        environment.insert(u"XDG_RUNTIME_DIR"_s, folder.filePath(u"runtime"_s));
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        const QString first = folder.filePath(u"erste.html"_s);
        const QString second = folder.filePath(u"zweite.html"_s);
        writeFile(first, "<p>1</p>");
        writeFile(second, "<p>2</p>");
        // What a save killed part-way on a file system without unnamed files left: a claimed
        // temporary file, which the start removes.
        const QString leftover = folder.filePath(u".erste.html.larkspur-k1ll3d.tmp"_s);
        writeFile(leftover, "<p");
        QVERIFY(QDir().mkpath(folder.filePath(u"state/Larkspur/saves"_s)));
        // The claim holds the path of the temporary file and a newline; that is what leads the
        // starting program to it.
        writeFile(folder.filePath(u"state/Larkspur/saves/999999-k1ll3d.claim"_s), QFile::encodeName(leftover) + '\n');

        QProcess owner;
        owner.setProcessEnvironment(environment);
        owner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        owner.start(QStringLiteral(LARKSPUR_BINARY), {first});
        QVERIFY(owner.waitForStarted());
        const QString socket = folder.filePath(u"runtime/" LARKSPUR_APP_ID ".socket"_s);
        // The socket's appearance is the sign that the owner is up. The leftover is then checked
        // without polling, so the clean-up has to be finished before the socket exists.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 15000);
        QVERIFY(!QFileInfo::exists(leftover));

        QProcess guest;
        guest.setProcessEnvironment(environment);
        // Differs from the owner's working folder, so the bare name would not lead the owner to
        // the file: the guest must resolve it before sending.
        guest.setWorkingDirectory(folder.path());
        guest.start(QStringLiteral(LARKSPUR_BINARY), {u"zweite.html"_s}); // relative: made absolute
        QVERIFY(guest.waitForFinished(15000));
        QCOMPARE(guest.exitStatus(), QProcess::NormalExit);
        QCOMPARE(guest.exitCode(), 0);
        QCOMPARE(owner.state(), QProcess::Running);

        // The owner opened it: it is now its most recent file.
        const QString settings = folder.filePath(u"config/" LARKSPUR_APP_ID "/Larkspur.conf"_s);
        // Builds a new QSettings at each poll, to pick up what the owner has written meanwhile.
        // value(0) gives an empty string while the list is still empty.
        auto recent = [&settings] {
            return QSettings(settings, QSettings::IniFormat).value(u"recentFiles"_s).toStringList();
        };
        QTRY_VERIFY_WITH_TIMEOUT(recent().value(0) == second, 15000);
        QVERIFY(recent().contains(first));

        // The owner would go on running, so it is ended by force, and waited for before the
        // temporary folder is deleted.
        owner.kill();
        owner.waitForFinished();
    }
};

LARKSPUR_SHELL_TEST_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
