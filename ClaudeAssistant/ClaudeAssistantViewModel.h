#pragma once

#include "ClaudeAssistant/KeychainManager.h"

#include <QObject>
#include <QString>

#include <optional>

// The assistant's state: whether an API key is stored, and the key. The application creates one
// for the whole run and hands it to every document window and to the settings window, so that
// every panel shows the same state.
//
// The keyring answers asynchronously, so the state changes only when it has answered: a key
// counts as stored once the keyring has confirmed the write, and as removed once it has
// confirmed the removal. A refused write or removal leaves key and state as they were and is
// kept in lastFailure() until the next save or removal starts. changed() announces every change
// of any of the values below.
class ClaudeAssistantViewModel : public QObject
{
    Q_OBJECT
public:
    enum class State {
        loading,          // the first reading has not been answered yet
        noKey,            // nothing stored (or the stored data is not the text of a key)
        keyPresent,       // a non-empty key is stored
        storeUnavailable, // no keyring answered the last reading
    };

    enum class Operation { save, remove };

    struct Failure
    {
        Operation operation = Operation::save;
        KeychainManager::KeychainError error;
    };

    // Starts reading the stored key; state() is `loading` until the keyring answers.
    explicit ClaudeAssistantViewModel(QObject *parent = nullptr);

    // The stored key; empty when there is none.
    const QString &apiKey() const { return m_apiKey; }
    // Whether a key is stored: set on every change to whether apiKey() is not empty.
    bool isEnabled() const { return m_isEnabled; }
    State state() const { return m_state; }
    // True while the keyring works on a reading, a save or a removal of this model.
    bool isBusy() const { return m_pending > 0; }
    const std::optional<Failure> &lastFailure() const { return m_lastFailure; }

    // Stores `key` as given (the settings pane trims it first). On success the model holds the
    // new key; on failure everything stays and lastFailure() says why.
    void saveAPIKey(const QString &key);
    // Removes the stored key. On success the model holds no key; on failure everything stays
    // and lastFailure() says why.
    void clearAPIKey();
    // Reads the stored key again, as at the start (for a keyring that has come up since).
    void reload();

Q_SIGNALS:
    void changed();

private:
    void begin();
    void finish();
    void setKey(const QString &key);

    QString m_apiKey;
    bool m_isEnabled = false;
    State m_state = State::loading;
    int m_pending = 0;
    std::optional<Failure> m_lastFailure;
};
