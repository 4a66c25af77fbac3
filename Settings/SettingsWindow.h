#pragma once

#include <QDialog>
#include <QPointer>

class AppSettings;
class EditorSettingsView;
class GeneralSettingsView;
class QTabWidget;

// The settings window: three tabs, "Allgemein" (GeneralSettingsView), "Editor"
// (EditorSettingsView) and "Claude" (the assistant's pane, made by its owner), in this order, in
// the interface font. The window re-labels itself and its panes at once when the interface
// language changes; it is titled "Einstellungen". It takes the size of the pane shown and
// cannot be resized.
//
// One window per application, opened with Ctrl+,: keeping it single is the application's
// business.
class SettingsWindow : public QDialog
{
    Q_OBJECT
public:
    enum Tab { General = 0, Editor = 1, Claude = 2 };

    // `settings` is the application's AppSettings and must outlive the window. `claudeTab`, when
    // given, becomes the third tab's page (the window takes it over); until then the tab shows
    // an empty page.
    explicit SettingsWindow(AppSettings *settings, QWidget *claudeTab = nullptr, QWidget *parent = nullptr);
    ~SettingsWindow() override;

    // Makes `page` the content of the third tab; the window takes it over and deletes the page
    // it replaces. Does nothing for nullptr.
    void setClaudeTab(QWidget *page);

    QTabWidget *tabs() const { return m_tabs; }
    GeneralSettingsView *generalView() const { return m_general; }
    EditorSettingsView *editorView() const { return m_editor; }
    QWidget *claudeTab() const;

Q_SIGNALS:
    // The user moved the interface-size slider; the setting "schriftgroesse" holds `size`.
    void interfaceFontSizeChanged(double size);

protected:
    bool event(QEvent *event) override;

private:
    void relabel();
    void fitToCurrentTab();
    void fitToContent();

    QTabWidget *m_tabs = nullptr;
    GeneralSettingsView *m_general = nullptr;
    EditorSettingsView *m_editor = nullptr;
};
