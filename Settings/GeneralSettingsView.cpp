/*
 * Builds the general pane and joins its controls to three stores: the language goes through
 * Sprache, the interface size straight to QSettings, the launch check to AppSettings. The two path
 * lists store nothing here; their requests go out as signals, and the owner answers through
 * setReleasedFolders() or setPhpSites(). relabel() runs at the end of construction and on
 * geaendert, rereads the languages and ends in applyStyle(). showEvent() reads the stored values
 * again, because the pane listens to no signal for a size changed elsewhere. While code sets the
 * language picker or the size slider, m_showing keeps their slots from storing anything.
 */
#include "GeneralSettingsView.h"

#include "Settings/AppSettings.h"
#include "Settings/FileManager.h"
#include "Settings/SettingsPathList.h"
#include "Settings/SettingsStyle.h"

#include "DesignSystem/Schrift.h"
#include "DesignSystem/Sprache.h"
#include "DesignSystem/TextStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// schriftgroesse() reads this key and interfaceSizeMoved() writes it. With another text, sizes
// stored so far would no longer be found and the default would apply.
const QString sizeKey = u"schriftgroesse"_s;

// The index of the picker's entry for `code`, or -1.
int indexOf(const QComboBox *picker, const QString &code)
{
    for (int i = 0; i < picker->count(); ++i) {
        const QVariant value = picker->itemData(i);
        // The separator has no data. Its invalid value would turn into an empty string and so
        // equal the code of "System"; the isValid() test rules that out.
        if (value.isValid() && value.toString() == code)
            return i;
    }
    return -1;
}

}

GeneralSettingsView::GeneralSettingsView(AppSettings *settings, QWidget *parent) : QWidget(parent), m_settings(settings)
{
    QFormLayout *form = SettingsStyle::paneForm(this, paneWidth);

    m_languageLabel = new QLabel(this);
    m_languageLabel->setObjectName(u"languageLabel"_s);
    m_languagePicker = new QComboBox(this);
    m_languagePicker->setObjectName(u"languagePicker"_s);
    m_languagePicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_languageLabel->setBuddy(m_languagePicker);
    form->addRow(m_languageLabel, m_languagePicker);

    m_showFolderButton = new QPushButton(this);
    m_showFolderButton->setObjectName(u"showFolderButton"_s);
    m_reloadButton = new QPushButton(this);
    m_reloadButton->setObjectName(u"reloadButton"_s);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_showFolderButton);
    buttons->addWidget(m_reloadButton);
    buttons->addStretch();
    form->addRow(QString(), buttons);

    m_languageNote = SettingsStyle::note(this);
    m_languageNote->setObjectName(u"languageNote"_s);
    form->addRow(QString(), m_languageNote);

    m_interfaceSizeLabel = new QLabel(this);
    m_interfaceSizeLabel->setObjectName(u"interfaceSizeLabel"_s);
    m_interfaceSizeSlider = new QSlider(Qt::Horizontal, this);
    m_interfaceSizeSlider->setObjectName(u"interfaceSizeSlider"_s);
    // Set before valueChanged is connected: a minimum above 0 moves the slider, and
    // interfaceSizeMoved() would store that as the user's choice.
    m_interfaceSizeSlider->setRange(int(Schrift::kleinstes), int(Schrift::groesstes));
    m_interfaceSizeSlider->setSingleStep(1);
    m_interfaceSizeSlider->setPageStep(1);
    m_interfaceSizeSlider->setTickPosition(QSlider::TicksBelow);
    m_interfaceSizeSlider->setTickInterval(1);
    m_interfaceSizeLabel->setBuddy(m_interfaceSizeSlider);
    m_interfaceSizeValue = new QLabel(this);
    m_interfaceSizeValue->setObjectName(u"interfaceSizeValue"_s);
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_interfaceSizeSlider, 1);
    sizeRow->addWidget(m_interfaceSizeValue);
    form->addRow(m_interfaceSizeLabel, sizeRow);

    m_launchCheckToggle = new QCheckBox(this);
    m_launchCheckToggle->setObjectName(u"launchCheckToggle"_s);
    form->addRow(QString(), m_launchCheckToggle);

    m_launchCheckNote = SettingsStyle::note(this);
    m_launchCheckNote->setObjectName(u"launchCheckNote"_s);
    form->addRow(QString(), m_launchCheckNote);

    m_releasedFoldersLabel = new QLabel(this);
    m_releasedFoldersLabel->setObjectName(u"releasedFoldersLabel"_s);
    m_releasedFolders =
        new SettingsPathList(u"releasedFoldersList"_s, u"noReleasedFoldersNote"_s, u"releaseButton"_s, this);
    m_releasedFoldersLabel->setBuddy(m_releasedFolders->list());
    form->addRow(m_releasedFoldersLabel, m_releasedFolders);
    // Signal to signal: the pane passes the path on and leaves the row in place until the owner
    // sends a new list.
    connect(m_releasedFolders, &SettingsPathList::requested, this, &GeneralSettingsView::releaseRequested);

    m_phpSitesLabel = new QLabel(this);
    m_phpSitesLabel->setObjectName(u"phpSitesLabel"_s);
    m_phpSites = new SettingsPathList(u"phpSitesList"_s, u"noPhpSitesNote"_s, u"revokePhpButton"_s, this);
    m_phpSitesLabel->setBuddy(m_phpSites->list());
    form->addRow(m_phpSitesLabel, m_phpSites);
    connect(m_phpSites, &SettingsPathList::requested, this, &GeneralSettingsView::phpRevokeRequested);

    connect(m_languagePicker, &QComboBox::currentIndexChanged, this, &GeneralSettingsView::languageChosen);
    connect(m_showFolderButton, &QPushButton::clicked, this, [] { FileManager::reveal(Sprache::eigenerOrdner()); });
    // Nothing is refreshed here. The picker takes up a changed list when geaendert reaches
    // relabel(), or when the pane is next shown.
    connect(m_reloadButton, &QPushButton::clicked, this, [] { Sprache::neuLaden(); });
    connect(m_interfaceSizeSlider, &QSlider::valueChanged, this, &GeneralSettingsView::interfaceSizeMoved);
    connect(m_launchCheckToggle, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing && m_settings)
            m_settings->setCheckForUpdatesAtLaunch(on);
    });
    if (m_settings) {
        connect(m_settings, &AppSettings::changed, this, [this] {
            // Every assignment in AppSettings emits changed(), so without the blocker, showing a
            // value set elsewhere would assign it again and bring a second round of notifications.
            const QSignalBlocker blocker(m_launchCheckToggle);
            m_launchCheckToggle->setChecked(m_settings->checkForUpdatesAtLaunch());
        });
        m_launchCheckToggle->setChecked(m_settings->checkForUpdatesAtLaunch());
    }
    connect(&Sprache::sitzung(), &Sprache::geaendert, this, &GeneralSettingsView::relabel);

    showInterfaceSize();
    // Also fills the language picker, which is empty up to here, and applies fonts and colours for
    // the first time.
    relabel();
}

