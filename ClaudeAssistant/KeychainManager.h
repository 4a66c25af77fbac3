#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QObject;

// The user's Claude API key in the desktop keyring: one secret of the freedesktop Secret Service
// (gnome-keyring, KWallet), stored as the UTF-8 text of the key under a fixed service name and
// key name. Nothing is ever written elsewhere: there is no plain-text fallback, and the key
// appears in no log, setting, file or message.
//
// The keyring answers asynchronously. Each operation starts one job and returns at once; `done`
// is called later on the thread of `context` (the GUI thread), exactly once, unless `context`
// is destroyed first, in which case the answer is dropped. Jobs run one after another in the
// order they were started. A job that has started always runs to its end, even when `context`
// goes away.
namespace KeychainManager {

// The service the key is stored under: the application id followed by ".ClaudeAPIKey".
QString serviceName();
// The name of the one secret under that service.
QString keyName();

// Why the keyring refused an operation.
struct KeychainError
{
    enum class Kind {
        // No Secret Service answers: no session bus, or no keyring daemon on it.
        unavailable,
        // The keyring is locked, or the user or the system refused access.
        accessDenied,
        // Anything else; `detail` says what.
        unhandled,
    };

    Kind kind = Kind::unhandled;
    // The keyring's own description of the failure (often English, from the backend). It never
    // contains the key.
    QString detail;

    friend bool operator==(const KeychainError &, const KeychainError &) = default;
};

// What reading the key found. At most one of the two is set; neither means that no key is
// stored (or that the stored data is not the UTF-8 text of a key).
struct LoadResult
{
    std::optional<QString> apiKey;
    std::optional<KeychainError> error;
};

using LoadHandler = std::function<void(const LoadResult &)>;
// Called with no error when the operation succeeded.
using Handler = std::function<void(const std::optional<KeychainError> &)>;

// Reads the stored key.
void loadAPIKey(QObject *context, LoadHandler done);
// Stores `apiKey` (as given, not trimmed), replacing the stored key in one write: when the write
// fails, the key stored before stays as it was.
void save(const QString &apiKey, QObject *context, Handler done);
// Removes the stored key. Nothing stored is success.
void deleteAPIKey(QObject *context, Handler done);

// The key that `data` holds: its strict UTF-8 decoding, byte for byte (an initial byte-order
// mark is kept as a character); none when `data` is not valid UTF-8.
std::optional<QString> decodeKey(const QByteArray &data);

}
