#include "Sprache.h"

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

const QString sprachSchluessel = u"sprache"_s;
const QString vorlageName = u"_Vorlage.json"_s;

// Test replacements; set before other threads use the catalogs, so they are read unlocked.
std::optional<QStringList> &systemSprachenErsatz()
{
    static std::optional<QStringList> ersatz;
    return ersatz;
}

std::optional<QString> &mitgelieferterOrdnerErsatz()
{
    static std::optional<QString> ersatz;
    return ersatz;
}

QStringList systemSprachen()
{
    if (const auto &ersatz = systemSprachenErsatz())
        return *ersatz;
    return QLocale::system().uiLanguages();
}

// A language file's content: a JSON object all of whose values are strings. Anything else
// (unreadable, invalid, another top level, one non-string value) yields nothing.
std::optional<QHash<QString, QString>> katalogLesen(const QString &ort)
{
    QFile datei(ort);
    if (!datei.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError fehler;
    const QJsonDocument dokument = QJsonDocument::fromJson(datei.readAll(), &fehler);
    if (fehler.error != QJsonParseError::NoError || !dokument.isObject())
        return std::nullopt;
    const QJsonObject objekt = dokument.object();
    QHash<QString, QString> katalog;
    katalog.reserve(objekt.size());
    for (auto it = objekt.constBegin(); it != objekt.constEnd(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        katalog.insert(it.key(), it.value().toString());
    }
    return katalog;
}

// The first system language whose two-letter code is among the available ones, else "de".
QString kennungAusSystem(const QList<Sprachsatz> &liste)
{
    for (const QString &tag : systemSprachen()) {
        const QString kurz = tag.left(2).toLower();
        const bool vorhanden = std::any_of(liste.cbegin(), liste.cend(), [&](const Sprachsatz &s) {
            return s.kennung == kurz;
        });
        if (vorhanden)
            return kurz;
    }
    return u"de"_s;
}

QString wirksameKennungAus(const QList<Sprachsatz> &liste)
{
    const QString gewaehlt = Sprache::gewaehlteKennung();
    return gewaehlt.isEmpty() ? kennungAusSystem(liste) : gewaehlt;
}

QPointer<QTranslator> &installierteQtUebersetzung()
{
    static QPointer<QTranslator> uebersetzer;
    return uebersetzer;
}

}

size_t qHash(const Sprachsatz &satz, size_t seed) noexcept
{
    return qHashMulti(seed, satz.kennung, satz.name, satz.eigen, satz.ort);
}

QString t(const QString &key) { return Sprache::sitzung().nachschlagen(key); }

QString tFormat(const QString &key, const QStringList &arguments)
{
    const QString format = t(key);
    qsizetype laenge = format.size();
    for (const QString &argument : arguments)
        laenge += argument.size();
    QString ergebnis;
    ergebnis.reserve(laenge);

    const qsizetype n = format.size();
    qsizetype naechstes = 0; // the argument the next "%@" takes
    qsizetype lauf = 0;      // start of the text not yet copied
    qsizetype i = format.indexOf(u'%');
    while (i >= 0 && i + 1 < n) {
        ergebnis.append(QStringView(format).sliced(lauf, i - lauf));
        const QChar danach = format.at(i + 1);
        qsizetype ende = i + 2; // end of the placeholder when it is one of the two-character forms
        if (danach == u'%') {
            ergebnis.append(u'%');
        } else if (danach == u'@') {
            if (naechstes < arguments.size())
                ergebnis.append(arguments.at(naechstes++));
            else
                ergebnis.append(u"%@");
        } else {
            // "%N$@": argument N. The digit count is bounded so that N cannot overflow.
            qsizetype j = i + 1;
            qsizetype nummer = 0;
            while (j < n && j - i <= 6 && format.at(j) >= u'0' && format.at(j) <= u'9')
                nummer = nummer * 10 + (format.at(j++).unicode() - u'0');
            if (j > i + 1 && j + 1 < n && format.at(j) == u'$' && format.at(j + 1) == u'@'
                && nummer >= 1 && nummer <= arguments.size()) {
                ergebnis.append(arguments.at(nummer - 1));
                ende = j + 2;
            } else {
                ergebnis.append(u'%'); // a lone percent sign stands for itself
                ende = i + 1;
            }
        }
        lauf = ende;
        i = format.indexOf(u'%', ende);
    }
    ergebnis.append(QStringView(format).sliced(lauf));
    return ergebnis;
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
    static Sprache instanz;
    return instanz;
}

QString Sprache::eigenerOrdner()
{
    const QString ordner = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + u'/' + programm + u"/Sprachen"_s;
    QDir().mkpath(ordner);
    return ordner;
}

std::optional<QString> Sprache::mitgelieferterOrdner()
{
    if (const auto &ersatz = mitgelieferterOrdnerErsatz()) {
        if (ersatz->isEmpty())
            return std::nullopt;
        return *ersatz;
    }
    const QString ordner = u":/Sprachen"_s;
    if (!QFileInfo(ordner).isDir())
        return std::nullopt;
    return ordner;
}

QString Sprache::gewaehlteKennung() { return QSettings().value(sprachSchluessel).toString(); }

void Sprache::setGewaehlteKennung(const QString &kennung)
{
    {
        QSettings einstellungen;
        einstellungen.setValue(sprachSchluessel, kennung);
    }
    qtUebersetzungLaden();
    neuLaden();
}

QString Sprache::wirksameKennung()
{
    const QString gewaehlt = gewaehlteKennung();
    // The folders are only listed when the system decides.
    return gewaehlt.isEmpty() ? kennungAusSystem(verfuegbare()) : gewaehlt;
}

QList<Sprachsatz> Sprache::verfuegbare()
{
    QHash<QString, Sprachsatz> nachKennung;
    const auto besuchen = [&](const QString &ordner, bool eigen) {
        // Regular files (and links to them) only: a FIFO or device named like a language file
        // must not block the lookup.
        const QFileInfoList files =
            QDir(ordner).entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
        for (const QFileInfo &info : files) {
            if (info.suffix().toLower() != u"json")
                continue;
            const QString kennung = info.completeBaseName().toLower();
            if (kennung.isEmpty() || kennung.startsWith(u'_'))
                continue;
            QString name;
            if (const auto katalog = katalogLesen(info.filePath()))
                name = katalog->value(schluesselName);
            if (name.isEmpty())
                name = kennung.toUpper();
            nachKennung.insert(kennung, Sprachsatz{kennung, name, eigen, info.filePath()});
        }
    };
    if (const auto ordner = mitgelieferterOrdner())
        besuchen(*ordner, false);
    besuchen(eigenerOrdner(), true);

    QList<Sprachsatz> liste = nachKennung.values();
    std::sort(liste.begin(), liste.end(), [](const Sprachsatz &a, const Sprachsatz &b) {
        const int vergleich = QString::localeAwareCompare(a.name, b.name);
        return vergleich != 0 ? vergleich < 0 : a.kennung < b.kennung;
    });
    return liste;
}

void Sprache::vorbereiten()
{
    QJsonObject vorlage;
    vorlage.insert(schluesselName, u"Name dieser Sprache"_s);
    for (const QString &text : Textkatalog::alle())
        vorlage.insert(text, QString());
    // QJsonObject keeps its members sorted by name, and the writer leaves '/' unescaped.
    const QByteArray inhalt = QJsonDocument(vorlage).toJson(QJsonDocument::Indented);

    QSaveFile datei(QDir(eigenerOrdner()).filePath(vorlageName));
    if (!datei.open(QIODevice::WriteOnly))
        return;
    if (datei.write(inhalt) != inhalt.size()) {
        datei.cancelWriting();
        return;
    }
    datei.commit();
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
    QPointer<QTranslator> &installiert = installierteQtUebersetzung();
    if (installiert) {
        QCoreApplication::removeTranslator(installiert);
        delete installiert.data();
    }
    auto *uebersetzer = new QTranslator(app);
    const QString ordner = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!uebersetzer->load(QLocale(wirksameKennung()), u"qtbase"_s, u"_"_s, ordner)) {
        delete uebersetzer;
        return false;
    }
    QCoreApplication::installTranslator(uebersetzer);
    installiert = uebersetzer;
    return true;
}

void Sprache::setSystemSprachenFuerTests(std::optional<QStringList> tags)
{
    systemSprachenErsatz() = std::move(tags);
}

void Sprache::setMitgelieferterOrdnerFuerTests(std::optional<QString> ordner)
{
    mitgelieferterOrdnerErsatz() = std::move(ordner);
}

QString Sprache::nachschlagen(const QString &key)
{
    QMutexLocker sperrer(&sperre);
    if (!geladen) {
        // Marked first: a load that fails is not retried until the next reset.
        geladen = true;
        const QList<Sprachsatz> liste = verfuegbare();
        const QString kennung = wirksameKennungAus(liste);
        const auto satz = std::find_if(liste.cbegin(), liste.cend(), [&](const Sprachsatz &s) {
            return s.kennung == kennung;
        });
        if (satz != liste.cend()) {
            if (auto katalog = katalogLesen(satz->ort))
                eintraege = std::move(*katalog);
        }
    }
    const auto treffer = eintraege.constFind(key);
    if (treffer != eintraege.cend() && !treffer->isEmpty())
        return *treffer;
    return key;
}

void Sprache::zuruecksetzen()
{
    QMutexLocker sperrer(&sperre);
    geladen = false;
    eintraege.clear();
}
