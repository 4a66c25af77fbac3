/*
 * Defines the logging categories, with debug messages off by default.
 */
#include "Log.h"

Q_LOGGING_CATEGORY(lcDocuments, "larkspur.documents", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPreview, "larkspur.preview", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdate, "larkspur.update", QtInfoMsg)
