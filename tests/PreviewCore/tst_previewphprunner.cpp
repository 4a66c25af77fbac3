/*
 * Tests the PHP preview on two levels: text functions that rewrite page source and read php-cgi's
 * output, compared with fixed byte strings, and a runner that starts real php-cgi processes. For a
 * run, makeSite() writes a small site into the shared temporary folder, the test fills a request
 * with its root and script path, and runAndWait() turns the runner's callback into a return value
 * by spinning the event loop. Several tests list the site folder before and after, so a run that
 * leaves a file there fails. initTestCase() has to pass first, because the runs need an installed
 * php-cgi.
 */
#include "PreviewCore/PreviewPhpOutput.h"
#include "PreviewCore/PreviewPhpRunner.h"
#include "TestSupport/FolderListing.h"
#include "TestSupport/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Outcome = PreviewPhpResult::Outcome;
using Severity = PreviewPhpOutput::Problem::Severity;

namespace {

using Files = QMap<QString, QByteArray>; // path below the site root -> bytes

// The problems as "<kind>|<file below root>|<line>", one string each.
QStringList describe(const QList<PreviewPhpOutput::Problem> &problems, const QString &root)
{
    QStringList out;
    for (const auto &p : problems)
        out << p.kind + u'|' + (p.filePath.isEmpty() ? QString() : QDir(root).relativeFilePath(p.filePath)) + u'|'
                + QString::number(p.line);
    return out;
}

} // namespace

// QTest runs the private slots in the order of their declaration and feeds a slot with the rows of
// its _data() partner. The order matters: makeSite() numbers its folders across the whole class,
// and one row of pages() expects a certain number.
class TstPreviewPhpRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void withRealPath_data();
    void withRealPath();
    void parseResponse_data();
    void parseResponse();
    void parseProblems();

    void pages_data();
    void pages();
    void unsavedTextRunsAsTheRealPage();
    void sessionCounterOverTwoRequests();
    void environmentHoldsNoneOfTheEditors();
    void withoutPhpNothingRuns();
    void destroyedRunnerStopsItsRuns();
    void stoppedRunEndsWithoutAnswer();

private:
    // Writes `files` below a fresh site root and returns it.
    QString makeSite(const Files &files);
    // Runs `request` and waits for its result.
    PreviewPhpResult runAndWait(PreviewPhpRunner &runner, PreviewPhpRequest request);

    // Holds the sites of all tests and is removed with its contents when the test object goes
    // away.
    QTemporaryDir m_dir;
    // Number of the last site made. It is raised before use, so the first folder is "site1", and
    // it is not reset between tests or rows, which keeps their files apart.
    int m_sites = 0;
};

void TstPreviewPhpRunner::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // An empty path means that no php-cgi was found. A failure in initTestCase() stops the test
    // program's other slots from running, so a missing installation shows as one clear message
    // instead of a series of failed runs.
    if (PreviewPhpRunner::systemProgram().isEmpty())
        QFAIL("php-cgi is needed for these tests: scripts/install-deps.sh installs it");
}

QString TstPreviewPhpRunner::makeSite(const Files &files)
{
    const QString root = m_dir.filePath(u"site%1"_s.arg(++m_sites));
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = root + u'/' + it.key();
        // QFile does not create folders, so a key such as "sub/page.php" needs its folder made
        // first. This call also creates the site root; with an empty `files` the returned path
        // would not exist.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // QVERIFY cannot be used here, as it leaves the function with a plain return and this one
        // has a result. The empty string stands for a failed or short write instead.
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return {};
    }
    return root;
}

// Takes the request by value, so a caller can change its own copy and run it again, as the tests
// with several requests do.
PreviewPhpResult TstPreviewPhpRunner::runAndWait(PreviewPhpRunner &runner, PreviewPhpRequest request)
{
    std::optional<PreviewPhpResult> result;
    runner.run(std::move(request), [&result](PreviewPhpResult r) { result = std::move(r); });
    // The macro waits by processing events, which lets the runner's callback arrive. On failure it
    // executes a plain return, which only compiles in a void function; the lambda called on the
    // spot provides one.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30'000); }();
    // After a timeout the test is already marked as failed; the default result only lets the
    // caller go on to its own checks without reading an empty optional.
    return result.value_or(PreviewPhpResult{});
}

