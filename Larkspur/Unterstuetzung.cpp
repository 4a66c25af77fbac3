/*
 * Builds the links for donating and for sending feedback from the settings and the running system.
 * spende() and rueckmeldung() gather the values and pass them to spendeText() and
 * rueckmeldungText(), which depend on their arguments alone. The default QSettings finds its place
 * by the application's identity, so that must be set before the settings are read here.
 */
#include "Unterstuetzung.h"

#include "DesignSystem/Sprache.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSysInfo>

using namespace Qt::StringLiterals;

namespace Unterstuetzung {

namespace {

// A value of blanks alone counts as empty.
QString setting(QLatin1StringView key, QLatin1StringView shipped)
{
    const QString value = QSettings().value(key).toString().trimmed();
    return value.isEmpty() ? QString(shipped) : value;
}

} // namespace

QString fassung()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? u"2.0"_s : version;
}

QString donationAccount()
{
    return setting(donationAccountKey, shippedDonationAccount);
}
QString donationHost()
{
    return setting(donationHostKey, shippedDonationHost);
}
QString feedbackAddress()
{
    return setting(feedbackAddressKey, shippedFeedbackAddress);
}

QString prozentkodiert(const QString &text)
{
    // QUrl leaves the unreserved marks - . _ ~ as they are; naming them here encodes them too.
    // Encoding cannot fail: every QString has a UTF-8 form (a lone surrogate is written as "?").
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArray(), QByteArrayLiteral("-._~")));
}

QString spendeText(const QString &account, const QString &host)
{
    QString account40 = account;
    // Only "@" is encoded here; the rest of the account, and the host, go into the URL as given.
    account40.replace(u'@', u"%40"_s);
    return u"https://"_s + host + u"/donate/?business="_s + account40 + u"&currency_code=EUR&item_name="_s
        + prozentkodiert(u"Larkspur"_s);
}

QString rueckmeldungText(const QString &address, const QString &version, const QString &system, const QString &sprache)
{
    // With version 2.0 the encoded subject is Larkspur%202%2E0%3A%20R%C3%BCckmeldung. Encoding
    // also keeps an "&" in the system's name from ending the body.
    const QString subject = u"Larkspur "_s + version + u": Rückmeldung"_s;
    const QString body = u"\n\n---\nLarkspur "_s + version + u'\n' + system + u"\nSprache: "_s + sprache;
    return u"mailto:"_s + address + u"?subject="_s + prozentkodiert(subject) + u"&body="_s + prozentkodiert(body);
}

QUrl spende()
{
    return QUrl(spendeText(donationAccount(), donationHost()));
}

QUrl rueckmeldung()
{
    return QUrl(
        rueckmeldungText(feedbackAddress(), fassung(), QSysInfo::prettyProductName(), Sprache::wirksameKennung()));
}

}
