#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QUrl>

// The support offer: the program's version as the support links name it, the donation page and
// the feedback e-mail. No state; every call reads the settings afresh.
//
// The receiving donation account, the donation site's host and the feedback address are settings
// of the default QSettings, so that a build for another maker (or a test) changes them without
// touching the code. An empty or missing value gives the shipped one. The forms of the two URLs
// are fixed:
//
//   https://<host>/donate/?business=<account, "@" as %40>&currency_code=EUR&item_name=Larkspur
//   mailto:<address>?subject=<encoded subject>&body=<encoded body>
//
// where "encoded" keeps ASCII letters and digits and writes every other UTF-8 byte as "%XX".
// The texts are built exactly so; QUrl then holds them in its normal form, which writes the
// characters - . _ ~ plainly again (the same URL, RFC 3986 section 6.2.2.2).
namespace Unterstuetzung {

inline constexpr QLatin1StringView donationAccountKey{"supportDonationAccount"};
inline constexpr QLatin1StringView donationHostKey{"supportDonationHost"};
inline constexpr QLatin1StringView feedbackAddressKey{"supportFeedbackAddress"};

// The shipped values, set by the build (see the top-level CMakeLists.txt).
inline constexpr QLatin1StringView shippedDonationAccount{LARKSPUR_DONATION_ACCOUNT};
inline constexpr QLatin1StringView shippedDonationHost{LARKSPUR_DONATION_HOST};
inline constexpr QLatin1StringView shippedFeedbackAddress{LARKSPUR_FEEDBACK_ADDRESS};

// The application's version (QCoreApplication::applicationVersion, set from the build's
// project version); "2.0" when it has none.
QString fassung();

// The donation page for the configured account.
QUrl spende();
// The feedback e-mail: subject "Larkspur <fassung>: Rückmeldung"; body two empty lines, "---",
// then the lines "Larkspur <fassung>", the running system's name and version
// (QSysInfo::prettyProductName) and "Sprache: <Sprache::wirksameKennung>", without a final
// line feed.
QUrl rueckmeldung();

// The settings as they are in effect.
QString donationAccount();
QString donationHost();
QString feedbackAddress();

// The URL texts for given values, before QUrl normalises them.
QString spendeText(const QString &account, const QString &host);
QString rueckmeldungText(const QString &address, const QString &version, const QString &system, const QString &sprache);
// `text` as UTF-8 with every byte except ASCII letters and digits written as "%XX" (upper-case
// hexadecimal digits).
QString prozentkodiert(const QString &text);

}
