#include "AppSettings.h"

#include <QSettings>

AppSettings::AppSettings(QSettings *store, QObject *parent)
    : QObject(parent), m_store(store ? store : new QSettings), m_ownsStore(!store),
      m_editorThemeID(QStringLiteral("dezent"))
{
}

AppSettings::~AppSettings()
{
    if (m_ownsStore)
        delete m_store;
}

void AppSettings::setEditorFontSize(double size) { m_editorFontSize = size; Q_EMIT changed(); }
void AppSettings::setEditorThemeID(const QString &id) { m_editorThemeID = id; Q_EMIT changed(); }
void AppSettings::setCheckForUpdatesAtLaunch(bool check) { m_checkForUpdatesAtLaunch = check; Q_EMIT changed(); }
