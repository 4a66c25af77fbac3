/*
 * Defines the preview's logging category, with debug messages off by default.
 */
#include "PreviewLog.h"

Q_LOGGING_CATEGORY(lcPreview, "larkspur.preview", QtInfoMsg)