GeneralSettingsView::~GeneralSettingsView() = default;

// Opens the store on each call, so a size written elsewhere in the application is seen. The number
// is not limited to the slider's range: a stored 40 comes back as 40.
double GeneralSettingsView::schriftgroesse()
{
    bool isNumber = false;
    const double size = QSettings().value(sizeKey).toDouble(&isNumber);
    // A missing key or a text such as "groß" fails the conversion. "inf" and "nan" convert without
    // failing, hence the second test.
    return isNumber && std::isfinite(size) ? size : Schrift::vorgabe;
}

void GeneralSettingsView::relabel()
{
    m_languageLabel->setText(t(u"Sprache"_s));
    m_showFolderButton->setText(t(u"Ordner zeigen"_s));
    m_reloadButton->setText(t(u"Neu einlesen"_s));
    m_languageNote->setText(t(u"Dort liegt _Vorlage.json mit allen Texten. Eine Kopie davon, umbenannt auf das "
                              u"Sprachkürzel, ergibt eine weitere Sprache. Sie erscheint nach einem Neustart in der "
                              u"Auswahl."_s));
    m_interfaceSizeLabel->setText(t(u"Oberfläche"_s));
    m_launchCheckToggle->setText(t(u"Beim Start nach Updates suchen"_s));
    m_launchCheckNote->setText(t(u"Beim Start fragt Larkspur einmal beim Update-Server nach der aktuellen Version. "
                                 u"Dabei wird nichts über dich übertragen – der Server sieht nur, dass eine "
                                 u"öffentliche Datei abgerufen wird. Im Fenster „Über Larkspur“ kannst du jederzeit "
                                 u"auch von Hand nach Updates suchen."_s));
    m_releasedFoldersLabel->setText(t(u"Freigegebene Ordner"_s));
    m_releasedFolders->setTexts(t(u"Noch keiner. Die Vorschau bietet die Freigabe an, wenn eine Seite Dateien "
                                  u"aus ihrem Ordner einbindet."_s),
                                t(u"Freigabe aufheben"_s));
    m_phpSitesLabel->setText(t(u"PHP ausführen erlaubt"_s));
    m_phpSites->setTexts(t(u"Noch keine. Die Vorschau fragt, bevor sie das PHP einer Website zum ersten Mal "
                           u"ausführt."_s),
                         t(u"Erlaubnis zurücknehmen"_s));
    // Needed on a language change even if no language file changed, because the "System" entry is
    // itself translated.
    readLanguages();
    applyStyle();
}

void GeneralSettingsView::setReleasedFolders(const QStringList &folders)
{
    m_releasedFolders->setPaths(folders);
    // Another number of rows can change the height the pane needs, so the surrounding layout has
    // to ask for the size hint again.
    updateGeometry();
}

QStringList GeneralSettingsView::releasedFolders() const
{
    // The list widget holds the only copy; the pane keeps none that could differ from it.
    return m_releasedFolders->paths();
}

