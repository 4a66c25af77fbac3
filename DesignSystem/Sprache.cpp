#include "Sprache.h"

QString t(const QString &key) { return key; }

QString tFormat(const QString &key, const QStringList &arguments)
{
    QString result = t(key);
    for (const QString &argument : arguments) {
        const qsizetype at = result.indexOf(QLatin1StringView("%@"));
        if (at < 0)
            break;
        result.replace(at, 2, argument);
    }
    return result;
}

Sprache &Sprache::sitzung()
{
    static Sprache instance;
    return instance;
}
