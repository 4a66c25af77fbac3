#include "PreviewPane.h"

#include "DesignSystem/Mass.h"
#include "DesignSystem/Schrift.h"
#include "DesignSystem/Sprache.h"
#include "DesignSystem/TextStyle.h"
#include "Preview/PreviewFolderAccess.h"
#include "PreviewCore/PreviewLog.h"
#include "PreviewCore/PreviewMIMEType.h"
#include "Preview/PreviewOpenDocuments.h"
#include "Preview/PreviewProblems.h"
#include "PreviewCore/PreviewResourceHints.h"
#include "Preview/PreviewSchemeHandler.h"
#include "PreviewCore/PreviewSiteFile.h"
#include "Preview/PreviewSiteWatcher.h"
#include "Preview/PreviewView.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A photo in front of a tilted card, drawn in `ink` on `paper`, `size` points square.
QPixmap photoSymbol(const QColor &ink, const QColor &paper, int size, qreal pixelRatio)
{
    // The pixmap is allocated in device pixels but drawn in points: size 20 at ratio 2 gives 40 by
    // 40 pixels, while the painter still works from 0 to 20.
    QPixmap pixmap(QSize(size, size) * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPen pen(ink, s / 13.0);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);

    // The origin moves to the card's centre before the turn, so that it tilts about its middle;
    // restore() brings back upright coordinates for the photo.
    painter.save();
    painter.translate(s * 0.6, s * 0.4);
    painter.rotate(-14);
    painter.drawRoundedRect(QRectF(-s * 0.32, -s * 0.24, s * 0.64, s * 0.48), s * 0.07, s * 0.07);
    painter.restore();

    const QRectF photo(s * 0.08, s * 0.36, s * 0.64, s * 0.5);
    painter.setBrush(paper);
    painter.drawRoundedRect(photo, s * 0.07, s * 0.07);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(photo.left() + photo.width() * 0.3, photo.top() + photo.height() * 0.32), s * 0.045,
                        s * 0.045);
    const QPolygonF hills{
        QPointF(photo.left() + photo.width() * 0.1, photo.bottom() - photo.height() * 0.14),
        QPointF(photo.left() + photo.width() * 0.42, photo.top() + photo.height() * 0.52),
        QPointF(photo.left() + photo.width() * 0.62, photo.top() + photo.height() * 0.72),
        QPointF(photo.left() + photo.width() * 0.76, photo.top() + photo.height() * 0.6),
        QPointF(photo.right() - photo.width() * 0.08, photo.bottom() - photo.height() * 0.14),
    };
    painter.drawPolyline(hills);
    return pixmap;
}

// Kept as the lookup key; updateHintBar() passes it through t() at each use, so that a change of
// language takes effect.
const QString noPageMessage = u"Hier erscheint die HTML-Seite dieser Website, die du zuletzt in der Vorschau hattest. "
                              u"Öffne dazu eine Seite der Website und blende ihre Vorschau ein."_s;

bool isStylesheetOrScript(const QString &path)
{
    const QString type = PreviewMIMEType::forFile(path);
    return type == "text/css"_L1 || type == "text/javascript"_L1;
}

// The HTML pages previewed in this run, the latest first: a stylesheet or script shows the latest
// of its site.
QList<PreviewSite> &previewedPages()
{
    static QList<PreviewSite> pages;
    return pages;
}

void notePreviewedPage(const PreviewSite &site)
{
    QList<PreviewSite> &pages = previewedPages();
    // Removing first moves a page seen again to the front instead of listing it twice. The 33rd
    // page pushes out the one not seen for longest.
    pages.removeAll(site);
    pages.prepend(site);
    constexpr qsizetype kept = 32;
    while (pages.size() > kept)
        pages.removeLast();
}

QString pagePath(const PreviewSite &site)
{
    return site.root() + u'/' + site.documentPath();
}

// The source of a page: the text of its window where it is open, else the file.
std::optional<QString> pageSource(const PreviewSite &site)
{
    const QString path = pagePath(site);
    if (PreviewOpenDocuments *documents = PreviewOpenDocuments::current()) {
        // An empty text still counts as open; only none leads on to the file.
        if (std::optional<QString> text = documents->textOf(path))
            return text;
    }
    PreviewSiteFile file = PreviewSiteFile::open(site.root(), site.documentPath());
    if (!file.file)
        return std::nullopt;
    return QString::fromUtf8(file.file->readAll());
}

