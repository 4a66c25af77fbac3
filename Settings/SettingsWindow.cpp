#include "SettingsWindow.h"

#include "Settings/EditorSettingsView.h"
#include "Settings/GeneralSettingsView.h"

#include "DesignSystem/Schrift.h"
#include "DesignSystem/Sprache.h"

#include <QEvent>
#include <QIcon>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SettingsWindow::SettingsWindow(AppSettings *settings, QWidget *claudeTab, QWidget *parent) : QDialog(parent)
{
    setObjectName(u"larkspur-settings"_s);
    m_tabs = new QTabWidget(this);
    m_tabs->setDocumentMode(true);
    m_general = new GeneralSettingsView(settings);
    m_editor = new EditorSettingsView(settings);
    // Icons from the desktop's theme: a gear, code, and a star for the assistant.
    m_tabs->addTab(m_general, QIcon::fromTheme(u"preferences-system"_s), QString());
    m_tabs->addTab(m_editor, QIcon::fromTheme(u"text-x-script"_s), QString());
    m_tabs->addTab(claudeTab ? claudeTab : new QWidget, QIcon::fromTheme(u"starred"_s), QString());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);

    connect(m_general, &GeneralSettingsView::interfaceFontSizeChanged, this, &SettingsWindow::interfaceFontSizeChanged);
    connect(m_tabs, &QTabWidget::currentChanged, this, &SettingsWindow::fitToCurrentTab);
    connect(&Sprache::sitzung(), &Sprache::geaendert, this, &SettingsWindow::relabel);
    relabel();
}

SettingsWindow::~SettingsWindow() = default;

bool SettingsWindow::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    // A pane that changed its size (new texts, another font) asks its way up to here; the
    // layout has taken the new sizes in by now.
    if (event->type() == QEvent::LayoutRequest && layout())
        setFixedSize(layout()->totalMinimumSize());
    return handled;
}

void SettingsWindow::fitToContent()
{
    // Not resizable, and exactly as large as the pane shown needs. (The tab widget's size hint
    // spans every tab; its minimum leaves the hidden ones out, and a pane's minimum is its
    // whole size.) The tab widget is told here, since nothing tells the layout while the window
    // is hidden.
    m_tabs->updateGeometry();
    if (QLayout *box = layout()) {
        box->invalidate();
        box->activate();
        setFixedSize(box->totalMinimumSize());
    }
}

void SettingsWindow::fitToCurrentTab()
{
    // The window takes the size of the pane shown, as a settings window does: the hidden tabs
    // do not count towards the size of the tab widget.
    for (int i = 0; i < m_tabs->count(); ++i) {
        const auto policy = i == m_tabs->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        m_tabs->widget(i)->setSizePolicy(policy, policy);
    }
    fitToContent();
}

QWidget *SettingsWindow::claudeTab() const
{
    return m_tabs->widget(Claude);
}

void SettingsWindow::setClaudeTab(QWidget *page)
{
    if (!page || page == claudeTab())
        return;
    QWidget *old = claudeTab();
    const QIcon icon = m_tabs->tabIcon(Claude);
    const int current = m_tabs->currentIndex();
    m_tabs->removeTab(Claude);
    m_tabs->insertTab(Claude, page, icon, t(u"Claude"_s));
    m_tabs->setCurrentIndex(current);
    delete old;
    fitToCurrentTab();
}

void SettingsWindow::relabel()
{
    // The whole window in the interface font, read again with the texts.
    setFont(Schrift::text());
    setWindowTitle(t(u"Einstellungen"_s));
    m_tabs->setTabText(General, t(u"Allgemein"_s));
    m_tabs->setTabText(Editor, t(u"Editor"_s));
    m_tabs->setTabText(Claude, t(u"Claude"_s));
    fitToCurrentTab();
}
