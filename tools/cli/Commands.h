#pragma once

#include <QStringList>

// Each command takes its own arguments (after the command name) and returns the exit status.
int runFormat(const QStringList &arguments);
int runBatch();
