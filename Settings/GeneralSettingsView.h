#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

class AppSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class SettingsPathList;

// The settings pane "Allgemein": the interface language, the interface font size and the
// launch-time update check. It keeps no state of its own: every control writes straight into
// its setting, and every control shows what the setting holds.
//
// Rows, top to bottom (object names for tests and accessibility in brackets):
//  1. picker "Sprache" [languageLabel, languagePicker]: "System" (the empty code: the system decides), a
//     separator, then every available language by its display name. Choosing one stores its
//     code through Sprache::setGewaehlteKennung. A stored code that no language file has any
//     more selects nothing.
//  2. buttons "Ordner zeigen" [showFolderButton] (shows the user's language folder in the file
//     manager) and "Neu einlesen" [reloadButton] (Sprache::neuLaden).
//  3. a note on the template in that folder [languageNote].
//  4. slider "Oberfläche" [interfaceSizeLabel, interfaceSizeSlider]: the setting "schriftgroesse", whole points from
//     Schrift::kleinstes to Schrift::groesstes; with its value as "%.0f pt" [interfaceSizeValue].
//  5. toggle "Beim Start nach Updates suchen" [launchCheckToggle]:
//     AppSettings::checkForUpdatesAtLaunch.
//  6. a note on what the launch-time check sends [launchCheckNote].
//  7. list "Freigegebene Ordner" [releasedFoldersLabel, releasedFoldersList]: the folders the
//     preview may read, one a row, as setReleasedFolders() last gave them; without any, a note
//     says so instead [noReleasedFoldersNote].
//  8. button "Freigabe aufheben" [releaseButton], enabled while a folder is selected: asks for
//     that folder to be released (releaseRequested). The list changes when its owner says so.
//  9. list "PHP ausführen erlaubt" [phpSitesLabel, phpSitesList]: the sites whose PHP the preview
//     may run, as setPhpSites() last gave them; without any, a note says so [noPhpSitesNote].
// 10. button "Erlaubnis zurücknehmen" [revokePhpButton], enabled while a site is selected: asks
//     for that site's choice to be taken back (phpRevokeRequested), so that the preview asks
//     again. The list changes when its owner says so.
//
// A margin of Mass::rand on every side and a fixed width of 520; the height follows the
// content. The texts follow the interface language at once (Sprache::geaendert), and the list
// of languages is read again then and whenever the pane is shown.
class GeneralSettingsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int paneWidth = 520;

    // `settings` is the application's AppSettings; it must outlive the pane.
    explicit GeneralSettingsView(AppSettings *settings, QWidget *parent = nullptr);
    ~GeneralSettingsView() override;

    // The setting "schriftgroesse" as the slider's value text shows it: the stored number, or
    // 14 when there is none or it is no finite number.
    static double schriftgroesse();

    // paneWidth, and the height the rows need at that width.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The folders row 7 lists, in this order (absolute paths). A selected folder that is still
    // listed stays selected.
    void setReleasedFolders(const QStringList &folders);
    QStringList releasedFolders() const;

    // The sites row 9 lists, in this order (absolute paths). A selected site that is still
    // listed stays selected.
    void setPhpSites(const QStringList &sites);
    QStringList phpSites() const;

Q_SIGNALS:
    // The user asked to give up the preview's access to `folder`, one of the listed ones.
    void releaseRequested(const QString &folder);
    // The user asked to take back the permission to run the PHP of `site`, one of the listed ones.
    void phpRevokeRequested(const QString &site);

    // The user moved the interface-size slider; the setting holds `size` already. The
    // application applies the new interface font where it wants it at once.
    void interfaceFontSizeChanged(double size);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relabel();
    void readLanguages();
    void showStoredLanguage();
    void showInterfaceSize();
    void languageChosen(int index);
    void interfaceSizeMoved(int size);
    void applyStyle();

    QPointer<AppSettings> m_settings;
    QLabel *m_languageLabel = nullptr;
    QComboBox *m_languagePicker = nullptr;
    QPushButton *m_showFolderButton = nullptr;
    QPushButton *m_reloadButton = nullptr;
    QLabel *m_languageNote = nullptr;
    QLabel *m_interfaceSizeLabel = nullptr;
    QSlider *m_interfaceSizeSlider = nullptr;
    QLabel *m_interfaceSizeValue = nullptr;
    QCheckBox *m_launchCheckToggle = nullptr;
    QLabel *m_launchCheckNote = nullptr;
    QLabel *m_releasedFoldersLabel = nullptr;
    SettingsPathList *m_releasedFolders = nullptr;
    QLabel *m_phpSitesLabel = nullptr;
    SettingsPathList *m_phpSites = nullptr;

    QList<QPair<QString, QString>> m_languages; // code and display name, as the picker lists them
    bool m_showing = false;                     // the controls are being set from the settings: write nothing back
};
