/*
 * Keeps the editor's preferences in memory and mirrors them to a QSettings store. The constructor
 * reads each key once and passes the value through a tolerant converter; a key that is missing or
 * unreadable leaves the member at its initial value. From then on the members are authoritative: a
 * setter updates its member, writes the store and emits changed(), and nothing here reads the
 * store again.
 */
#include "AppSettings.h"

#include <QMetaType>
#include <QSettings>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// These texts are the storage format: the constructor and the setters must share them, and
// renaming one makes the value a user saved under the old name go unread.
const QString fontSizeKey = u"editorFontSize"_s;
const QString themeKey = u"editorThemeID"_s;
const QString launchCheckKey = u"checkForUpdatesAtLaunch"_s;
const QString closeTagsKey = u"completeCloseTags"_s;
const QString closeOnGreaterKey = u"closeTagsOnGreater"_s;
const QString lineNumbersKey = u"showLineNumbers"_s;
const QString wrapKey = u"wrapLongLines"_s;
const QString followScrollKey = u"previewFollowsScroll"_s;

// The settings file keeps every value as text, so a number written earlier comes back as the
// text of that number and is accepted; text that is not a number in full is not converted.
std::optional<double> asDouble(const QVariant &value)
{
    // A missing key yields an invalid QVariant, which lands in the default branch. The text "14"
    // gives 14, while "14px" clears ok and gives none.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const double number = value.toString().toDouble(&ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Numbers are accepted too, so an id consisting of digits survives a store that hands it back as a
// number.
std::optional<QString> asString(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toString();
    default:
        return std::nullopt;
    }
}

// As a boolean: a boolean, a number (non-zero is true), or the texts "true"/"false"/"1"/"0",
// as the settings file writes them.
std::optional<bool> asBool(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() != 0;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // " TRUE " becomes "true" and counts. Only the four listed texts do: the text "2" gives
        // none, although the number 2 gives true.
        const QString text = value.toString().trimmed().toLower();
        if (text == u"true" || text == u"1")
            return true;
        if (text == u"false" || text == u"0")
            return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

}

// A store passed in stays the caller's and must outlive this object, since the setters write
// through the pointer. Without one, a default QSettings is created, which takes its location from
// the application's organization and name, so those must be set beforehand.
AppSettings::AppSettings(QSettings *store, QObject *parent)
    : QObject(parent), m_store(store ? store : new QSettings), m_ownsStore(!store), m_editorThemeID(u"dezent"_s)
{
    // Reading only: a store without these keys stays without them.
    if (const auto size = asDouble(m_store->value(fontSizeKey)))
        m_editorFontSize = *size;
    if (const auto id = asString(m_store->value(themeKey)))
        m_editorThemeID = *id;
    if (const auto check = asBool(m_store->value(launchCheckKey)))
        m_checkForUpdatesAtLaunch = *check;
    if (const auto complete = asBool(m_store->value(closeTagsKey)))
        m_completeCloseTags = *complete;
    if (const auto close = asBool(m_store->value(closeOnGreaterKey)))
        m_closeTagsOnGreater = *close;
    if (const auto show = asBool(m_store->value(lineNumbersKey)))
        m_showLineNumbers = *show;
    if (const auto wrap = asBool(m_store->value(wrapKey)))
        m_wrapLongLines = *wrap;
    if (const auto follow = asBool(m_store->value(followScrollKey)))
        m_previewFollowsScroll = *follow;
}

AppSettings::~AppSettings()
{
    // Deleting an owned QSettings also writes out its pending changes.
    if (m_ownsStore)
        delete m_store;
}

void AppSettings::setEditorFontSize(double size)
{
    // The member and the store are updated before the signal, so a directly connected slot already
    // reads the new value. Setting an equal value still writes and signals.
    m_editorFontSize = size;
    m_store->setValue(fontSizeKey, size);
    Q_EMIT changed();
}

void AppSettings::setEditorThemeID(const QString &id)
{
    m_editorThemeID = id;
    m_store->setValue(themeKey, id);
    Q_EMIT changed();
}

void AppSettings::setCheckForUpdatesAtLaunch(bool check)
{
    m_checkForUpdatesAtLaunch = check;
    m_store->setValue(launchCheckKey, check);
    Q_EMIT changed();
}

void AppSettings::setCompleteCloseTags(bool complete)
{
    m_completeCloseTags = complete;
    m_store->setValue(closeTagsKey, complete);
    Q_EMIT changed();
}

void AppSettings::setCloseTagsOnGreater(bool close)
{
    m_closeTagsOnGreater = close;
    m_store->setValue(closeOnGreaterKey, close);
    Q_EMIT changed();
}

void AppSettings::setShowLineNumbers(bool show)
{
    m_showLineNumbers = show;
    m_store->setValue(lineNumbersKey, show);
    Q_EMIT changed();
}

void AppSettings::setWrapLongLines(bool wrap)
{
    m_wrapLongLines = wrap;
    m_store->setValue(wrapKey, wrap);
    Q_EMIT changed();
}

void AppSettings::setPreviewFollowsScroll(bool follow)
{
    m_previewFollowsScroll = follow;
    m_store->setValue(followScrollKey, follow);
    // The signal doesn't say which setting changed, so listeners must re-read those they use.
    Q_EMIT changed();
}