// Read once from the program's resources and kept. A missing script is logged the first time, and
// the empty string is kept likewise.
QString refetchSource()
{
    static const QString source = [] {
        QFile file(u":/preview/refetch.js"_s);
        if (!file.open(QIODevice::ReadOnly)) {
            qCCritical(lcPreview, "page script part missing: :/preview/refetch.js");
            return QString();
        }
        return QString::fromUtf8(file.readAll());
    }();
    return source;
}

} // namespace

PreviewElidedLabel::PreviewElidedLabel(QWidget *parent) : QLabel(parent)
{
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString PreviewElidedLabel::elidedText() const
{
    if (wordWrap())
        return text();
    return fontMetrics().elidedText(text(), m_elideMode, contentsRect().width());
}

QSize PreviewElidedLabel::minimumSizeHint() const
{
    if (wordWrap())
        return QLabel::minimumSizeHint();
    // Narrow enough for the ellipsis and a little of the end of the path.
    return {fontMetrics().horizontalAdvance(u"…/xxxxxx"_s), QLabel::minimumSizeHint().height()};
}

void PreviewElidedLabel::paintEvent(QPaintEvent *event)
{
    if (wordWrap()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, elidedText());
}

PreviewPane::PreviewPane(QWidget *parent) : PreviewPane(PreviewFolderAccess::shared(), parent)
{ }

PreviewPane::PreviewPane(PreviewFolderAccess &access, QWidget *parent)
    : PreviewColumn(parent), m_access(access), m_hintBar(new QWidget(this)), m_symbol(new QLabel(m_hintBar)),
      m_noticeLine(new QLabel(m_hintBar)), m_message(new PreviewElidedLabel(m_hintBar)),
      m_missingLine(new PreviewElidedLabel(m_hintBar)), m_releaseButton(new QPushButton(m_hintBar)),
      m_divider(new TextStyle::Divider(0, m_hintBar)), m_view(new PreviewView(this)),
      m_siteWatcher(new PreviewSiteWatcher(this)), m_problems(new PreviewProblems(this)),
      m_problemsHintButton(new QPushButton(m_hintBar)),
      m_besidePage{new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum),
                   new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum)}
{
    m_hintBar->setObjectName(u"previewHintBar"_s);
    m_message->setObjectName(u"previewHintMessage"_s);
    m_noticeLine->setObjectName(u"previewNotice"_s);
    m_missingLine->setObjectName(u"previewMissingResource"_s);
    m_releaseButton->setObjectName(u"previewReleaseFolder"_s);

    m_hintBar->setAutoFillBackground(true);
    m_message->setElideMode(Qt::ElideRight);
    m_message->setTextFormat(Qt::PlainText);
    m_noticeLine->setWordWrap(true);
    m_noticeLine->setTextFormat(Qt::PlainText);
    m_missingLine->setTextFormat(Qt::PlainText);
    m_releaseButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto *lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(int(Mass::haar));
    // Centred by stretches rather than by alignment, which would cut the wrapped message to
    // the height of a single line.
    lines->addStretch(1);
    lines->addWidget(m_message);
    lines->addWidget(m_missingLine);
    lines->addStretch(1);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(int(Mass::mittel), int(Mass::klein), int(Mass::mittel), int(Mass::klein));
    row->setSpacing(int(Mass::mittel));
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    // The column takes the free width, which puts the button at the trailing edge.
    row->addLayout(lines, 1);
    row->addWidget(m_problemsHintButton, 0, Qt::AlignVCenter);
    row->addWidget(m_releaseButton, 0, Qt::AlignVCenter);

    // The notices about the page take the bar's whole width, above the hint and its buttons, so
    // that a short one stays one line in a narrow column.
    m_noticeRow = new QVBoxLayout;
    m_noticeRow->addWidget(m_noticeLine);

    auto *bar = new QVBoxLayout(m_hintBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    bar->addLayout(m_noticeRow);
    bar->addLayout(row);
    bar->addWidget(m_divider);

    buildToolBar();
    buildPhpBar();
    addReloadKey();
    m_problemsHintButton->setObjectName(u"previewProblemsHint"_s);
    m_problemsHintButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // The page keeps its width and stands in the middle when a fixed width leaves room beside it.
    auto *pageRow = new QHBoxLayout;
    pageRow->setContentsMargins(0, 0, 0, 0);
    pageRow->setSpacing(0);
    pageRow->addSpacerItem(m_besidePage[0]);
    pageRow->addWidget(m_view, 1);
    pageRow->addSpacerItem(m_besidePage[1]);
    m_pageRow = pageRow;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_hintBar);
    layout->addWidget(m_phpBar);
    layout->addLayout(pageRow, 1);

    connect(m_releaseButton, &QPushButton::clicked, this, &PreviewPane::releaseFolder);
    connect(m_problemsHintButton, &QPushButton::clicked, this, &PreviewPane::showProblems);
    connect(m_problems, &PreviewProblems::changed, this, [this] {
        followServedFiles();
        updateToolBar();
        updateHintBar();
    });
    connect(m_view->page(), &QWebEnginePage::loadFinished, this, [this] {
        m_pageLoading = false;
        followServedFiles();
        updateHintBar();
    });
    connect(m_view, &PreviewView::consoleMessage, this,
            [this](QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString &message, int line,
                   const QString &source) { noteConsoleMessage(int(level), message, line, source); });
    connect(m_view, &PreviewView::missingResource, this, &PreviewPane::noteMissingResource);
    PreviewResponder &responder = m_view->schemeHandler().responder();
    responder.setOnDelivered([this](const PreviewResponder::Delivery &delivery) { noteDelivery(delivery); });
    m_view->schemeHandler().setRequestTaker([this](QWebEngineUrlRequestJob *job) { return takePhpRequest(job); });
    responder.setOpenDocumentText([](const QString &path) -> std::optional<QString> {
        PreviewOpenDocuments *documents = PreviewOpenDocuments::current();
        return documents ? documents->textOf(path) : std::nullopt;
    });
    connect(m_siteWatcher, &PreviewSiteWatcher::refetchNeeded, this, &PreviewPane::refetch);
    connect(m_siteWatcher, &PreviewSiteWatcher::reloadNeeded, m_view, &PreviewView::reloadPage);
    connect(m_view, &PreviewView::pageReady, this, [this] {
        // The widget that takes the reader's wheel exists once a page has rendered.
        if (QWidget *input = m_view->focusProxy(); input && input != m_wheelWatched) {
            input->installEventFilter(this);
            m_wheelWatched = input;
        }
        fitPage();
        if (showsThroughPage() || m_showsPhpOutput)
            m_view->page()->runJavaScript(u"document.designMode = 'off'"_s, QWebEngineScript::ApplicationWorld);
    });
    connect(m_view, &PreviewView::htmlChanged, this, [this](const QString &merged) {
        if (showsThroughPage()) {
            // The page is not this document's text; it cannot take the edit.
            qCInfo(lcPreview, "edit in a page shown for a stylesheet or script ignored");
            return;
        }
        if (m_showsPhpOutput) {
            // What PHP wrote is not the source: the edit has no place in it.
            qCInfo(lcPreview, "edit in the output of a PHP page ignored");
            return;
        }
        // The page already shows this source; keep the pane's copy in step with it, so that a
        // later refresh (a released folder) does not bring the old text back.
        m_html = merged;
        scanForHints(m_html);
        m_obstacle = computeObstacle();
        m_notice.reset();
        updateHintBar();
        Q_EMIT htmlChanged(merged);
    });
    connect(m_view, &PreviewView::elementClicked, this,
            [this](const MarkupElementPlace &place, const QString &text, qsizetype offset) {
                // A page shown for a stylesheet or script is not this document's source.
                if (!showsThroughPage() && !m_showsPhpOutput)
                    Q_EMIT elementClicked(place, text, offset);
            });
    connect(m_view, &PreviewView::readerScrolledTo, this, [this](const MarkupElementPlace &place) {
        if (!showsThroughPage())
            Q_EMIT pageScrolledTo(place);
    });
    connect(m_view, &PreviewView::editRefused, this, [this](PreviewCoordinator::Refusal why) {
        switch (why) {
        case PreviewCoordinator::Refusal::NotLocatable:
        case PreviewCoordinator::Refusal::NotPlaceable:
            setNotice(Notice::EditNotPlaced);
            break;
        case PreviewCoordinator::Refusal::NotTyped:
            setNotice(Notice::NotTyped);
            break;
        case PreviewCoordinator::Refusal::Structure:
            setNotice(Notice::EditInCode);
            break;
        case PreviewCoordinator::Refusal::Undo:
            setNotice(Notice::UndoInCode);
            break;
        }
    });
    connect(m_view, &PreviewView::waitsForLongerPauseChanged, this, [this](bool waits) {
        m_longerPause = waits;
        updateHintBar();
    });
    connect(&m_access, &PreviewFolderAccess::releasedFoldersChanged, this, &PreviewPane::refresh);
    connect(&Sprache::sitzung(), &Sprache::geaendert, this, &PreviewPane::relabel);

    applyStyle();
    refresh();
}