void TstPreviewPhpRunner::withRealPath_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("expected");

    // The literals the constants must turn into, for the path used in withRealPath(). They are
    // single-quoted PHP strings, so the apostrophe in "it's.php" needs a backslash, while the
    // blank stays as it is.
    const QByteArray f = "'/site/a b/it\\'s.php'";
    const QByteArray d = "'/site/a b'";
    QTest::newRow("both constants, any case")
        << QByteArray("<?php echo __FILE__, __dir__;") << "<?php echo " + f + ", " + d + ";";
    QTest::newRow("short echo tag") << QByteArray("<p><?= __DIR__ ?></p>") << "<p><?= " + d + " ?></p>";
    // Only the middle constant is code; the first and the last are page text, which PHP would
    // print unchanged.
    QTest::newRow("outside PHP blocks stays")
        << QByteArray("<p>__FILE__</p><?php __FILE__ ?>__DIR__") << "<p>__FILE__</p><?php " + f + " ?>__DIR__";
    // The escaped quote inside the double-quoted string must not end it, or the __FILE__ behind it
    // would count as code. The final __DIR__ shows that the scan finds its way back to code after
    // three kinds of quotes.
    QTest::newRow("strings stay") << QByteArray("<?php '__FILE__'; \"__DIR__ \\\" __FILE__\"; `__DIR__`; __DIR__;")
                                  << "<?php '__FILE__'; \"__DIR__ \\\" __FILE__\"; `__DIR__`; " + d + ";";
    // "#" starts a comment but "#[" starts an attribute, so the __DIR__ after "#[A]" is code and
    // gets replaced.
    QTest::newRow("comments stay, attributes do not hide code")
        << QByteArray("<?php // __FILE__\n# __DIR__\n/* __FILE__\n */ #[A] __DIR__;")
        << "<?php // __FILE__\n# __DIR__\n/* __FILE__\n */ #[A] " + d + ";";
    // PHP leaves code mode at "?>" even within a line comment. The first __FILE__ is therefore
    // page text, and the one after the next opening tag is code.
    QTest::newRow("a line comment ends at ?>")
        << QByteArray("<?php // x ?>__FILE__<?php __FILE__;") << "<?php // x ?>__FILE__<?php " + f + ";";
    // The closing EOT is indented, which PHP allows, and the quoted 'N' opens a nowdoc. If either
    // end were missed, the last __FILE__ would be taken for string text and stay.
    QTest::newRow("heredoc and nowdoc stay")
        << QByteArray("<?php $a = <<<EOT\n__FILE__\n  EOT;\n$b = <<<'N'\n__DIR__\nN;\n__FILE__;")
        << "<?php $a = <<<EOT\n__FILE__\n  EOT;\n$b = <<<'N'\n__DIR__\nN;\n" + f + ";";
    // The neighbouring characters decide: "$", "->", "::" or a backslash before the name, or a
    // letter or underscore joined to it, make it something other than the constant.
    QTest::newRow("variables, members and longer names stay")
        << QByteArray("<?php $__FILE__; $o->__DIR__; A::__FILE__; MY__FILE__; __FILE__X; \\__DIR__;")
        << QByteArray("<?php $__FILE__; $o->__DIR__; A::__FILE__; MY__FILE__; __FILE__X; \\__DIR__;");
    QTest::newRow("other processing instructions are not PHP")
        << QByteArray("<?xml __FILE__ ?>") << QByteArray("<?xml __FILE__ ?>");
}

