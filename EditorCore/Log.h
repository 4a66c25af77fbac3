#pragma once

#include <QLoggingCategory>

// One logging category per area of the program. The application forwards them to the system
// journal with the category as a field (see the application's message handler).
Q_DECLARE_LOGGING_CATEGORY(lcDocuments) // "larkspur.documents": opening, saving, launch windows
Q_DECLARE_LOGGING_CATEGORY(lcPreview)   // "larkspur.preview": serving, bridge, folder access
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)    // "larkspur.update": the update check