PreviewPane::~PreviewPane()
{
    // The page may still ask for files while it goes; it goes while the pane is whole.
    m_view->schemeHandler().responder().setOnDelivered({});
    m_view->schemeHandler().setRequestTaker({});
    delete m_view;
}

void PreviewPane::setHtml(const QString &html)
{
    // The notice outlives a call with the same text and ends when the source really changes.
    if (html != m_html)
        m_notice.reset();
    m_html = html;
    refresh();
}

void PreviewPane::setDocumentPath(const QString &absolutePath)
{
    m_documentPath = absolutePath;
    refresh();
}

void PreviewPane::showCaretElement(const std::optional<MarkupElementPlace> &place, bool reveal)
{
    // Places are places of the source, which the output of a PHP page does not follow.
    m_view->outlineElement(showsThroughPage() || m_showsPhpOutput ? std::nullopt : place, reveal);
}

void PreviewPane::scrollElementToTop(const MarkupElementPlace &place)
{
    if (!showsThroughPage())
        m_view->scrollElementToTop(place);
}

void PreviewPane::reloadPage()
{
    if (showsThroughPage())
        refreshThroughPage();
    if (runPhpPage())
        return;
    m_view->reloadPage();
}

void PreviewPane::addReloadKey()
{
    // Only while the keyboard is in the column: in the editor F5 is free.
    auto *reload = new QAction(this);
    reload->setShortcut(QKeySequence(Qt::Key_F5));
    reload->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QAction::triggered, this, &PreviewPane::reloadPage);
    addAction(reload);
}