void TstPreviewPhpRunner::withRealPath()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, expected);
    const QByteArray out = PreviewPhpOutput::withRealPath(source, u"/site/a b/it's.php"_s);
    QCOMPARE(out, expected);
    // The replacement may change the length of a line but not the number of lines, so that the
    // line numbers PHP reports still fit the text in the editor.
    QCOMPARE(out.count('\n'), source.count('\n'));
}

void TstPreviewPhpRunner::parseResponse_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<int>("cookies");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("plain") << QByteArray("Content-type: text/html; charset=UTF-8\r\n\r\n<p>x</p>") << 200
                           << QByteArray("text/html; charset=UTF-8") << QByteArray() << 0 << QByteArray("<p>x</p>");
    // Here the head uses bare LF instead of CRLF. The first blank line ends it, and the later one
    // belongs to the body, which must come out as "x", blank line, "y".
    QTest::newRow("status and cookies, body with blank lines")
        << QByteArray("Status: 404 Not Found\nSet-Cookie: a=1\nSet-Cookie: b=2\nContent-Type: text/plain\n\nx\n\ny")
        << 404 << QByteArray("text/plain") << QByteArray() << 2 << QByteArray("x\n\ny");
    // A Location without a Status line counts as 302; the next row shows that an explicit status,
    // 301, wins over that.
    QTest::newRow("bare location redirects")
        << QByteArray("Location: /b.php\r\n\r\n") << 302 << QByteArray() << QByteArray("/b.php") << 0 << QByteArray();
    QTest::newRow("location with its own status") << QByteArray("Status: 301\r\nLocation: /b.php\r\n\r\n") << 301
                                                  << QByteArray() << QByteArray("/b.php") << 0 << QByteArray();
    // Without a blank line there is no head to read, as when a run is cut early. The bytes are
    // kept as body, with status 200 and an empty content type.
    QTest::newRow("no head: all body") << QByteArray("partial") << 200 << QByteArray() << QByteArray() << 0
                                       << QByteArray("partial");
}

void TstPreviewPhpRunner::parseResponse()
{
    QFETCH(QByteArray, output);
    const auto response = PreviewPhpOutput::parseResponse(output);
    QTEST(response.status, "status");
    QTEST(response.contentType, "contentType");
    QTEST(response.location, "location");
    QTEST(int(response.setCookies.size()), "cookies");
    QTEST(response.body, "body");
}

void TstPreviewPhpRunner::parseProblems()
{
    const QByteArray log = "PHP Warning:  Undefined variable $u in /s/a.php on line 2\n"
                           "PHP Fatal error:  Uncaught Exception: boom in /s/a b.php:3\n"
                           "Stack trace:\n#0 /s/a b.php(4): f()\n#1 {main}\n"
                           "  thrown in /s/a b.php on line 3\n"
                           "PHP Deprecated:  old in /s/c.php on line 12\n";
    const auto problems = PreviewPhpOutput::parseProblems(log);
    QCOMPARE(problems.size(), 3);
    QCOMPARE(problems[0].kind, u"Warning"_s);
    QCOMPARE(problems[0].severity, Severity::Warning);
    // The message keeps its "in ... on line" ending, although file and line are also given
    // separately.
    QCOMPARE(problems[0].message, u"Undefined variable $u in /s/a.php on line 2"_s);
    QCOMPARE(problems[0].filePath, u"/s/a.php"_s);
    QCOMPARE(problems[0].line, 2);
    QCOMPARE(problems[1].severity, Severity::Error);
    QVERIFY(problems[1].message.startsWith(u"Uncaught Exception: boom"_s));
    QVERIFY(problems[1].message.contains(u"Stack trace:"_s));
    QCOMPARE(problems[1].filePath, u"/s/a b.php"_s);
    QCOMPARE(problems[1].line, 3);
    QCOMPARE(problems[2].severity, Severity::Notice);
    QCOMPARE(problems[2].line, 12);
}

