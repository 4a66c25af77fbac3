#pragma once

#include <QLoggingCategory>

// "larkspur.preview": serving, the bridge and folder access. The application forwards every
// category to the system journal with the category as a field.
Q_DECLARE_LOGGING_CATEGORY(lcPreview)
