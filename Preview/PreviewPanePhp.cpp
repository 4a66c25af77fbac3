// The preview pane's PHP pages: the consent bar, the runs of the editor's text with php-cgi,
// and what their output and messages become in the page and in "Probleme".
#include "PreviewPane.h"

#include "DesignSystem/Mass.h"
#include "DesignSystem/Schrift.h"
#include "DesignSystem/Sprache.h"
#include "DesignSystem/TextStyle.h"
#include "Preview/PreviewFolderAccess.h"
#include "Preview/PreviewOpenDocuments.h"
#include "Preview/PreviewSchemeHandler.h"
#include "Preview/PreviewView.h"
#include "PreviewCore/PreviewLog.h"
#include "PreviewCore/PreviewPhpRunner.h"
#include "PreviewCore/PreviewResourceHints.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QPushButton>
#include <QWebEngineUrlRequestJob>
#include <QWebEnginePage>
#include <QWebEngineScript>

using namespace Qt::StringLiterals;

namespace {

bool isPhpFile(const QString &path)
{
    return path.endsWith(u".php"_s, Qt::CaseInsensitive);
}

} // namespace

void PreviewPane::buildPhpBar()
{
    m_phpBar = new QWidget(this);
    m_phpBar->setObjectName(u"previewPhpBar"_s);
    m_phpBar->setAutoFillBackground(true);
    m_phpMessage = new QLabel(m_phpBar);
    m_phpMessage->setObjectName(u"previewPhpMessage"_s);
    m_phpMessage->setWordWrap(true);
    m_phpMessage->setTextFormat(Qt::PlainText);
    m_phpAllow = new QPushButton(m_phpBar);
    m_phpAllow->setObjectName(u"previewPhpAllow"_s);
    m_phpDecline = new QPushButton(m_phpBar);
    m_phpDecline->setObjectName(u"previewPhpDecline"_s);
    for (QPushButton *button : {m_phpAllow, m_phpDecline}) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setFont(Schrift::klein());
    }
    m_phpMessage->setFont(TextStyle::callout());

    auto *row = new QHBoxLayout(m_phpBar);
    row->setContentsMargins(int(Mass::mittel), int(Mass::klein), int(Mass::mittel), int(Mass::klein));
    row->setSpacing(int(Mass::mittel));
    row->addWidget(m_phpMessage, 1);
    row->addWidget(m_phpDecline, 0, Qt::AlignVCenter);
    row->addWidget(m_phpAllow, 0, Qt::AlignVCenter);
    m_phpBar->hide();

    connect(m_phpAllow, &QPushButton::clicked, this, [this] { setPhpAllowed(true); });
    connect(m_phpDecline, &QPushButton::clicked, this, [this] { setPhpAllowed(false); });
    connect(&m_access, &PreviewFolderAccess::phpAllowedChanged, this, [this](const QString &root) {
        if (m_site && PreviewSite::resolvedPath(m_site->root()) == root)
            refresh();
    });
}

void PreviewPane::updatePhpBar()
{
    const bool asking = phpState() == PhpState::Asking;
    m_phpBar->setVisible(asking);
    QPalette bar = m_phpBar->palette();
    bar.setColor(QPalette::Window, TextStyle::calloutBackground(palette()));
    m_phpBar->setPalette(bar);
    m_phpMessage->setText(t(u"Diese Seite enthält PHP. PHP-Code ausführen?"_s));
    m_phpAllow->setText(t(u"Ausführen"_s));
    m_phpDecline->setText(t(u"Nicht jetzt"_s));
}

PreviewPane::PhpState PreviewPane::phpState() const
{
    if (!m_site || showsThroughPage() || !isPhpFile(m_documentPath) || !m_hasPhp)
        return PhpState::NotPhp;
    if (!m_php && PreviewPhpRunner::systemProgram().isEmpty())
        return PhpState::Unavailable;
    const std::optional<bool> allowed = m_access.phpAllowed(m_site->root());
    if (!allowed)
        return PhpState::Asking;
    return *allowed ? PhpState::Allowed : PhpState::Declined;
}

bool PreviewPane::saysPhpNotRun() const
{
    const PhpState state = phpState();
    return m_hasPhp && (state == PhpState::NotPhp || state == PhpState::Declined || state == PhpState::Unavailable);
}