std::optional<PreviewSite> PreviewPane::computeSite() const
{
    if (m_documentPath.isEmpty())
        return std::nullopt;
    // A released folder goes before the document's own one, which may lie too deep: with /w
    // released, /w/sub/a.html has the root /w instead of /w/sub, and /img/x.png then means
    // /w/img/x.png.
    std::optional<QString> root = m_access.releasedRootFor(m_documentPath);
    if (!root)
        root = m_access.fallbackRootFor(m_documentPath);
    if (!root)
        return std::nullopt;
    return PreviewSite::make(m_documentPath, *root);
}

std::optional<PreviewPane::Obstacle> PreviewPane::computeObstacle() const
{
    if (!m_linksLocalFiles)
        return std::nullopt;
    if (m_documentPath.isEmpty())
        return Obstacle::Unsaved;
    if (m_access.releasedRootFor(m_documentPath))
        return std::nullopt;
    // The document's own folder serves what lies below it: the hint is for a page that asked
    // for a file it could not serve, or for a folder that cannot be read at all.
    if (!m_site || missesFiles())
        return Obstacle::NoAccess;
    return std::nullopt;
}

void PreviewPane::followServedFiles()
{
    // Whether a file could not be served is part of the access hint. A page that loads asks for
    // its files anew: the hint keeps its place until the load shows whether they are missing
    // still, so that the page does not jump down and up again.
    if (showsThroughPage())
        return;
    const std::optional<Obstacle> obstacle = computeObstacle();
    if (obstacle || !m_pageLoading)
        m_obstacle = obstacle;
}

bool PreviewPane::missesFiles() const
{
    const QList<PreviewProblems::Problem> &problems = m_problems->problems();
    return std::any_of(problems.begin(), problems.end(), [](const PreviewProblems::Problem &problem) {
        return problem.kind == PreviewProblems::Problem::Kind::Missing;
    });
}

void PreviewPane::scanForHints(const QString &html)
{
    m_linksLocalFiles = PreviewResourceHints::referencesLocalFiles(html);
    // The preview serves the page as it stands: PHP in it is not run, and its output missing.
    m_hasPhp = PreviewResourceHints::containsPhpBlocks(html);
}

bool PreviewPane::showsThroughPage() const
{
    return !m_documentPath.isEmpty() && isStylesheetOrScript(m_documentPath);
}

void PreviewPane::refreshThroughPage()
{
    const QString document = PreviewSite::resolvedPath(m_documentPath);
    std::optional<PreviewSite> page;
    std::optional<QString> source;
    for (const PreviewSite &candidate : std::as_const(previewedPages())) {
        if (!PreviewSite::relativePath(document, candidate.root()))
            continue;
        if ((source = pageSource(candidate))) {
            page = candidate;
            break;
        }
    }
    m_standInPage = page ? std::optional<QString>(pagePath(*page)) : std::nullopt;
    if (page != m_site) {
        m_site = page;
        m_missingResource.reset();
    }
    m_obstacle.reset();
    scanForHints(source.value_or(QString()));
    m_view->setContent(source.value_or(QString()), m_site);
    updateHintBar();
}

