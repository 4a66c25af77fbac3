#pragma once

#include <QLatin1StringView>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class AboutView;
class AppSettings;
class GeneralSettingsView;
class HelpView;
class QAction;
class QVBoxLayout;
class SettingsWindow;
class UnterstuetzungBefehle;

// A window of the application besides the documents, known by its identifier (the object
// name). Its content is built by a factory and built anew whenever the interface language
// changes, so that every text is looked up again; the window's title follows too. Closing the
// window (Ctrl+W or Escape) hides it: reopened, it shows the same content.
class AuxiliaryWindow : public QWidget
{
    Q_OBJECT
public:
    AuxiliaryWindow(const QString &identifier, std::function<QString()> title, std::function<QWidget *()> makeContent,
                    QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // Replaces the content with a new one and looks the title up again.
    void rebuild();

private:
    std::function<QString()> m_title;
    std::function<QWidget *()> m_makeContent;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
};

// The application's own windows besides the documents, and the menu commands that open them:
//
//  - the help window "quayside-help" (HelpView), titled "Larkspur-Hilfe": resizable, never
//    smaller than its content needs;
//  - the About window "quayside-about" (AboutView, given AppSettings::checkForUpdatesAtLaunch),
//    titled "Über Larkspur": exactly the size of its content, not resizable;
//  - the settings window (SettingsWindow, "larkspur-settings"), whose "Allgemein" pane lists
//    the preview's released folders (PreviewFolderAccess::shared()) and releases the one chosen.
//
// Each is single: opening it brings the open window forward, or creates it. The windows are
// found by their identifiers among the application's top-level windows; the ones created here are
// destroyed with this object.
//
// The commands are shared by every document window's menus and labelled in the interface
// language: "Über Larkspur", "Larkspur-Hilfe" (Ctrl+? and F1), "Nach Updates suchen …" (opens
// the About window, which does the checking), "Einstellungen …" (Ctrl+, and the platform's
// preferences key) and the two support items.
class AuxiliaryWindows : public QObject
{
    Q_OBJECT
public:
    static constexpr QLatin1StringView helpIdentifier{"quayside-help"};
    static constexpr QLatin1StringView aboutIdentifier{"quayside-about"};
    static constexpr QLatin1StringView settingsIdentifier{"larkspur-settings"};

    // `settings` is the application's (not owned, may be null: no automatic update check and
    // no settings window).
    explicit AuxiliaryWindows(AppSettings *settings, QObject *parent = nullptr);
    ~AuxiliaryWindows() override;

    // Room for the title bar and borders that the window manager adds around a window.
    static constexpr int FrameAllowance = 48;
    // Where a new window of `size` (never below `minimum`) goes on a screen whose free area is
    // `area`: no larger than the area less the frame, centred, frame and all inside it. The
    // rectangle's corner is the frame's (what QWidget::move() takes), its size the window's.
    static QRect placement(const QRect &area, QSize size, QSize minimum);

    // The top-level window named `identifier`, if one exists (shown or not).
    static QWidget *findWindow(const QString &identifier);

    // Brings the window forward, creating it first when there is none.
    AuxiliaryWindow *openHelp();
    AuxiliaryWindow *openAbout();
    SettingsWindow *openSettings();

    QAction *aboutMenuCommand() const { return m_about; }
    QAction *helpMenuCommand() const { return m_help; }
    QAction *updateMenuCommand() const { return m_update; }
    QAction *settingsMenuCommand() const { return m_settings; }
    UnterstuetzungBefehle *supportCommands() const { return m_support; }

    // The page of the settings window's "Claude" tab. The settings window is created without it
    // (an empty page) until a factory is set; the factory is asked once per settings window.
    void setClaudeTabFactory(std::function<QWidget *()> factory);

    void retranslate();

Q_SIGNALS:
    // The settings window's interface-size slider moved; "schriftgroesse" holds `size`.
    void interfaceFontSizeChanged(double size);

private:
    static void bringForward(QWidget *window);
    static void placeOnScreen(QWidget *window, QSize size);
    AboutView *makeAboutView();
    static void showReleasedFolders(GeneralSettingsView *view);
    void adopt(QWidget *window);

    QPointer<AppSettings> m_appSettings;
    std::function<QWidget *()> m_claudeTab;
    QList<QPointer<QWidget>> m_windows;

    QAction *m_about, *m_help, *m_update, *m_settings;
    UnterstuetzungBefehle *m_support;
};
