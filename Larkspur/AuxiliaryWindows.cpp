/*
 * Opens the help, About and settings windows on demand, one of each, and owns the menu commands
 * that lead to them. The three open methods go the same way: look for the window by its object
 * name, build and adopt it when there is none, then bring it forward. The help and About windows
 * have no parent, so the object keeps guarded pointers and deletes what is left in its destructor.
 * A language change arrives twice: each AuxiliaryWindow rebuilds its content, and the commands get
 * new labels.
 */
#include "AuxiliaryWindows.h"

#include "Larkspur/AboutView.h"
#include "Larkspur/Donation.h"
#include "Larkspur/EditorMenus.h"
#include "Larkspur/HelpView.h"

#include "DesignSystem/Schrift.h"
#include "DesignSystem/Sprache.h"
#include "Preview/PreviewFolderAccess.h"
#include "Settings/AppSettings.h"
#include "Settings/GeneralSettingsView.h"
#include "Settings/SettingsWindow.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Title and content come as functions because they are called again at a language change. The
// constructor already calls both through rebuild(), so neither may be empty.
AuxiliaryWindow::AuxiliaryWindow(const QString &identifier, std::function<QString()> title,
                                 std::function<QWidget *()> makeContent, QWidget *parent)
    : QWidget(parent, Qt::Window), m_title(std::move(title)), m_makeContent(std::move(makeContent)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(identifier);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    auto *close = new QAction(this);
    setShortcuts(close, QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence::Close);
    // QAction::setShortcuts replaces the list, hence the existing keys are read back and Escape is
    // appended.
    close->setShortcuts(close->shortcuts() << QKeySequence(Qt::Key_Escape));
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);

    rebuild();
    connect(&Sprache::sitzung(), &Sprache::geaendert, this, &AuxiliaryWindow::rebuild);
}

void AuxiliaryWindow::rebuild()
{
    setFont(Schrift::text());
    setWindowTitle(m_title());
    QWidget *fresh = m_makeContent();
    if (m_content) {
        delete m_layout->replaceWidget(m_content, fresh); // the old content's layout item
        delete m_content;
    } else {
        m_layout->addWidget(fresh);
    }
    m_content = fresh;
    if (isVisible())
        fresh->show();
}

AuxiliaryWindows::AuxiliaryWindows(AppSettings *settings, QObject *parent)
    : QObject(parent), m_appSettings(settings), m_about(new QAction(this)), m_help(new QAction(this)),
      m_update(new QAction(this)), m_settings(new QAction(this)), m_support(new UnterstuetzungBefehle(this))
{
    m_about->setObjectName(u"aboutCommand"_s);
    m_about->setMenuRole(QAction::AboutRole);
    connect(m_about, &QAction::triggered, this, &AuxiliaryWindows::openAbout);

    m_help->setObjectName(u"helpCommand"_s);
    setShortcuts(m_help, QKeySequence(Qt::CTRL | Qt::Key_Question), QKeySequence::HelpContents);
    connect(m_help, &QAction::triggered, this, &AuxiliaryWindows::openHelp);

    // Opens the window; the check itself is the About window's (automatic or by its button).
    m_update->setObjectName(u"updateCommand"_s);
    connect(m_update, &QAction::triggered, this, &AuxiliaryWindows::openAbout);

    m_settings->setObjectName(u"settingsCommand"_s);
    m_settings->setMenuRole(QAction::PreferencesRole);
    setShortcuts(m_settings, QKeySequence(Qt::CTRL | Qt::Key_Comma), QKeySequence::Preferences);
    m_settings->setEnabled(settings != nullptr);
    connect(m_settings, &QAction::triggered, this, &AuxiliaryWindows::openSettings);

    retranslate();
    connect(&Sprache::sitzung(), &Sprache::geaendert, this, &AuxiliaryWindows::retranslate);
}

AuxiliaryWindows::~AuxiliaryWindows()
{
    // Windows already gone have set their pointer to null, and deleting null does nothing. The
    // About window's factory captures this object, so the window must not outlive it.
    for (const QPointer<QWidget> &window : std::as_const(m_windows))
        delete window.data();
}

void AuxiliaryWindows::retranslate()
{
    m_about->setText(t(u"Über Larkspur"_s));
    m_help->setText(t(u"Larkspur-Hilfe"_s));
    m_update->setText(t(u"Nach Updates suchen …"_s));
    m_settings->setText(t(u"Einstellungen …"_s));
}

QWidget *AuxiliaryWindows::findWindow(const QString &identifier)
{
    // The list holds hidden windows too, so one that was closed by hiding is found and shown again
    // instead of being built twice.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isWindow() && window->objectName() == identifier)
            return window;
    }
    return nullptr;
}