void PreviewPane::openDocumentChanged(const QString &resolvedPath)
{
    if (showsThroughPage() && m_standInPage == resolvedPath)
        refreshThroughPage();
}

void PreviewPane::refetch(const QStringList &urlPaths)
{
    const QByteArray paths = QJsonDocument(QJsonArray::fromStringList(urlPaths)).toJson(QJsonDocument::Compact);
    const QString call =
        u'(' + refetchSource() + u")("_s + QString::fromUtf8(paths) + u", "_s + QString::number(++m_refetches) + u')';
    m_view->page()->runJavaScript(call, QWebEngineScript::ApplicationWorld);
}

void PreviewPane::refresh()
{
    PreviewOpenDocuments *documents = PreviewOpenDocuments::current();
    m_siteWatcher->setOpenDocuments(documents);
    if (documents)
        connect(documents, &PreviewOpenDocuments::textChanged, this, &PreviewPane::openDocumentChanged,
                Qt::UniqueConnection);
    if (showsThroughPage()) {
        refreshThroughPage();
        return;
    }
    m_standInPage.reset();
    std::optional<PreviewSite> site = computeSite();
    if (site != m_site) {
        m_site = std::move(site);
        m_missingResource.reset();
        m_phpPage.reset();
        m_phpCookies.clear();
    }
    scanForHints(m_html);
    m_obstacle = computeObstacle();
    if (m_site && PreviewMIMEType::forFile(m_documentPath) == "text/html"_L1)
        notePreviewedPage(*m_site);
    if (!runPhpPage())
        m_view->setContent(m_html, m_site);
    updateHintBar();
}

void PreviewPane::noteMissingResource(const QString &requestedPath)
{
    // The first one stays until the site changes.
    if (m_missingResource)
        return;
    m_missingResource = requestedPath;
    updateHintBar();
}

void PreviewPane::setNotice(std::optional<Notice> notice)
{
    if (notice) {
        const unsigned kind = 1u << unsigned(*notice);
        if (m_noticesShown & kind)
            return;
        m_noticesShown |= kind;
    }
    m_notice = notice;
    updateHintBar();
}

void PreviewPane::updateHintBar()
{
    const bool noPage = showsThroughPage() && !m_standInPage;
    QStringList notices;
    if (m_notice == Notice::EditNotPlaced)
        notices.append(t(u"Die Änderung in der Seite ließ sich nicht in den Quelltext übernehmen. Die "
                         u"Vorschau zeigt wieder den Quelltext."_s));
    else if (m_notice == Notice::EditInCode)
        notices.append(t(u"Absätze und Formatierung bitte im Code ändern."_s));
    else if (m_notice == Notice::UndoInCode)
        notices.append(t(u"Rückgängig bitte im Code: Strg+Z dort nimmt auch Änderungen aus der Seite zurück."_s));
    else if (m_notice == Notice::NotTyped)
        notices.append(t(u"Ein Skript der Seite hat den Text geändert. Übernommen wird nur, was Sie tippen."_s));
    if (m_longerPause)
        notices.append(t(u"Die Seite ist groß: Die Vorschau folgt erst nach einer längeren Schreibpause."_s));
    if (saysPhpNotRun())
        notices.append(phpState() == PhpState::Unavailable
                           ? t(u"php-cgi ist nicht installiert: sudo apt install php-cgi"_s)
                           : t(u"PHP wird in der Vorschau nicht ausgeführt."_s));
    updatePhpBar();
    m_hintBar->setVisible(m_obstacle || !notices.isEmpty() || noPage);
    m_noticeLine->setVisible(!notices.isEmpty());
    m_noticeLine->setText(notices.join(u'\n'));
    m_message->setVisible(m_obstacle.has_value() || noPage);
    m_missingLine->setVisible(m_obstacle && m_missingResource);
    m_releaseButton->setVisible(m_obstacle == Obstacle::NoAccess && !m_documentPath.isEmpty());
    // Beside the release button there is no room for it in a narrow column; the toolbar's count
    // opens the same list.
    m_problemsHintButton->setVisible(m_problems->count() > 0 && !m_releaseButton->isVisibleTo(m_hintBar));
    m_problemsHintButton->setText(t(u"Probleme …"_s));
    placeNotices();
    // The page's own hint may take lines; the access hint stays one line beside its button.
    m_message->setWordWrap(noPage);
    m_message->setToolTip(QString());
    if (noPage)
        m_message->setText(t(noPageMessage));
    if (!m_obstacle)
        return;
    m_message->setText(*m_obstacle == Obstacle::Unsaved
                           ? t(u"Verknüpfte Bilder und Stylesheets erscheinen, sobald die Datei gesichert ist."_s)
                           : t(u"Für verknüpfte Bilder und CSS-Dateien braucht die Vorschau Zugriff auf den "
                               u"Projektordner."_s));
    m_message->setToolTip(m_message->text());
    m_missingLine->setText(m_missingResource ? t(u"Nicht gefunden: %@"_s, *m_missingResource) : QString());
    m_releaseButton->setText(t(u"Ordner freigeben …"_s));
}

