#pragma once

#include <QPointer>
#include <QWidget>

class AppSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

// The settings pane "Editor": the editor's colour theme and font size, both kept in AppSettings.
// It keeps no state of its own: the controls write straight into the settings and show what they
// hold, also after someone else changed them.
//
// Rows (object names in brackets):
//  1. picker "Farbschema" [themeLabel, themePicker]: the themes of EditorThemeNames::ids() in that order, each
//     shown by its translated display name, selected by its id. A stored id that names no theme
//     selects nothing.
//  2. slider "Schriftgröße" [fontSizeLabel, fontSizeSlider]: AppSettings::editorFontSize from 10 to 24 without
//     steps (in hundredths of a point, so 13.4 is stored as 13.4), with the integer part of the
//     size followed by " pt" [fontSizeValue]: 13.7 shows as "13 pt".
//  3. check box "Schließende Tags ergänzen" [closeTagsToggle]: AppSettings::completeCloseTags;
//     below it "End-Tag nach „>“ einfügen" [closeOnGreaterToggle]: AppSettings::closeTagsOnGreater.
//  4. check boxes "Zeilennummern" [lineNumbersBox] and "Lange Zeilen umbrechen" [wrapBox]:
//     AppSettings::showLineNumbers and AppSettings::wrapLongLines.
//
// A margin of Mass::rand on every side and a fixed width of 520; the texts follow the interface
// language at once.
class EditorSettingsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int paneWidth = 520;
    static constexpr double smallestFontSize = 10;
    static constexpr double largestFontSize = 24;
    // Slider positions per point.
    static constexpr int sliderResolution = 100;

    // `settings` is the application's AppSettings; it must outlive the pane.
    explicit EditorSettingsView(AppSettings *settings, QWidget *parent = nullptr);
    ~EditorSettingsView() override;

    // The value text for `size`: its integer part and " pt".
    static QString fontSizeText(double size);

    // paneWidth, and the height the rows need at that width.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void relabel();
    void showSettings();
    void applyStyle();

    QPointer<AppSettings> m_settings;
    QLabel *m_themeLabel = nullptr;
    QComboBox *m_themePicker = nullptr;
    QLabel *m_fontSizeLabel = nullptr;
    QSlider *m_fontSizeSlider = nullptr;
    QLabel *m_fontSizeValue = nullptr;
    QCheckBox *m_closeTagsToggle = nullptr;
    QCheckBox *m_closeOnGreaterToggle = nullptr;
    QCheckBox *m_lineNumbersBox = nullptr;
    QCheckBox *m_wrapBox = nullptr;
    bool m_showing = false; // the controls are being set from the settings: write nothing back
};
