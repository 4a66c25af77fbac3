/*
 * Defines the category; debug messages stay off unless logging rules enable them.
 */
#include "DocumentsLog.h"

Q_LOGGING_CATEGORY(lcDocuments, "larkspur.documents", QtInfoMsg)
