#pragma once

#include "ClaudeAssistant/KeychainManager.h"
#include "TestSupport/LogCapture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Helpers for the tests of the key store. They run the keyring's own command-line client
// (secret-tool) as a separate process, so what they see is what the Secret Service holds, not
// what this process remembers, and drive the keyring daemon over D-Bus.

// Every key the tests store contains this text; no log message or file may ever show it.
inline const QString testKeyMarker = QStringLiteral("sk-ant-test");

// Every message logged since the first call, of any category. QTest installs a handler of its
// own when it starts, so the first call belongs in initTestCase.
TestSupport::LogCapture &programLog();

// Waits for the answer of one KeychainManager operation (events keep running meanwhile).
KeychainManager::LoadResult loadNow();
std::optional<KeychainManager::KeychainError> saveNow(const QString &apiKey);
std::optional<KeychainManager::KeychainError> deleteNow();

// The bytes the keyring holds for the key as text, read by another process; none without item.
std::optional<QByteArray> storedText();
// How many items the keyring holds under the key's service and name, of any kind.
int storedItemCount();
// Stores `bytes` as the key's text item from another process, as another program would.
bool storeFromAnotherProgram(const QByteArray &bytes);
// Stores `bytes` as the key's binary item through the keyring library.
bool storeBinary(const QByteArray &bytes);
// Removes every item under the key's service and name.
void clearStore();

// Locks the default collection of the running keyring daemon, or unlocks it again with the
// test password. Both return whether the daemon did it.
bool lockKeyring();
bool unlockKeyring();

// Whether anything on the session bus serves the Secret Service or could be started to.
bool secretServiceReachable();
