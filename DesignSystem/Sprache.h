#pragma once

#include <QHash>
#include <QLatin1StringView>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The interface language. Every text the interface shows is written in German, and that German
// text is the key under which its translation is looked up in the effective language's file.
// A missing or empty translation shows the German text.

// The translation of `key`, or `key` itself. Safe to call from any thread.
QString t(const QString &key);

// The translation of `key` used as a printf-style format, without locale: each "%@" takes the
// next argument, "%N$@" takes argument N (counting from 1), "%%" is a percent sign. A
// placeholder without an argument stays as it is; surplus arguments are ignored. Arguments are
// inserted verbatim (a "%@" inside an argument is not expanded).
QString tFormat(const QString &key, const QStringList &arguments);

template <typename... Args>
QString t(const QString &key, const Args &...arguments)
{
    return tFormat(key, QStringList{QString(arguments)...});
}

// One available language. Two records are equal when all four fields are.
struct Sprachsatz
{
    // The language code: the file name without its extension, lowercased (EN.json gives "en").
    QString kennung;
    // The display name: the file's non-empty "_sprache" value, else `kennung` in upper case.
    QString name;
    // True when the file lies in the user's folder, false when it ships with the program.
    bool eigen = false;
    // Where the file lies: an absolute path, or a Qt resource path (":/Sprachen/en.json").
    QString ort;

    // The identity a list of languages uses (the picker selects by code).
    const QString &id() const { return kennung; }

    friend bool operator==(const Sprachsatz &, const Sprachsatz &) = default;
};

size_t qHash(const Sprachsatz &satz, size_t seed = 0) noexcept;

// The catalog manager. It holds the translations of the effective language, loaded on the first
// lookup after start or after a reset, and announces changes of the interface language.
//
// Language files are JSON objects of German text to translation, found directly in two folders:
// the shipped ones (Qt resources ":/Sprachen") and the user's ("<GenericDataLocation>/Larkspur/
// Sprachen"); a user file replaces a shipped file of the same code completely. The choice is
// kept in the default QSettings under "sprache".
//
// Threading: `t` and `neuLaden` may be called from any thread; they are serialised by one
// non-recursive lock. The other static members take no lock and touch only the settings and the
// file system; `setGewaehlteKennung` and `qtUebersetzungLaden` belong on the application's thread.
class Sprache : public QObject
{
    Q_OBJECT
public:
    // The reserved member of a language file that carries its display name.
    static constexpr QLatin1StringView schluesselName{"_sprache"};
    // The program's name, which names the user's folder in the data area.
    static constexpr QLatin1StringView programm{"Larkspur"};

    // The one shared instance, created on first use and kept until the program ends.
    static Sprache &sitzung();

    // The user's folder for language files (and the template). Every call creates it, with any
    // missing parent folders; a failure to create it is ignored and the path returned anyway.
    static QString eigenerOrdner();

    // The folder of shipped language files, ":/Sprachen"; none when the program carries no such
    // resources.
    static std::optional<QString> mitgelieferterOrdner();

    // The user's explicit choice: the setting "sprache", or the empty text (the system decides).
    static QString gewaehlteKennung();
    // Stores the choice (the empty text returns the decision to the system), loads Qt's own
    // translations for the new effective language, and resets as `neuLaden` does.
    static void setGewaehlteKennung(const QString &kennung);

    // The language in effect: a non-empty choice as it stands (even when no file of that code
    // exists); else the first of the system's preferred languages whose two-letter code has a
    // file; else "de".
    static QString wirksameKennung();

    // The available languages, sorted by display name (locale-aware); computed afresh on every
    // call, reading both folders and every language file.
    static QList<Sprachsatz> verfuegbare();

    // Writes the template "_Vorlage.json" into the user's folder: "_sprache" and every text of
    // `Textkatalog::alle()` with an empty translation, sorted, pretty-printed, atomically.
    // Errors are ignored.
    static void vorbereiten();

    // Forgets the loaded translations, so that the next lookup loads the effective language
    // afresh, and emits `geaendert()`.
    static void neuLaden();

    // Installs Qt's own translations ("qtbase_<code>.qm" from the Qt translations folder) for
    // the effective language on the QCoreApplication, replacing the one installed before, so
    // that Qt's standard dialogs and buttons follow the interface language. Without a file for
    // the code (English, or a user's language Qt does not ship) Qt's built-in English remains.
    // Returns whether a translation was installed; false also without a QCoreApplication.
    static bool qtUebersetzungLaden();

    // For tests only; call before any other thread uses the catalogs. Replaces the system's
    // preferred language tags (QLocale::system().uiLanguages()); std::nullopt restores them.
    static void setSystemSprachenFuerTests(std::optional<QStringList> tags);
    // For tests only, as above. Replaces the shipped folder: a path, or the empty text for "no
    // shipped folder"; std::nullopt restores ":/Sprachen".
    static void setMitgelieferterOrdnerFuerTests(std::optional<QString> folder);

Q_SIGNALS:
    // The effective language may have changed (a new choice, or the texts were read again):
    // every open window looks its texts up again.
    void geaendert();

private:
    Sprache();

    QString nachschlagen(const QString &key);
    void zuruecksetzen();

    friend QString t(const QString &key);

    QMutex sperre;                     // guards eintraege and geladen
    QHash<QString, QString> eintraege; // the translations of the effective language
    bool geladen = false;              // a load was attempted since start or the last reset
};