void PreviewPane::placeNotices()
{
    // The symbol belongs to the message; the notices sit alone when there is none, with the
    // bar's padding below them.
    m_symbol->setVisible(m_message->isVisibleTo(m_hintBar));
    const bool rowShown = m_symbol->isVisibleTo(m_hintBar) || m_problemsHintButton->isVisibleTo(m_hintBar)
        || m_releaseButton->isVisibleTo(m_hintBar);
    m_noticeRow->setContentsMargins(int(Mass::mittel), int(Mass::klein), int(Mass::mittel),
                                    rowShown ? 0 : int(Mass::klein));
}

void PreviewPane::relabel()
{
    applyStyle();
    updateHintBar();
    updateToolBar();
    if (m_problemsList)
        m_problemsList->setWindowTitle(t(u"Probleme"_s));
}

void PreviewPane::buildToolBar()
{
    m_toolBar = new QWidget(this);
    m_toolBar->setObjectName(u"previewToolBar"_s);
    m_widthButton = new QToolButton(m_toolBar);
    m_widthButton->setObjectName(u"previewWidth"_s);
    m_widthButton->setAutoRaise(true);
    m_widthButton->setPopupMode(QToolButton::InstantPopup);
    m_problemsButton = new QToolButton(m_toolBar);
    m_problemsButton->setObjectName(u"previewProblemCount"_s);
    m_problemsButton->setAutoRaise(true);
    m_problemsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_problemsButton->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    // Mouse controls, like a browser's: the keyboard stays with the page or the editor.
    m_widthButton->setFocusPolicy(Qt::NoFocus);
    m_problemsButton->setFocusPolicy(Qt::NoFocus);
    connect(m_problemsButton, &QToolButton::clicked, this, &PreviewPane::showProblems);

    m_menu = new QMenu(m_widthButton);
    m_widthActions = new QActionGroup(m_menu);
    // The group is exclusive by default, so one width is ticked at a time. Each action carries its
    // width as data, from which updateToolBar() makes the text; until then it is empty.
    for (const int width : pageWidths) {
        QAction *action = m_menu->addAction(QString());
        action->setCheckable(true);
        action->setData(width);
        action->setChecked(width == m_pageWidth);
        m_widthActions->addAction(action);
        connect(action, &QAction::triggered, this, [this, width] { setPageWidth(width); });
    }
    m_menu->addSeparator();
    m_problemsAction = m_menu->addAction(QString(), this, &PreviewPane::showProblems);
    m_widthButton->setMenu(m_menu);

    auto *row = new QHBoxLayout(m_toolBar);
    row->setContentsMargins(int(Mass::klein), int(Mass::haar), int(Mass::klein), int(Mass::haar));
    row->setSpacing(int(Mass::klein));
    row->addWidget(m_widthButton);
    row->addStretch(1);
    row->addWidget(m_problemsButton);
    updateToolBar();
}

void PreviewPane::updateToolBar()
{
    // A width of 0 stands for no fixed width: the page fills the column.
    const auto label = [](int width) { return width == 0 ? t(u"Fenster"_s) : t(u"%@ px"_s, QString::number(width)); };
    for (QAction *action : m_widthActions->actions()) {
        action->setText(label(action->data().toInt()));
        // setChecked() does not send triggered(), so this does not lead back into setPageWidth().
        action->setChecked(action->data().toInt() == m_pageWidth);
    }
    m_widthButton->setText(label(m_pageWidth));
    m_problemsAction->setText(t(u"Probleme …"_s));
    m_problemsButton->setVisible(m_problems->count() > 0);
    m_problemsButton->setText(QString::number(m_problems->count()));
    m_problemsButton->setToolTip(t(u"Probleme"_s));
}