void GeneralSettingsView::setPhpSites(const QStringList &sites)
{
    m_phpSites->setPaths(sites);
    updateGeometry();
}

QStringList GeneralSettingsView::phpSites() const
{
    return m_phpSites->paths();
}

void GeneralSettingsView::readLanguages()
{
    // Code and name are compared together, so a language that was only renamed, or a changed
    // order, also rebuilds the picker.
    QList<QPair<QString, QString>> languages;
    for (const Sprachsatz &satz : Sprache::verfuegbare())
        languages.append({satz.kennung, satz.name});

    // clear() and the first addItem() move the current index to -1 and then 0. Unguarded, the 0
    // would reach languageChosen() and replace the stored language with "System".
    m_showing = true;
    // The count matters on the first call: with no languages available both lists are empty and
    // equal, yet "System" still has to be added.
    if (languages != m_languages || m_languagePicker->count() == 0) {
        // Rebuilt only when the list changed, so that a choice in progress keeps its entry.
        m_languages = languages;
        m_languagePicker->clear();
        m_languagePicker->addItem(t(u"System"_s), QString());
        // The separator takes index 1, so the languages start at index 2.
        m_languagePicker->insertSeparator(1);
        for (const auto &[code, name] : std::as_const(m_languages))
            m_languagePicker->addItem(name, code);
    } else {
        m_languagePicker->setItemText(0, t(u"System"_s));
    }
    // The flag is a plain bool, not a counter: showStoredLanguage() raises and lowers it for
    // itself.
    m_showing = false;
    showStoredLanguage();
}

void GeneralSettingsView::showStoredLanguage()
{
    m_showing = true;
    // A code without an entry gives -1 and leaves the picker blank; the stored code is kept.
    m_languagePicker->setCurrentIndex(indexOf(m_languagePicker, Sprache::gewaehlteKennung()));
    m_showing = false;
}

void GeneralSettingsView::languageChosen(int index)
{
    if (m_showing || index < 0)
        return;
    const QVariant code = m_languagePicker->itemData(index);
    // "System" gets past this test, since an empty string is still a valid QVariant.
    if (!code.isValid())
        return; // the separator
    // Stores the choice and announces the new language, which re-labels every window, this
    // pane included.
    Sprache::setGewaehlteKennung(code.toString());
}

void GeneralSettingsView::showInterfaceSize()
{
    const double size = schriftgroesse();
    m_showing = true;
    // The slider shows the nearest whole point within its range: 13.6 stands at 14. Under
    // m_showing this stays a matter of display, and the stored 13.6 is not overwritten.
    m_interfaceSizeSlider->setValue(int(std::lround(std::clamp(size, Schrift::kleinstes, Schrift::groesstes))));
    m_showing = false;
    m_interfaceSizeValue->setText(QString::asprintf("%.0f pt", size));
}

void GeneralSettingsView::interfaceSizeMoved(int size)
{
    if (m_showing)
        return;
    // Stored before the signal goes out, so a receiver that calls schriftgroesse() already reads
    // the new size. While the slider is dragged this runs for each whole point passed.
    QSettings().setValue(sizeKey, double(size));
    // Set directly, because no change signal leads back to showInterfaceSize() as it does for the
    // settings in AppSettings.
    m_interfaceSizeValue->setText(QString::asprintf("%.0f pt", double(size)));
    Q_EMIT interfaceFontSizeChanged(double(size));
}

void GeneralSettingsView::applyStyle()
{
    // The fonts are fetched anew on each call, so the labels take whatever Schrift and TextStyle
    // give at that moment.
    m_languageNote->setFont(Schrift::klein());
    m_interfaceSizeValue->setFont(Schrift::klein());
    m_launchCheckNote->setFont(TextStyle::caption());
    for (QLabel *label : {m_languageNote, m_interfaceSizeValue, m_launchCheckNote})
        SettingsStyle::makeSecondary(label);
    m_releasedFolders->applyStyle();
    m_phpSites->applyStyle();
    SettingsStyle::fitPaneWidth(this, paneWidth);
    updateGeometry();
}

void GeneralSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // What may have changed while the pane was hidden: language files, the stored values.
    readLanguages();
    showInterfaceSize();
    if (m_settings) {
        // Blocked for the same reason as in the changed() handler: showing the value must not
        // count as the user's click.
        const QSignalBlocker blocker(m_launchCheckToggle);
        m_launchCheckToggle->setChecked(m_settings->checkForUpdatesAtLaunch());
    }
}

QSize GeneralSettingsView::sizeHint() const
{
    return SettingsStyle::paneSize(this, paneWidth);
}

QSize GeneralSettingsView::minimumSizeHint() const
{
    // The pane asks for its full height as the minimum too, so a layout does not cut off the notes
    // and lists.
    return sizeHint();
}

void GeneralSettingsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The colours and fonts set by applyStyle() do not follow these changes by themselves, so they
    // are applied again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyStyle();
}
