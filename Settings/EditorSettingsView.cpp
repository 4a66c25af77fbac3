/*
 * Builds the editor pane's rows and keeps them in step with AppSettings in both directions. A
 * user's change runs from a control's signal through a lambda to a setter; the setter's changed()
 * then calls showSettings(), which sets the controls from the stored values. During that pass
 * m_showing keeps the controls' own signals from writing back. The constructor creates and
 * connects the controls before it calls showSettings() and relabel(), since both use them without
 * a null check.
 */
#include "EditorSettingsView.h"

#include "Settings/AppSettings.h"
#include "Settings/SettingsStyle.h"

#include "DesignSystem/Sprache.h"
#include "EditorCore/EditorThemeNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

EditorSettingsView::EditorSettingsView(AppSettings *settings, QWidget *parent) : QWidget(parent), m_settings(settings)
{
    QFormLayout *form = SettingsStyle::paneForm(this, paneWidth);

    m_themeLabel = new QLabel(this);
    m_themeLabel->setObjectName(u"themeLabel"_s);
    m_themePicker = new QComboBox(this);
    m_themePicker->setObjectName(u"themePicker"_s);
    m_themePicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Each entry carries only its id; relabel() adds the text. The first entry added becomes
    // current by itself, which stores nothing because the picker is not connected yet.
    for (const QString &id : EditorThemeNames::ids())
        m_themePicker->addItem(QString(), id);
    m_themeLabel->setBuddy(m_themePicker);
    form->addRow(m_themeLabel, m_themePicker);

    m_fontSizeLabel = new QLabel(this);
    m_fontSizeLabel->setObjectName(u"fontSizeLabel"_s);
    m_fontSizeSlider = new QSlider(Qt::Horizontal, this);
    m_fontSizeSlider->setObjectName(u"fontSizeSlider"_s);
    // Positions run from 1000 to 2400. Raising the minimum moves the slider off 0 and emits
    // valueChanged, which would store 10 pt if the connection below came earlier.
    m_fontSizeSlider->setRange(int(smallestFontSize) * sliderResolution, int(largestFontSize) * sliderResolution);
    // The arrow keys move by a tenth of a point, page keys by a point.
    m_fontSizeSlider->setSingleStep(sliderResolution / 10);
    m_fontSizeSlider->setPageStep(sliderResolution);
    m_fontSizeLabel->setBuddy(m_fontSizeSlider);
    m_fontSizeValue = new QLabel(this);
    m_fontSizeValue->setObjectName(u"fontSizeValue"_s);
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_fontSizeSlider, 1);
    sizeRow->addWidget(m_fontSizeValue);
    form->addRow(m_fontSizeLabel, sizeRow);

    m_closeTagsToggle = new QCheckBox(this);
    m_closeTagsToggle->setObjectName(u"closeTagsToggle"_s);
    form->addRow(QString(), m_closeTagsToggle);
    m_closeOnGreaterToggle = new QCheckBox(this);
    m_closeOnGreaterToggle->setObjectName(u"closeOnGreaterToggle"_s);
    form->addRow(QString(), m_closeOnGreaterToggle);
    m_lineNumbersBox = new QCheckBox(this);
    m_lineNumbersBox->setObjectName(u"lineNumbersBox"_s);
    form->addRow(QString(), m_lineNumbersBox);
    m_wrapBox = new QCheckBox(this);
    m_wrapBox->setObjectName(u"wrapBox"_s);
    form->addRow(QString(), m_wrapBox);
    // toggled also fires when code changes the box, so m_showing tells the two cases apart.
    // m_settings is a QPointer and turns null if the settings are destroyed first.
    connect(m_lineNumbersBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing && m_settings)
            m_settings->setShowLineNumbers(on);
    });
    connect(m_wrapBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing && m_settings)
            m_settings->setWrapLongLines(on);
    });

    // The index is -1 when the selection is cleared, and there is no id to store then.
    connect(m_themePicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_showing && index >= 0 && m_settings)
            m_settings->setEditorThemeID(m_themePicker->itemData(index).toString());
    });
    // The value label is not touched here; it follows through changed() and showSettings(). That
    // way back gives the same position (1340 to 13.4 to 1340), so the slider does not jump while
    // dragged.
    connect(m_fontSizeSlider, &QSlider::valueChanged, this, [this](int position) {
        if (m_showing || !m_settings)
            return;
        // A division of whole numbers: 1340 gives the double nearest to 13.4, as typed.
        m_settings->setEditorFontSize(double(position) / sliderResolution);
    });
    connect(m_closeTagsToggle, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing && m_settings)
            m_settings->setCompleteCloseTags(on);
    });
    connect(m_closeOnGreaterToggle, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing && m_settings)
            m_settings->setCloseTagsOnGreater(on);
    });
    if (m_settings)
        connect(m_settings, &AppSettings::changed, this, &EditorSettingsView::showSettings);
    connect(&Sprache::sitzung(), &Sprache::geaendert, this, &EditorSettingsView::relabel);

    showSettings();
    relabel();
}