void TstPreviewPhpRunner::pages_data()
{
    // Columns for pages(): the site, the request, then the expectations. `shows` is a part of the
    // body, not the whole, and an empty one matches any body. `status` is compared only for runs
    // that finish, so the 200 in the last two rows is not checked.
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("shows");
    QTest::addColumn<QStringList>("problems");

    const QByteArray get = "GET";
    const QStringList none;
    QTest::newRow("echo") << Files{{u"index.php"_s, "<h1><?php echo 'Hallo'; ?></h1>"}} << u"index.php"_s << get
                          << QByteArray() << QByteArray() << int(Outcome::Finished) << 200
                          << QByteArray("<h1>Hallo</h1>") << none;
    // Both relative includes start from the page's own folder, sub/, and the third goes through
    // __DIR__, so nav.php is printed twice: before and after the parent's file.
    QTest::newRow("include of a sibling and of a parent file")
        << Files{{u"head.php"_s, "<?php echo 'parent;';"},
                 {u"sub/nav.php"_s, "<?php echo 'sibling;';"},
                 {u"sub/page.php"_s, "<?php include 'nav.php'; include '../head.php'; require __DIR__ . '/nav.php';"}}
        << u"sub/page.php"_s << get << QByteArray() << QByteArray() << int(Outcome::Finished) << 200
        << QByteArray("sibling;parent;sibling;") << none;
    // "site3" holds because this is the third row and no earlier slot calls makeSite(). A row put
    // before this one, or running this row alone, changes the number. The last word shows that the
    // working directory is the script's folder, not the site root.
    QTest::newRow("__DIR__, __FILE__ and the server's variables")
        << Files{{u"sub/p.php"_s,
                  "<?php echo basename(__DIR__), ' ', basename(__FILE__), ' ', "
                  "basename($_SERVER['DOCUMENT_ROOT']), ' ', $_SERVER['SCRIPT_NAME'], ' ', "
                  "$_SERVER['REQUEST_URI'], ' ', basename(getcwd());"}}
        << u"sub/p.php"_s << get << QByteArray("a=1") << QByteArray() << int(Outcome::Finished) << 200
        << QByteArray("sub p.php site3 /sub/p.php /sub/p.php?a=1 sub") << none;
    QTest::newRow("query string") << Files{{u"q.php"_s, "<?php echo htmlspecialchars($_GET['name'] ?? '-');"}}
                                  << u"q.php"_s << get << QByteArray("name=%3Cb%3E") << QByteArray()
                                  << int(Outcome::Finished) << 200 << QByteArray("&lt;b&gt;") << none;
    // "+" in the body stands for a blank, so "Ada+L" arrives as "Ada L". PHP fills $_POST only
    // with the form content type, which pages() sets for a body that is not empty.
    QTest::newRow("a form POST to itself")
        << Files{{u"form.php"_s,
                  "<?php if ($_SERVER['REQUEST_METHOD'] === 'POST') echo 'Danke, ', $_POST['name']; ?>"
                  "<form method=post action=form.php><input name=name></form>"}}
        << u"form.php"_s << QByteArray("POST") << QByteArray() << QByteArray("name=Ada+L") << int(Outcome::Finished)
        << 200 << QByteArray("Danke, Ada L<form") << none;
    // The runner returns the redirect with its body and does not follow it; the site has no
    // other.php that could answer.
    QTest::newRow("status, redirect and cookie headers")
        << Files{{u"r.php"_s, "<?php setcookie('k', 'v'); header('Location: /other.php'); echo 'moved';"}} << u"r.php"_s
        << get << QByteArray() << QByteArray() << int(Outcome::Finished) << 302 << QByteArray("moved") << none;
    QTest::newRow("a warning names file and line")
        << Files{{u"w.php"_s, "<p>\n<?php\necho $nothing;\n?>ok</p>"}} << u"w.php"_s << get << QByteArray()
        << QByteArray() << int(Outcome::Finished) << 200 << QByteArray("ok</p>") << QStringList{u"Warning|w.php|3"_s};
    QTest::newRow("a warning in an included file names that file")
        << Files{{u"inc.php"_s, "<?php\n\necho $x;"}, {u"i.php"_s, "<?php include 'inc.php'; echo 'after';"}}
        << u"i.php"_s << get << QByteArray() << QByteArray() << int(Outcome::Finished) << 200 << QByteArray("after")
        << QStringList{u"Warning|inc.php|3"_s};
    QTest::newRow("a fatal error") << Files{{u"f.php"_s, "<?php\nundefined_function();"}} << u"f.php"_s << get
                                   << QByteArray() << QByteArray() << int(Outcome::Finished) << 500 << QByteArray()
                                   << QStringList{u"Fatal error|f.php|2"_s};
    QTest::newRow("a parse error") << Files{{u"e.php"_s, "<?php\n\necho 'a'\necho 'b';"}} << u"e.php"_s << get
                                   << QByteArray() << QByteArray() << int(Outcome::Finished) << 500 << QByteArray()
                                   << QStringList{u"Parse error|e.php|4"_s};
    QTest::newRow("an endless loop is cut at the limit")
        << Files{{u"loop.php"_s, "<?php echo 'begun'; flush(); while (true) {}"}} << u"loop.php"_s << get
        << QByteArray() << QByteArray() << int(Outcome::TimedOut) << 200 << QByteArray() << none;
    // Sixteen pieces of 65536 bytes make 1048576, the limit set in pages(), so the bound should be
    // reached long before the 1.5 seconds are over.
    QTest::newRow("output over the bound is cut")
        << Files{{u"big.php"_s, "<?php while (true) echo str_repeat('x', 65536);"}} << u"big.php"_s << get
        << QByteArray() << QByteArray() << int(Outcome::OutputTooLarge) << 200 << QByteArray("xxxx") << none;
}

