#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The interface language. Every text the interface shows is written in German, and that German
// text is the key under which its translation is looked up in the effective language's file.
// A missing or empty translation shows the German text.

// The translation of `key`, or `key` itself. Safe to call from any thread.
QString t(const QString &key);

// The translation of `key` used as a format: each "%@" takes the next argument (no locale).
QString tFormat(const QString &key, const QStringList &arguments);

template <typename... Args>
QString t(const QString &key, const Args &...arguments)
{
    return tFormat(key, QStringList{QString(arguments)...});
}

// Announces changes of the interface language, so that open windows re-label themselves.
class Sprache : public QObject
{
    Q_OBJECT
public:
    // The one shared instance, created on first use.
    static Sprache &sitzung();

Q_SIGNALS:
    // The effective language may have changed (a new choice, or the texts were read again):
    // every open window looks its texts up again.
    void geaendert();

private:
    Sprache() = default;
};
