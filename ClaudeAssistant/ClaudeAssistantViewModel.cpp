#include "ClaudeAssistantViewModel.h"

using KeychainManager::KeychainError;

ClaudeAssistantViewModel::ClaudeAssistantViewModel(QObject *parent) : QObject(parent)
{
    reload();
}

void ClaudeAssistantViewModel::saveAPIKey(const QString &key)
{
    m_lastFailure.reset();
    begin();
    KeychainManager::save(key, this, [this, key](const std::optional<KeychainError> &error) {
        if (error)
            m_lastFailure = Failure{Operation::save, *error};
        else
            setKey(key);
        finish();
    });
}

void ClaudeAssistantViewModel::clearAPIKey()
{
    m_lastFailure.reset();
    begin();
    KeychainManager::deleteAPIKey(this, [this](const std::optional<KeychainError> &error) {
        if (error)
            m_lastFailure = Failure{Operation::remove, *error};
        else
            setKey(QString());
        finish();
    });
}

void ClaudeAssistantViewModel::reload()
{
    begin();
    KeychainManager::loadAPIKey(this, [this](const KeychainManager::LoadResult &result) {
        // A keyring that answers but refuses (locked, access denied) counts as holding no key;
        // only a missing keyring is told apart, since then no key can be stored either.
        setKey(result.apiKey.value_or(QString()));
        if (result.error && result.error->kind == KeychainError::Kind::unavailable)
            m_state = State::storeUnavailable;
        finish();
    });
}

void ClaudeAssistantViewModel::begin()
{
    ++m_pending;
    Q_EMIT changed();
}

void ClaudeAssistantViewModel::finish()
{
    --m_pending;
    Q_EMIT changed();
}

void ClaudeAssistantViewModel::setKey(const QString &key)
{
    m_apiKey = key;
    m_isEnabled = !key.isEmpty();
    m_state = m_isEnabled ? State::keyPresent : State::noKey;
}