void PreviewPane::setPhpAllowed(bool allowed)
{
    const PhpState state = phpState();
    if (state == PhpState::NotPhp || state == PhpState::Unavailable)
        return;
    // The folder access tells every pane of the site, this one included.
    m_access.setPhpAllowed(m_site->root(), allowed);
}

void PreviewPane::setPageEditable(bool editable)
{
    // A page that loads afresh is made editable or not once it is ready; this is for the page
    // that stays and is updated in place.
    m_view->page()->runJavaScript(editable ? u"document.designMode = 'on'"_s : u"document.designMode = 'off'"_s,
                                  QWebEngineScript::ApplicationWorld);
}

int PreviewPane::phpRunsUnderway() const
{
    return m_php ? m_php->runningCount() : 0;
}

bool PreviewPane::runPhpPage()
{
    if (phpState() != PhpState::Allowed) {
        if (m_showsPhpOutput)
            setPageEditable(true);
        m_showsPhpOutput = false;
        m_phpPage.reset();
        m_phpProblems.clear();
        m_problems->replacePhp({});
        return false;
    }
    if (!m_php)
        m_php = new PreviewPhpRunner(PreviewPhpRunner::systemProgram(), this);
    PreviewPhpRequest request = phpRequestFor(m_site->root() + u'/' + m_site->documentPath());
    request.source = m_html.toUtf8();
    // Only the newest text counts: a run of an older one (a page still looping, say) stops.
    m_php->stop(m_phpDocumentRun);
    const quint64 run = ++m_phpRuns;
    m_phpDocumentRun =
        m_php->run(std::move(request), [this, run](const PreviewPhpResult &result) { showPhpResult(run, result); });
    // Until the run answers, the page shows what it showed: the last good output, else nothing
    // of the PHP source (the page would show its text as if no PHP ran).
    return true;
}

QList<PreviewProblems::Problem> PreviewPane::phpProblemsOf(const PreviewPhpResult &result) const
{
    using Kind = PreviewProblems::Problem::Kind;
    using Outcome = PreviewPhpResult::Outcome;
    QList<PreviewProblems::Problem> problems;
    for (const PreviewPhpOutput::Problem &php : result.problems) {
        PreviewProblems::Problem problem;
        problem.kind = php.severity == PreviewPhpOutput::Problem::Severity::Error ? Kind::PhpError : Kind::PhpWarning;
        problem.text = php.message;
        problem.line = php.line;
        // A file of the site by its path below the root (the page itself among them), so that the
        // list opens it; one elsewhere by an address the list does not open.
        if (const std::optional<QString> below =
                php.filePath.isEmpty() ? std::nullopt : PreviewSite::relativePath(php.filePath, m_site->root()))
            problem.source = *below;
        else if (!php.filePath.isEmpty())
            problem.source = u"file://"_s + php.filePath;
        problems.append(problem);
    }
    switch (result.outcome) {
    case Outcome::Finished:
    case Outcome::Crashed:
        break;
    case Outcome::TimedOut:
        problems.append({Kind::PhpError,
                         t(u"PHP wurde nach %@ Sekunden angehalten."_s,
                           QString::number(PreviewPhpRunner::defaultTimeLimit.count() / 1000)),
                         QString(), 0});
        break;
    case Outcome::OutputTooLarge:
        problems.append({Kind::PhpError,
                         t(u"Die Ausgabe von PHP war größer als %@ MB und wurde abgebrochen."_s,
                           QString::number(PreviewPhpRunner::defaultOutputLimit / (1024 * 1024))),
                         QString(), 0});
        break;
    case Outcome::NotStarted:
        problems.append({Kind::PhpError, t(u"php-cgi ließ sich nicht starten."_s), QString(), 0});
        break;
    }
    return problems;
}

void PreviewPane::keepPhpCookies(const PreviewPhpResult &result)
{
    for (const QByteArray &cookie : result.response.setCookies) {
        const QByteArray pair = cookie.left(cookie.indexOf(';')).trimmed();
        const qsizetype equals = pair.indexOf('=');
        if (equals > 0)
            m_phpCookies.insert(pair.left(equals), pair);
    }
}

