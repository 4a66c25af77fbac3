#pragma once

#include <QByteArrayView>
#include <QStringList>

// Why a page is not formatted: its result would be too long to hold (absurd nesting). Both
// `format` and batch's format op give it.
inline constexpr char TooDeepReason[] = "nested too deeply to format (the result would not fit in memory)";

// Each command takes its own arguments (after the command name) and returns the exit status.
int runFormat(const QStringList &arguments);
int runBatch();

// Standard output, which a full disk can refuse: the commands then stop and fail instead of
// passing a lost result off as success.
// Writes bytes to it; false once any write to it has failed.
bool writeOut(QByteArrayView bytes);
// Flushes it; when anything printed did not arrive, says so on standard error and returns false.
bool flushOut();
