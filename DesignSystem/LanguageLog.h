#pragma once

#include <QLoggingCategory>

// "larkspur.languages": language files that are left out, and why.
Q_DECLARE_LOGGING_CATEGORY(lcLanguages)
