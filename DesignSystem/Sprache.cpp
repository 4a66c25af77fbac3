#include "Sprache.h"

#include "LanguageLog.h"
#include "Textkatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString languageKey = u"sprache"_s;
const QString templateFileName = u"_Vorlage.json"_s;
// A language file holds a few hundred short texts; one beyond this size is no language file, and
// reading it would hold up the start.
constexpr qint64 largestLanguageFile = 1024 * 1024;

// Test replacements; set before other threads use the catalogs, so they are read unlocked.
std::optional<QStringList> &systemLanguagesReplacement()
{
    static std::optional<QStringList> replacement;
    return replacement;
}

std::optional<QString> &shippedFolderReplacement()
{
    static std::optional<QString> replacement;
    return replacement;
}

QStringList systemLanguages()
{
    if (const auto &replacement = systemLanguagesReplacement())
        return *replacement;
    return QLocale::system().uiLanguages();
}

// A language file's content: a JSON object all of whose values are strings. Anything else
// (unreadable, invalid, another top level, one non-string value) yields nothing.
std::optional<QHash<QString, QString>> readCatalog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestLanguageFile)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    QHash<QString, QString> catalog;
    catalog.reserve(object.size());
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        catalog.insert(it.key(), it.value().toString());
    }
    return catalog;
}

// The first system language whose two-letter code is among the available ones, else "de".
QString codeFromSystem(const QList<Sprachsatz> &languages)
{
    for (const QString &tag : systemLanguages()) {
        const QString code = tag.left(2).toLower();
        const bool available =
            std::any_of(languages.cbegin(), languages.cend(), [&](const Sprachsatz &s) { return s.kennung == code; });
        if (available)
            return code;
    }
    return u"de"_s;
}

QString effectiveCodeFrom(const QList<Sprachsatz> &languages)
{
    const QString chosen = Sprache::gewaehlteKennung();
    return chosen.isEmpty() ? codeFromSystem(languages) : chosen;
}

QPointer<QTranslator> &installedQtTranslation()
{
    static QPointer<QTranslator> translator;
    return translator;
}

}

size_t qHash(const Sprachsatz &language, size_t seed) noexcept
{
    return qHashMulti(seed, language.kennung, language.name, language.eigen, language.ort);
}

QString t(const QString &key)
{
    return Sprache::sitzung().nachschlagen(key);
}

QString tFormat(const QString &key, const QStringList &arguments)
{
    const QString format = t(key);
    qsizetype length = format.size();
    for (const QString &argument : arguments)
        length += argument.size();
    QString result;
    result.reserve(length);

    const qsizetype n = format.size();
    qsizetype nextArgument = 0; // the argument the next "%@" takes
    qsizetype pending = 0;      // start of the text not yet copied
    qsizetype i = format.indexOf(u'%');
    while (i >= 0 && i + 1 < n) {
        result.append(QStringView(format).sliced(pending, i - pending));
        const QChar next = format.at(i + 1);
        qsizetype end = i + 2; // end of the placeholder when it is one of the two-character forms
        if (next == u'%') {
            result.append(u'%');
        } else if (next == u'@') {
            if (nextArgument < arguments.size())
                result.append(arguments.at(nextArgument++));
            else
                result.append(u"%@");
        } else {
            // "%N$@": argument N. The digit count is bounded so that N cannot overflow.
            qsizetype j = i + 1;
            qsizetype number = 0;
            while (j < n && j - i <= 6 && format.at(j) >= u'0' && format.at(j) <= u'9')
                number = number * 10 + (format.at(j++).unicode() - u'0');
            if (j > i + 1 && j + 1 < n && format.at(j) == u'$' && format.at(j + 1) == u'@' && number >= 1
                && number <= arguments.size()) {
                result.append(arguments.at(number - 1));
                end = j + 2;
            } else {
                result.append(u'%'); // a lone percent sign stands for itself
                end = i + 1;
            }
        }
        pending = end;
        i = format.indexOf(u'%', end);
    }
    result.append(QStringView(format).sliced(pending));
    return result;
}

Sprache::Sprache()
{
    // The shared instance may be created by a lookup on another thread; its signal belongs to
    // the application's thread.
    if (const QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
}

Sprache &Sprache::sitzung()
{
    static Sprache instance;
    return instance;
}

QString Sprache::eigenerOrdner()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' + programm + u"/Sprachen"_s;
    QDir().mkpath(folder);
    return folder;
}