void AuxiliaryWindows::bringForward(QWidget *window)
{
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

QRect AuxiliaryWindows::placement(const QRect &area, QSize size, QSize minimum)
{
    // On a free area of 1920 x 1080 at 0,0 a window of 800 x 640 keeps its size, since the limit
    // is 1872 x 1032. With the frame it is 688 high, which puts its corner at 560,196. The minimum
    // is applied last and wins over the area.
    size = size.boundedTo(area.size() - QSize(FrameAllowance, FrameAllowance)).expandedTo(minimum);
    QRect framed(QPoint(), size + QSize(0, FrameAllowance));
    framed.moveCenter(area.center());
    // A minimum larger than the area would centre to a corner outside it: 700 high on an area of
    // 600 gives a top of -74, which is raised to 0 so that the title bar stays on screen.
    return QRect(QPoint(qMax(framed.left(), area.left()), qMax(framed.top(), area.top())), size);
}

void AuxiliaryWindows::placeOnScreen(QWidget *window, QSize size)
{
    // On the screen of the window in front.
    const QWidget *front = QApplication::activeWindow();
    QScreen *screen = front ? front->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window->resize(size);
        return;
    }
    const QRect placed = placement(screen->availableGeometry(), size, window->minimumSizeHint());
    window->resize(placed.size());
    window->move(placed.topLeft());
}

void AuxiliaryWindows::adopt(QWidget *window)
{
    m_windows.append(window);
    // The application-wide keys work in these windows too.
    window->addActions({m_help, m_about, m_settings});
}

AuxiliaryWindow *AuxiliaryWindows::openHelp()
{
    auto *window = qobject_cast<AuxiliaryWindow *>(findWindow(helpIdentifier));
    if (!window) {
        window = new AuxiliaryWindow(
            helpIdentifier, [] { return t(u"Larkspur-Hilfe"_s); }, [] { return new HelpView; });
        // Resizable, but never below what the content needs (the layout sets that minimum).
        const int scrollBar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // The scroll bar's width is added so that it takes nothing from the text column.
        placeOnScreen(window, QSize(HelpView::ColumnWidth + 2 * HelpView::Padding + scrollBar, 640));
        adopt(window);
    }
    bringForward(window);
    return window;
}

AboutView *AuxiliaryWindows::makeAboutView()
{
    auto *view = new AboutView(m_appSettings && m_appSettings->checkForUpdatesAtLaunch());
    if (m_appSettings) {
        const QPointer<AppSettings> settings = m_appSettings;
        // The view is the connection's context: a language change replaces the view, and the
        // connection to the old one ends with it.
        connect(m_appSettings, &AppSettings::changed, view, [view, settings] {
            if (settings)
                view->setCheckAtLaunch(settings->checkForUpdatesAtLaunch());
        });
    }
    return view;
}

AuxiliaryWindow *AuxiliaryWindows::openAbout()
{
    auto *window = qobject_cast<AuxiliaryWindow *>(findWindow(aboutIdentifier));
    if (!window) {
        window = new AuxiliaryWindow(
            aboutIdentifier, [] { return t(u"Über Larkspur"_s); }, [this] { return makeAboutView(); });
        // Exactly the size of the content, which changes with the outcome of a check.
        window->layout()->setSizeConstraint(QLayout::SetFixedSize);
        adopt(window);
    }
    bringForward(window);
    return window;
}

SettingsWindow *AuxiliaryWindows::openSettings()
{
    // The constructor disables the command when it is given no settings, but callers of this
    // method must expect null.
    if (!m_appSettings)
        return nullptr;
    auto *window = qobject_cast<SettingsWindow *>(findWindow(settingsIdentifier));
    if (!window) {
        // The "Claude" tab's page plugs in here (setClaudeTabFactory); without it the tab is empty.
        window = new SettingsWindow(m_appSettings, m_claudeTab ? m_claudeTab() : nullptr);
        window->setObjectName(settingsIdentifier);
        connect(window, &SettingsWindow::interfaceFontSizeChanged, this, &AuxiliaryWindows::interfaceFontSizeChanged);
        showReleasedFolders(window->generalView());
        adopt(window);
    }
    bringForward(window);
    return window;
}

void AuxiliaryWindows::showReleasedFolders(GeneralSettingsView *view)
{
    // The settings library sits below the preview's: the pane shows the lists it is given and
    // asks for a release or for a PHP permission to be taken back, and the link to the
    // preview's folders and sites is made here.
    PreviewFolderAccess &access = PreviewFolderAccess::shared();
    // Each list is filled once by hand and then kept up by its signal, which reports later changes
    // only. The view is the context of these connections, so they end with it, while the shared
    // access lives on.
    view->setReleasedFolders(access.releasedFolders());
    connect(&access, &PreviewFolderAccess::releasedFoldersChanged, view,
            [view, &access] { view->setReleasedFolders(access.releasedFolders()); });
    connect(view, &GeneralSettingsView::releaseRequested, &access, &PreviewFolderAccess::release);
    view->setPhpSites(access.phpAllowedSites());
    connect(&access, &PreviewFolderAccess::phpAllowedChanged, view,
            [view, &access] { view->setPhpSites(access.phpAllowedSites()); });
    connect(view, &GeneralSettingsView::phpRevokeRequested, &access,
            [&access](const QString &site) { access.setPhpAllowed(site, std::nullopt); });
}

void AuxiliaryWindows::setClaudeTabFactory(std::function<QWidget *()> factory)
{
    // Stored before the lookup, so a window built later finds it in openSettings(). One that
    // exists gets a page from it at once; an empty factory leaves that window's page as it is.
    m_claudeTab = std::move(factory);
    if (auto *window = qobject_cast<SettingsWindow *>(findWindow(settingsIdentifier)); window && m_claudeTab)
        window->setClaudeTab(m_claudeTab());
}
