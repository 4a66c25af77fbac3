#pragma once

#include "PreviewCore/PreviewAnswer.h"
#include "Preview/PreviewColumn.h"
#include "Preview/PreviewProblems.h"
#include "PreviewCore/PreviewSite.h"

#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class PreviewFolderAccess;
class PreviewPhpRunner;
struct PreviewPhpRequest;
struct PreviewPhpResult;
class QWebEngineUrlRequestJob;
class PreviewSiteWatcher;
class PreviewView;
class QActionGroup;
class QBoxLayout;
class QSpacerItem;
class QMenu;
class QPushButton;
class QToolButton;

// A one-line label that shortens its text at the head ("…/bilder/kopf.jpg", or where
// `setElideMode` says) when it does not fit; text() keeps the whole text. With word wrap on, it
// is a plain wrapping label.
class PreviewElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit PreviewElidedLabel(QWidget *parent = nullptr);

    void setElideMode(Qt::TextElideMode mode) { m_elideMode = mode; }
    // The text as it is drawn at the current width.
    QString elidedText() const;
    bool isElided() const { return elidedText() != text(); }

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::TextElideMode m_elideMode = Qt::ElideLeft;
};

// The preview column of a document window: the live preview of the document's HTML, with a
// slim hint bar above the page that tells why linked images and stylesheets may be missing.
//
// The site of the page is the innermost released folder that contains the document, else the
// document's own folder when it can be listed; a never saved document has none and is shown
// from its text alone. The hint bar appears only when the HTML seems to reference local files
// (PreviewResourceHints) and either the document is not saved yet ("unsaved") or no released
// folder contains it and the preview could not serve a file the page asked for, or serves no
// folder at all ("no access", with a button that opens the folder dialog). Its message is one
// line beside the button, shortened at its end when the column is narrow (the whole text in its
// tool tip). Below it the bar names the first resource that the preview did not find since the
// site last changed. The bar also carries notices about the page itself (a change made in the
// page that could not be placed in the source; an input the page refused, and why; a page so
// large that it follows only after a longer pause; PHP blocks in the page, which the preview does
// not run). Texts follow the interface language.
//
// The page follows the site's other files: a stylesheet, image or font that changes on disk is
// fetched again in place, a script reloads the page, and a stylesheet or script that is open in a
// window (PreviewOpenDocuments::current()) is served from that window's text and followed as it
// changes there. A stylesheet or script document itself shows the HTML page of its site that was
// previewed last (read-only: edits in it would not belong to this document), else a hint on how
// to get one.
//
// A slim toolbar above the page chooses the width the page is laid out at ("Fenster": the
// column's; or 360, 768, 1024, 1440 CSS pixels, scaled down to fit a narrower column), and
// Ctrl+wheel zooms the page. Every resource the page failed to load and its JavaScript errors
// and console warnings are collected in "Probleme" (from the toolbar's menu, or from the hint
// bar), cleared when the page loads again; the toolbar counts them while there are any.
class PreviewPane : public PreviewColumn
{
    Q_OBJECT
public:
    // Why linked files may be missing.
    enum class Obstacle {
        Unsaved,  // the document has no file location yet
        NoAccess, // the document is saved, no released folder contains it, and the page asked for a
                  // file that could not be served (or its own folder cannot be read)
    };

    // What the bar says about the page itself.
    enum class Notice {
        EditNotPlaced, // a change made in the page could not be placed in the source
        EditInCode,    // the page refused a paragraph, line break or formatting: that is for the code
        UndoInCode,    // the page refused its own undo or redo: the editor's takes page edits back
        NotTyped,      // a script of the page changed the edited text: only the reader's typing counts
    };

    // A pane on the program's released folders (PreviewFolderAccess::shared()).
    explicit PreviewPane(QWidget *parent = nullptr);
    // A pane on `access`, which must outlive it.
    explicit PreviewPane(PreviewFolderAccess &access, QWidget *parent = nullptr);
    ~PreviewPane() override;