void PreviewPane::setPageWidth(int cssPixels)
{
    m_pageWidth = std::max(0, cssPixels);
    updateToolBar();
    fitPage();
}

void PreviewPane::setZoom(double zoom)
{
    // m_zoom keeps the reader's choice even where fitPage() lowers the scale, so that widening the
    // column brings it back.
    m_zoom = std::clamp(zoom, minimumZoom, maximumZoom);
    fitPage();
}

void PreviewPane::fitPage()
{
    // At a fixed width the view is that many CSS pixels times the zoom wide, or the column's
    // width with the zoom lowered to match, so that the page is laid out at its width either way.
    double scale = m_zoom;
    int maximum = QWIDGETSIZE_MAX;
    if (m_pageWidth > 0) {
        // At width 1000 and zoom 1, a column of 500 gives scale 0.5 and a view of 500, limits
        // permitting; a column of 1400 gives scale 1 and a view of 1000, leaving 400 beside it.
        scale = std::clamp(std::min(m_zoom, double(width()) / m_pageWidth), minimumZoom, maximumZoom);
        maximum = std::max(1, int(std::lround(m_pageWidth * scale)));
    }
    m_view->setMaximumWidth(maximum);
    // The room beside a narrower page, half on each side, so that it stands in the middle; the
    // room can shrink to nothing, so it never holds the column wider.
    const int room = maximum == QWIDGETSIZE_MAX ? 0 : std::max(0, width() - maximum);
    // An odd room is split without loss: 401 becomes 200 and 201.
    m_besidePage[0]->changeSize(room / 2, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_besidePage[1]->changeSize(room - room / 2, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    // A layout does not notice a changed spacer by itself; without this the old sizes would stay.
    m_pageRow->invalidate();
    // Skips setting an unchanged factor, since this runs at every step of a resize.
    if (!qFuzzyCompare(m_view->zoomFactor(), scale))
        m_view->setZoomFactor(scale);
}

void PreviewPane::showProblems()
{
    if (!m_problemsList) {
        m_problemsList = new PreviewProblemsList(*m_problems, this);
        m_problemsList->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_problemsList, &PreviewProblemsList::sourceRequested, this, &PreviewPane::showProblemSource);
    }
    m_problemsList->show();
    m_problemsList->raise();
    m_problemsList->activateWindow();
}

void PreviewPane::showProblemSource(const PreviewProblems::Problem &problem)
{
    using Kind = PreviewProblems::Problem::Kind;
    // The page shown is this document, or for a stylesheet or script the page of its site.
    const auto inPage = [this](int line) {
        if (line <= 0)
            return;
        if (showsThroughPage()) {
            if (m_standInPage)
                Q_EMIT sourceRequested(*m_standInPage, line);
        } else {
            Q_EMIT sourceRequested(QString(), line);
        }
    };
    if (problem.kind == Kind::Missing || problem.kind == Kind::TooLarge) {
        // Where the page names the file: by its path from the root, or by the end of it that a
        // relative address ("../bilder/a.png", "a.png") shares with it.
        // The name must start where an address can ("bilder/a.png" is not in "daten.png").
        const QString source = m_view->coordinator().authoredSource().value_or(QString());
        const auto startsAddress = [&](qsizetype at) {
            return at == 0 || QStringView(u"\"'/=( ,").contains(source.at(at - 1));
        };
        for (QString path = problem.text; !path.isEmpty();) {
            for (qsizetype at = source.indexOf(path); at >= 0; at = source.indexOf(path, at + 1)) {
                if (startsAddress(at)) {
                    inPage(int(QStringView(source).left(at).count(u'\n')) + 1);
                    return;
                }
            }
            const qsizetype slash = path.indexOf(u'/');
            path = slash < 0 ? QString() : path.mid(slash + 1);
        }
        return;
    }
    // A message of the page itself (an inline script; a page without a site has no path).
    if (problem.source.isEmpty() || (m_site && problem.source == m_site->documentPath())) {
        inPage(problem.line);
        return;
    }
    // A file of the site, named by its path below the root; an address elsewhere is not ours.
    if (m_site && QUrl(problem.source).scheme().isEmpty())
        Q_EMIT sourceRequested(m_site->root() + u'/' + problem.source, problem.line);
}

void PreviewPane::noteDelivery(const PreviewResponder::Delivery &delivery)
{
    using Source = PreviewResponder::Delivery::Source;
    using Kind = PreviewProblems::Problem::Kind;
    switch (delivery.source) {
    case Source::Document:
        // A new page: what went wrong on the last one is gone with it.
        m_pageLoading = true;
        m_problems->clear();
        m_problems->replacePhp(m_phpProblems);
        break;
    case Source::NotFound:
        m_problems->add({Kind::Missing, delivery.requestedPath, QString(), 0});
        break;
    case Source::TooLarge:
        m_problems->add({Kind::TooLarge, delivery.requestedPath, QString(), 0});
        break;
    case Source::File:
    case Source::OpenDocument:
        // A file that was missing may have appeared since; the line then names the next one
        // still missing, if any.
        m_problems->resolve(delivery.requestedPath);
        if (m_missingResource == delivery.requestedPath) {
            m_missingResource.reset();
            for (const PreviewProblems::Problem &problem : m_problems->problems()) {
                if (problem.kind == Kind::Missing) {
                    m_missingResource = problem.text;
                    break;
                }
            }
            updateHintBar();
        }
        break;
    }
    m_siteWatcher->noteDelivery(delivery);
}

void PreviewPane::noteConsoleMessage(int level, const QString &message, int line, const QString &source)
{
    using Kind = PreviewProblems::Problem::Kind;
    if (level == QWebEnginePage::InfoMessageLevel)
        return;
    // A file of the site is named by its path, as everywhere else in the preview.
    const QUrl url(source);
    const QString where = url.scheme() == PreviewSite::scheme ? PreviewSite::requestedPath(url) : source;
    m_problems->add({level == QWebEnginePage::ErrorMessageLevel ? Kind::Error : Kind::Warning, message, where, line});
}

void PreviewPane::resizeEvent(QResizeEvent *event)
{
    PreviewColumn::resizeEvent(event);
    // A fixed page width makes the scale depend on the column's width, so each resize works it out
    // anew.
    fitPage();
}

bool PreviewPane::eventFilter(QObject *watched, QEvent *event)
{
    // The wheel reaches the view's inner input widget and not the pane, hence the filter installed
    // at pageReady.
    if (watched == m_wheelWatched && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // One notch of a usual wheel is 120. A delta of 240 gives 2 steps and 1.21 times the
            // zoom, -120 divides it by 1.1, and 60 gives 0 steps and leaves it alone.
            const int steps = wheel->angleDelta().y() / 120;
            if (steps != 0)
                setZoom(m_zoom * std::pow(1.1, steps));
            // Taking the event even without a step keeps the page from scrolling or zooming on its
            // own.
            return true;
        }
    }
    return PreviewColumn::eventFilter(watched, event);
}

