#include "LanguageLog.h"

Q_LOGGING_CATEGORY(lcLanguages, "larkspur.languages", QtInfoMsg)
