#pragma once

#include <QLoggingCategory>

// Start-up's log lines, category "mivaro.app": QT_LOGGING_RULES can turn its debug
// lines on or off without touching the others.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