    // The HTML to show: the window's debounced copy of the editor's text. The page reloads
    // unless it already shows exactly this text (as after an edit made in the page).
    void setHtml(const QString &html) override;
    const QString &html() const override { return m_html; }

    // Where the document is saved, as an absolute path; empty for a document never saved.
    void setDocumentPath(const QString &absolutePath) override;
    const QString &documentPath() const override { return m_documentPath; }
    // Outlines the element in the page; not while a stylesheet or script shows through a page.
    void showCaretElement(const std::optional<MarkupElementPlace> &place, bool reveal) override;
    // Scrolls the page, and reports the reader's scrolling; neither for a stylesheet or script.
    void scrollElementToTop(const MarkupElementPlace &place) override;
    // Reads the page shown for a stylesheet or script again, then reloads past every cache. F5
    // does it while the keyboard is in the column.
    void reloadPage() override;

    // The site the page is served from, as last computed.
    const std::optional<PreviewSite> &site() const { return m_site; }
    // The hint bar's reason, none while the bar is hidden.
    std::optional<Obstacle> obstacle() const { return m_obstacle; }
    // The first resource not found since the site last changed; once it is served, the next one
    // of the problems still missing, if any.
    const std::optional<QString> &missingResource() const { return m_missingResource; }
    // The notice in the bar; it stays until the next edit in the page or the editor. Each kind
    // is shown once for as long as the pane lives (a reader who keeps pressing Return has been
    // told), and one at a time.
    std::optional<Notice> notice() const { return m_notice; }
    // For a stylesheet or script document: the HTML page shown in its place (its path), if any.
    const std::optional<QString> &standInPage() const { return m_standInPage; }
    // Whether the document is a stylesheet or script, shown through a page of its site.
    bool showsThroughPage() const;
    // Whether the bar says that the page, being large, follows only after a longer pause.
    bool saysLongerPause() const { return m_longerPause; }
    // Whether the bar says that the page's PHP blocks ("<?php", "<?=") are not run.
    bool saysPhpNotRun() const;

    // Whether and how a PHP page of a site ("*.php" with PHP blocks) is run with php-cgi.
    enum class PhpState {
        NotPhp,      // not such a page: its PHP blocks, if any, are not run
        Unavailable, // php-cgi is not installed: the bar says how to install it
        Asking,      // the site's PHP was neither allowed nor declined: the PHP bar asks
        Declined,    // the site's PHP is not run
        Allowed,     // the page shows what php-cgi makes of the editor's text
    };
    PhpState phpState() const;
    // Allows or declines PHP for the page's site, remembered in the settings (PreviewFolderAccess);
    // nothing for a page that is no PHP page of a site.
    void setPhpAllowed(bool allowed);
    // Whether the page shows the output of a PHP run. It is read-only then: a change in it has
    // no place in the PHP source, and clicks in it do not move the caret.
    bool showsPhpOutput() const { return m_showsPhpOutput; }
    // The number of PHP runs started and not yet done.
    int phpRunsUnderway() const;

    PreviewView *view() const { return m_view; }

    // The page widths offered, in CSS pixels; 0 is the column's own ("Fenster").
    static constexpr int pageWidths[] = {0, 360, 768, 1024, 1440};
    static constexpr double minimumZoom = 0.25;
    static constexpr double maximumZoom = 5.0;
    int pageWidth() const { return m_pageWidth; }
    void setPageWidth(int cssPixels);
    // The reader's zoom (Ctrl+wheel), before any scaling to fit the column.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);