void TstPreviewPhpRunner::pages()
{
    // The alias is needed in this macro: the comma in QMap<QString, QByteArray> would be read as a
    // separator between macro arguments.
    QFETCH(Files, files);
    QFETCH(QString, page);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, body);
    QFETCH(int, outcome);
    QFETCH(QByteArray, shows);
    QFETCH(QStringList, problems);

    const QString root = makeSite(files);
    QVERIFY(!root.isEmpty());
    const QStringList before = TestSupport::folderListing(root);
    PreviewPhpRunner runner;
    // Short enough for the endless loop to end quickly, and far below the 30 seconds runAndWait()
    // allows, so the runner's own limit decides the outcome.
    runner.setTimeLimit(std::chrono::milliseconds(1500));
    runner.setOutputLimit(1024 * 1024);

    PreviewPhpRequest request;
    request.siteRoot = root;
    request.scriptPath = root + u'/' + page;
    request.method = method;
    request.queryString = query;
    request.body = body;
    if (!body.isEmpty())
        request.contentType = "application/x-www-form-urlencoded";
    const PreviewPhpResult result = runAndWait(runner, request);

    QCOMPARE(int(result.outcome), outcome);
    if (result.outcome == Outcome::Finished)
        QTEST(result.response.status, "status");
    QVERIFY2(result.response.body.contains(shows), result.response.body.left(300).constData());
    QCOMPARE(describe(result.problems, root), problems);
    if (result.outcome == Outcome::OutputTooLarge)
        QVERIFY(result.response.body.size() <= 1024 * 1024);
    // By the time the callback has delivered its result, the run must no longer be counted.
    QCOMPARE(runner.runningCount(), 0);
    QCOMPARE(TestSupport::folderListing(root), before);
}