EditorSettingsView::~EditorSettingsView() = default;

QString EditorSettingsView::fontSizeText(double size)
{
    // The integer part, also for sizes no slider position gives (a stored 1e30, or no number).
    // (The largest qint64 is no double; 9e18 is, and lies below it.)
    constexpr double limit = 9e18;
    // NaN must be caught first, since std::clamp passes it through and converting it to qint64 is
    // undefined. 13.7 gives 13, and 1e30 is held at 9e18.
    const double whole = std::isnan(size) ? 0 : std::clamp(std::trunc(size), -limit, limit);
    return QString::number(qint64(whole)) + u" pt"_s;
}

void EditorSettingsView::relabel()
{
    m_themeLabel->setText(t(u"Farbschema"_s));
    // Changing only the texts leaves ids and current index alone, so a language change stores no
    // theme.
    for (int i = 0; i < m_themePicker->count(); ++i)
        m_themePicker->setItemText(i, t(EditorThemeNames::anzeige(m_themePicker->itemData(i).toString())));
    m_fontSizeLabel->setText(t(u"Schriftgröße"_s));
    m_closeTagsToggle->setText(t(u"Schließende Tags ergänzen"_s));
    m_closeOnGreaterToggle->setText(t(u"End-Tag nach „>“ einfügen"_s));
    m_lineNumbersBox->setText(t(u"Zeilennummern"_s));
    m_wrapBox->setText(t(u"Lange Zeilen umbrechen"_s));
    applyStyle();
}

void EditorSettingsView::showSettings()
{
    if (!m_settings)
        return;
    // Without the flag a stored 30 pt, clamped to position 2400, would be written back as 24.
    m_showing = true;
    // An unknown id gives -1, which clears the selection while the stored id stays.
    m_themePicker->setCurrentIndex(m_themePicker->findData(m_settings->editorThemeID()));
    const double size = m_settings->editorFontSize();
    // For an infinite or NaN size the slider stays where it is, as there is no position to round
    // to.
    if (std::isfinite(size)) {
        const double clamped = std::clamp(size, smallestFontSize, largestFontSize);
        m_fontSizeSlider->setValue(int(std::lround(clamped * sliderResolution)));
    }
    m_closeTagsToggle->setChecked(m_settings->completeCloseTags());
    m_closeOnGreaterToggle->setChecked(m_settings->closeTagsOnGreater());
    m_lineNumbersBox->setChecked(m_settings->showLineNumbers());
    m_wrapBox->setChecked(m_settings->wrapLongLines());
    m_showing = false;
    // Takes the unclamped size: a stored 30 shows "30 pt" with the slider at its end.
    m_fontSizeValue->setText(fontSizeText(size));
}

void EditorSettingsView::applyStyle()
{
    SettingsStyle::makeSecondary(m_fontSizeValue);
    SettingsStyle::fitPaneWidth(this, paneWidth);
    updateGeometry();
}

QSize EditorSettingsView::sizeHint() const
{
    return SettingsStyle::paneSize(this, paneWidth);
}

QSize EditorSettingsView::minimumSizeHint() const
{
    // The minimum equals the hint, so a layout does not squeeze the rows.
    return sizeHint();
}

void EditorSettingsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyStyle();
}