std::optional<QString> Sprache::mitgelieferterOrdner()
{
    if (const auto &replacement = shippedFolderReplacement()) {
        if (replacement->isEmpty())
            return std::nullopt;
        return *replacement;
    }
    const QString folder = u":/Sprachen"_s;
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

QString Sprache::gewaehlteKennung()
{
    return QSettings().value(languageKey).toString();
}

void Sprache::setGewaehlteKennung(const QString &kennung)
{
    {
        QSettings settings;
        settings.setValue(languageKey, kennung);
    }
    qtUebersetzungLaden();
    neuLaden();
}

QString Sprache::wirksameKennung()
{
    const QString chosen = gewaehlteKennung();
    // The folders are only listed when the system decides.
    return chosen.isEmpty() ? codeFromSystem(verfuegbare()) : chosen;
}

QList<Sprachsatz> Sprache::verfuegbare()
{
    QHash<QString, Sprachsatz> byCode;
    const auto visit = [&](const QString &folder, bool eigen) {
        // Regular files (and links to them) only: a FIFO or device named like a language file
        // must not block the lookup.
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
        for (const QFileInfo &info : files) {
            if (info.suffix().toLower() != u"json")
                continue;
            const QString kennung = info.completeBaseName().toLower();
            if (kennung.isEmpty() || kennung.startsWith(u'_'))
                continue;
            if (info.size() > largestLanguageFile) {
                qCWarning(lcLanguages, "language file %s skipped: %lld bytes, more than %lld",
                          qUtf8Printable(info.filePath()), static_cast<long long>(info.size()),
                          static_cast<long long>(largestLanguageFile));
                continue;
            }
            QString name;
            if (const auto catalog = readCatalog(info.filePath()))
                name = catalog->value(schluesselName);
            if (name.isEmpty())
                name = kennung.toUpper();
            byCode.insert(kennung, Sprachsatz{kennung, name, eigen, info.filePath()});
        }
    };
    if (const auto folder = mitgelieferterOrdner())
        visit(*folder, false);
    visit(eigenerOrdner(), true);

    QList<Sprachsatz> languages = byCode.values();
    std::sort(languages.begin(), languages.end(), [](const Sprachsatz &a, const Sprachsatz &b) {
        const int order = QString::localeAwareCompare(a.name, b.name);
        return order != 0 ? order < 0 : a.kennung < b.kennung;
    });
    return languages;
}

void Sprache::vorbereiten()
{
    QJsonObject templateObject;
    templateObject.insert(schluesselName, u"Name dieser Sprache"_s);
    for (const QString &text : Textkatalog::alle())
        templateObject.insert(text, QString());
    // QJsonObject keeps its members sorted by name, and the writer leaves '/' unescaped.
    const QByteArray content = QJsonDocument(templateObject).toJson(QJsonDocument::Indented);

    QSaveFile file(QDir(eigenerOrdner()).filePath(templateFileName));
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

void Sprache::neuLaden()
{
    Sprache &sitzung = Sprache::sitzung();
    sitzung.zuruecksetzen();
    Q_EMIT sitzung.geaendert();
}

bool Sprache::qtUebersetzungLaden()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    QPointer<QTranslator> &installed = installedQtTranslation();
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed.data();
    }
    auto *translator = new QTranslator(app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(wirksameKennung()), u"qtbase"_s, u"_"_s, folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

void Sprache::setSystemSprachenFuerTests(std::optional<QStringList> tags)
{
    systemLanguagesReplacement() = std::move(tags);
}

void Sprache::setMitgelieferterOrdnerFuerTests(std::optional<QString> folder)
{
    shippedFolderReplacement() = std::move(folder);
}

QString Sprache::nachschlagen(const QString &key)
{
    QMutexLocker locker(&sperre);
    if (!geladen) {
        // Marked first: a load that fails is not retried until the next reset.
        geladen = true;
        const QList<Sprachsatz> languages = verfuegbare();
        const QString kennung = effectiveCodeFrom(languages);
        const auto language = std::find_if(languages.cbegin(), languages.cend(),
                                           [&](const Sprachsatz &s) { return s.kennung == kennung; });
        if (language != languages.cend()) {
            if (auto catalog = readCatalog(language->ort))
                eintraege = std::move(*catalog);
        }
    }
    const auto hit = eintraege.constFind(key);
    if (hit != eintraege.cend() && !hit->isEmpty())
        return *hit;
    return key;
}

void Sprache::zuruecksetzen()
{
    QMutexLocker locker(&sperre);
    geladen = false;
    eintraege.clear();
}