void TstPreviewPhpRunner::unsavedTextRunsAsTheRealPage()
{
    const QString root = makeSite({{u"nav.php"_s, "<?php echo 'nav;';"},
                                   {u"sub/page.php"_s, "<?php echo 'saved';"},
                                   {u"sub/side.php"_s, "<?php echo 'side;';"}});
    const QStringList before = TestSupport::folderListing(root);
    PreviewPhpRunner runner;
    PreviewPhpRequest request;
    // The text differs from the saved page, so the runner must use it while the script still sees
    // itself as sub/page.php. The output names the check that fails: "nodir;" for a wrong __DIR__,
    // or the actual __FILE__ instead of "file;".
    request.siteRoot = root;
    request.scriptPath = root + u"/sub/page.php"_s;
    // declare() must stay the first statement: nothing may be put before the page's own code.
    request.source = "<?php declare(strict_types=1);\ninclude 'side.php'; include '../nav.php';\n"
                     "echo __FILE__ === $_SERVER['SCRIPT_FILENAME'] ? 'file;' : __FILE__;\n"
                     "echo realpath(__DIR__ . '/../nav.php') ? 'dir;' : 'nodir;';\n"
                     "echo $_SERVER['PATH_TRANSLATED'] === $_SERVER['SCRIPT_FILENAME'] ? 'translated;' : '-';\n"
                     "echo $unsaved;";
    const PreviewPhpResult result = runAndWait(runner, request);
    QCOMPARE(int(result.outcome), int(Outcome::Finished));
    QCOMPARE(result.response.body, QByteArray("side;nav;file;dir;translated;"));
    QCOMPARE(describe(result.problems, root), QStringList{u"Warning|sub/page.php|6"_s});
    QCOMPARE(TestSupport::folderListing(root), before);

    // A page named as the private prelude is no exception.
    const QString named = makeSite({{u"prelude.php"_s, ""}});
    // The file on disk is empty, so any output comes from the unsaved text. It must print the
    // page's own name and the folder of this site, even though the runner uses that file name
    // itself.
    request.siteRoot = named;
    request.scriptPath = named + u"/prelude.php"_s;
    request.source = "<?php echo basename(__FILE__), basename(getcwd());";
    QCOMPARE(runAndWait(runner, request).response.body, "prelude.php" + QFileInfo(named).fileName().toUtf8());
    request.siteRoot = root;
    request.scriptPath = root + u"/sub/page.php"_s;

    // The same text as on disk runs the file itself.
    request.source = "<?php echo 'saved';";
    QCOMPARE(runAndWait(runner, request).response.body, QByteArray("saved"));
}

void TstPreviewPhpRunner::sessionCounterOverTwoRequests()
{
    const QString root = makeSite(
        {{u"count.php"_s, "<?php session_start(); $_SESSION['n'] = ($_SESSION['n'] ?? 0) + 1; echo $_SESSION['n'];"}});
    const QStringList before = TestSupport::folderListing(root);
    PreviewPhpRunner runner;
    PreviewPhpRequest request;
    request.siteRoot = root;
    request.scriptPath = root + u"/count.php"_s;
    const PreviewPhpResult first = runAndWait(runner, request);
    QCOMPARE(first.response.body, QByteArray("1"));
    QCOMPARE(first.response.setCookies.size(), 1);
    const QByteArray cookie = first.response.setCookies.first();
    // Set-Cookie carries attributes after the first ';', such as the path, while a request sends
    // back only the name=value pair.
    request.cookies = cookie.left(cookie.indexOf(';'));
    QCOMPARE(runAndWait(runner, request).response.body, QByteArray("2"));
    // PHP has to keep the counter somewhere between the two requests; the unchanged listing shows
    // that this is not in the site.
    QCOMPARE(TestSupport::folderListing(root), before);

    // Another runner (another preview session) starts afresh, even with the same cookie.
    PreviewPhpRunner other;
    QCOMPARE(runAndWait(other, request).response.body, QByteArray("1"));
}

