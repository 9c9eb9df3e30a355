#pragma once

#include <QLoggingCategory>

// The store library's log lines, category "mivaro.store": QT_LOGGING_RULES can turn
// its debug lines on or off without touching the others.
Q_DECLARE_LOGGING_CATEGORY(lcStore)
