#pragma once

#include <QLoggingCategory>

// The engine library's log lines, category "mivaro.engine": QT_LOGGING_RULES can turn
// its debug lines on or off without touching the others.
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
