#pragma once

#include <QLoggingCategory>

// "larkspur.documents": opening, saving and the launch windows. The application forwards every
// category to the system journal with the category as a field (see JournalLog).
Q_DECLARE_LOGGING_CATEGORY(lcDocuments)
