#pragma once

// The chat screens' logging category: work they start without waiting for it logs its
// failure here, never shows it.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcChat)