    PreviewProblems &problems() const { return *m_problems; }
    // Opens the problems list (brought forward when it is open).
    void showProblems();
    PreviewProblemsList *problemsList() const { return m_problemsList; }
    // Asks for the source of `problem` (sourceRequested): a script error or warning at its line
    // of the page or of the site's file; a missing resource where the page names it. Nothing for
    // what lies outside the site or cannot be found.
    void showProblemSource(const PreviewProblems::Problem &problem);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void updateHintBar();
    void placeNotices();
    void relabel();
    void applyStyle();
    void releaseFolder();
    void noteMissingResource(const QString &requestedPath);
    void setNotice(std::optional<Notice> notice);
    std::optional<PreviewSite> computeSite() const;
    std::optional<Obstacle> computeObstacle() const;
    // Notes what the hints need to know of the HTML the page shows.
    void scanForHints(const QString &html);
    bool missesFiles() const;
    void followServedFiles();
    void refreshThroughPage();
    void refetch(const QStringList &urlPaths);
    void openDocumentChanged(const QString &resolvedPath);
    void buildToolBar();
    void updateToolBar();
    void addReloadKey();
    void fitPage();
    void noteDelivery(const PreviewResponder::Delivery &delivery);
    void noteConsoleMessage(int level, const QString &message, int line, const QString &source);
    // PHP pages (PreviewPanePhp.cpp).
    void buildPhpBar();
    void updatePhpBar();
    // Starts a run of the editor's text when the page's PHP is allowed; false when the page is
    // to show the text itself.
    bool runPhpPage();
    void showPhpResult(quint64 run, const PreviewPhpResult &result);
    void setPageEditable(bool editable);
    void keepPhpCookies(const PreviewPhpResult &result);
    PreviewPhpRequest phpRequestFor(const QString &scriptPath) const;
    // Runs a PHP file of the site that the page asks for (a link, a form, a fetch), from its
    // open document if there is one, else from disk; false for what the responder serves.
    bool takePhpRequest(QWebEngineUrlRequestJob *job);
    // A page that lists `problems`, as PHP's own messages.
    static QString phpFailurePage(const QList<PreviewProblems::Problem> &problems);
    QList<PreviewProblems::Problem> phpProblemsOf(const PreviewPhpResult &result) const;

    PreviewFolderAccess &m_access;
    QString m_html;
    QString m_documentPath;
    std::optional<PreviewSite> m_site;
    std::optional<Obstacle> m_obstacle;
    std::optional<QString> m_missingResource;
    std::optional<Notice> m_notice;
    unsigned m_noticesShown = 0; // a bit for each kind of Notice shown so far
    std::optional<QString> m_standInPage;
    int m_refetches = 0;
    bool m_longerPause = false;
    bool m_linksLocalFiles = false;
    bool m_pageLoading = false; // from the document's delivery to the end of its load
    bool m_hasPhp = false;

    // PHP pages.
    QWidget *m_phpBar = nullptr;
    QLabel *m_phpMessage = nullptr;
    QPushButton *m_phpAllow = nullptr;
    QPushButton *m_phpDecline = nullptr;
    PreviewPhpRunner *m_php = nullptr; // made on first use
    quint64 m_phpRuns = 0;             // the serial of the latest run of the page
    quint64 m_phpDocumentRun = 0;      // its serial in the runner
    bool m_showsPhpOutput = false;
    std::optional<QString> m_phpPage;              // the last good output, for the current site
    QList<PreviewProblems::Problem> m_phpProblems; // of the run the page shows or last failed
    QMap<QByteArray, QByteArray> m_phpCookies;     // name -> "name=value", for this preview

    QWidget *m_hintBar;
    QLabel *m_symbol;
    QLabel *m_noticeLine;
    PreviewElidedLabel *m_message;
    PreviewElidedLabel *m_missingLine;
    QPushButton *m_releaseButton;
    QWidget *m_divider;
    PreviewView *m_view;
    PreviewSiteWatcher *m_siteWatcher;
    PreviewProblems *m_problems;
    QPointer<PreviewProblemsList> m_problemsList;
    QPushButton *m_problemsHintButton;
    QSpacerItem *m_besidePage[2];
    QBoxLayout *m_pageRow = nullptr;
    QBoxLayout *m_noticeRow = nullptr;

    QWidget *m_toolBar = nullptr;
    QToolButton *m_widthButton = nullptr;
    QToolButton *m_problemsButton = nullptr;
    QMenu *m_menu = nullptr;
    QActionGroup *m_widthActions = nullptr;
    QAction *m_problemsAction = nullptr;
    int m_pageWidth = 0;
    double m_zoom = 1.0;
    QPointer<QWidget> m_wheelWatched;
};