void PreviewPane::releaseFolder()
{
    if (m_documentPath.isEmpty())
        return;
    // A released folder announces itself through the access object, which refreshes the pane.
    m_access.requestAccessFor(m_documentPath, window());
}

// Runs at the start and again when the palette or the language changes, since the colours are set
// explicitly and the symbol is a finished picture.
void PreviewPane::applyStyle()
{
    // Colours derive from the pane's palette and not from the bar's, which this method changes;
    // otherwise a second run would start from its own result.
    const QPalette base = palette();
    const QColor background = TextStyle::calloutBackground(base);

    QPalette bar = m_hintBar->palette();
    bar.setColor(QPalette::Window, background);
    m_hintBar->setPalette(bar);

    const QColor secondary = TextStyle::ink(base, TextStyle::Tone::Secondary);
    TextStyle::setTextColour(m_message, secondary);
    TextStyle::setTextColour(m_noticeLine, secondary);
    TextStyle::setTextColour(m_missingLine, TextStyle::ink(base, TextStyle::Tone::Tertiary));

    m_message->setFont(TextStyle::callout());
    m_noticeLine->setFont(TextStyle::callout());
    m_missingLine->setFont(TextStyle::caption());
    m_releaseButton->setFont(Schrift::klein());

    // Measured after the font is set above, so that the symbol is slightly taller than one line of
    // the message.
    const int symbolSize = QFontMetrics(m_message->font()).height() + 2;
    m_symbol->setPixmap(photoSymbol(secondary, background, symbolSize, devicePixelRatioF()));
}

void PreviewPane::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // applyStyle() sets the palette of the hint bar and not the pane's own, so it does not bring
    // this event back here.
    if (event->type() == QEvent::PaletteChange)
        applyStyle();
}