PreviewPhpRequest PreviewPane::phpRequestFor(const QString &scriptPath) const
{
    PreviewPhpRequest request;
    request.siteRoot = m_site->root();
    request.scriptPath = scriptPath;
    request.cookies = m_phpCookies.values().join("; ");
    return request;
}

bool PreviewPane::takePhpRequest(QWebEngineUrlRequestJob *job)
{
    if (phpState() != PhpState::Allowed)
        return false;
    const QUrl url = job->requestUrl();
    const QString requested = PreviewSite::requestedPath(url);
    if (!isPhpFile(requested))
        return false;
    const bool isDocument = m_site->isDocument(url);
    // The page itself, as the view loads it, is the output of the editor's text already.
    if (isDocument && !url.hasQuery() && job->requestMethod() == "GET")
        return false;
    // Only a file below the root runs; anything else the responder reports as missing.
    const std::optional<QString> target = m_site->filePathFor(url);
    const QString path = target ? PreviewSite::resolvedPath(*target) : QString();
    if (path.isEmpty() || !PreviewSite::relativePath(path, PreviewSite::resolvedPath(m_site->root()))
        || !QFileInfo(path).isFile())
        return false;

    PreviewPhpRequest request = phpRequestFor(path);
    if (isDocument) {
        request.source = m_html.toUtf8();
    } else if (PreviewOpenDocuments *documents = PreviewOpenDocuments::current()) {
        if (const std::optional<QString> text = documents->textOf(path))
            request.source = text->toUtf8();
    }
    request.method = job->requestMethod();
    request.queryString = url.query(QUrl::FullyEncoded).toUtf8();
    // This web engine hands a scheme handler no request body: a form's POST arrives empty.
    if (!m_php)
        m_php = new PreviewPhpRunner(PreviewPhpRunner::systemProgram(), this);
    const QPointer<QWebEngineUrlRequestJob> alive(job);
    m_php->run(std::move(request), [this, alive, url](const PreviewPhpResult &result) {
        keepPhpCookies(result);
        for (const PreviewProblems::Problem &problem : phpProblemsOf(result))
            m_problems->add(problem);
        if (!alive) // the page went elsewhere meanwhile
            return;
        if (!result.response.location.isEmpty()) {
            alive->redirect(url.resolved(QUrl(QString::fromUtf8(result.response.location))));
            return;
        }
        QByteArray body = result.response.body;
        if (result.hasError() && body.trimmed().isEmpty())
            body = phpFailurePage(phpProblemsOf(result)).toUtf8();
        const QString type = result.response.contentType.isEmpty() ? PreviewAnswer::documentContentType()
                                                                   : QString::fromUtf8(result.response.contentType);
        PreviewSchemeHandler::deliver(alive, PreviewAnswer::served(url, type, body));
    });
    return true;
}

QString PreviewPane::phpFailurePage(const QList<PreviewProblems::Problem> &problems)
{
    QString messages;
    for (const PreviewProblems::Problem &problem : problems)
        messages += problem.displayText().toHtmlEscaped() + u"\n\n"_s;
    return u"<pre style=\"white-space: pre-wrap\">"_s + messages + u"</pre>"_s;
}

void PreviewPane::showPhpResult(quint64 run, const PreviewPhpResult &result)
{
    // A newer text is running already; a changed site or consent ends what this run was for.
    if (run != m_phpRuns || phpState() != PhpState::Allowed)
        return;
    qCInfo(lcPreview, "PHP run done in %lld ms", static_cast<long long>(result.elapsed.count()));
    keepPhpCookies(result);
    m_phpProblems = phpProblemsOf(result);
    m_problems->replacePhp(m_phpProblems);
    QString page;
    if (!result.hasError()) {
        page = QString::fromUtf8(result.response.body);
        m_phpPage = page;
    } else if (m_phpPage) {
        // A run that fails keeps the last good page; "Probleme" says why.
        updateHintBar();
        return;
    } else {
        // No good page yet: the page shows what went wrong, as a development server would.
        page = QString::fromUtf8(result.response.body) + phpFailurePage(m_phpProblems);
    }
    if (!m_showsPhpOutput)
        setPageEditable(false);
    m_showsPhpOutput = true;
    m_view->setContent(page, m_site);
    updateHintBar();
}