void TstPreviewPhpRunner::environmentHoldsNoneOfTheEditors()
{
    // Set in this process, where a child would normally inherit it. Its value must not turn up in
    // what the page prints.
    qputenv("LARKSPUR_TEST_SECRET", "hunter2");
    const QString root = makeSite({{u"env.php"_s, "<?php echo json_encode(getenv());"}});
    PreviewPhpRunner runner;
    PreviewPhpRequest request;
    request.siteRoot = root;
    request.scriptPath = root + u"/env.php"_s;
    const PreviewPhpResult result = runAndWait(runner, request);
    // Removed before the checks, because a failing QVERIFY leaves the function at once and the
    // variable would stay for the following tests.
    qunsetenv("LARKSPUR_TEST_SECRET");
    // A positive check first: it shows that the page really listed its environment, so the two
    // absences below mean something.
    QVERIFY(result.response.body.contains("\"REDIRECT_STATUS\":\"200\""));
    QVERIFY(!result.response.body.contains("hunter2"));
    QVERIFY(!result.response.body.contains("\"HOME\""));
}

void TstPreviewPhpRunner::withoutPhpNothingRuns()
{
    PreviewPhpRunner runner{QString()};
    QVERIFY(!runner.isAvailable());
    PreviewPhpRequest request;
    request.siteRoot = m_dir.path();
    request.scriptPath = m_dir.filePath(u"x.php"_s);
    bool called = false;
    // `called` is set before the comparison, so a wrong outcome fails the test without also making
    // the wait below time out.
    runner.run(request, [&called](const PreviewPhpResult &r) {
        called = true;
        QCOMPARE(int(r.outcome), int(Outcome::NotStarted));
    });
    // The callback must not run inside run() itself, even when nothing can be started; it comes
    // later, from the event loop. Callers can rely on run() having returned first.
    QVERIFY(!called);
    QTRY_VERIFY(called);

    TestSupport::LogCapture log("larkspur.preview");
    log.keepQuiet();
    // Unlike the empty path above, this one names a program that does not exist. The outcome is
    // the same, but the failed start is also logged, once.
    PreviewPhpRunner missing{m_dir.filePath(u"no-such-php-cgi"_s)};
    QCOMPARE(int(runAndWait(missing, request).outcome), int(Outcome::NotStarted));
    QCOMPARE(log.count(u"php-cgi could not be started"_s), 1);
}

void TstPreviewPhpRunner::destroyedRunnerStopsItsRuns()
{
    const QString root = makeSite({{u"loop.php"_s, "<?php while (true) {}"}});
    bool called = false;
    {
        // The inner block destroys the runner while its script still loops. `called` lives outside
        // it, so it can be checked afterwards.
        PreviewPhpRunner runner;
        PreviewPhpRequest request;
        request.siteRoot = root;
        request.scriptPath = root + u"/loop.php"_s;
        runner.run(request, [&called](const PreviewPhpResult &) { called = true; });
        QCOMPARE(runner.runningCount(), 1);
    }
    // Gives a callback that might still be queued the chance to arrive before the check.
    QCoreApplication::processEvents();
    QVERIFY(!called);
}

void TstPreviewPhpRunner::stoppedRunEndsWithoutAnswer()
{
    const QString root = makeSite({{u"loop.php"_s, "<?php while (true) {}"}, {u"ok.php"_s, "<?php echo 'ok';"}});
    PreviewPhpRunner runner;
    PreviewPhpRequest request;
    request.siteRoot = root;
    request.scriptPath = root + u"/loop.php"_s;
    bool called = false;
    const quint64 looping = runner.run(request, [&called](const PreviewPhpResult &) { called = true; });
    request.scriptPath = root + u"/ok.php"_s;
    // A second run at the same time, which must end by itself with its own answer. The count can
    // reach 0 only if stop() ends the loop and leaves this run able to finish.
    const quint64 other = runner.run(request, [](const PreviewPhpResult &) {});
    QVERIFY(looping != other);
    QCOMPARE(runner.runningCount(), 2);
    runner.stop(looping);
    runner.stop(looping);                   // twice: nothing more
    QTRY_COMPARE(runner.runningCount(), 0); // long before the time limit
    QVERIFY(!called);
    // An id that belongs to no run here is ignored.
    runner.stop(12345);
}

// The runner needs an event loop but no window, so a QCoreApplication is enough. The moc include
// below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstPreviewPhpRunner)
#include "tst_previewphprunner.moc"
