#pragma once

#include <QLoggingCategory>

// The common library's log lines, category "mivaro.common": QT_LOGGING_RULES can turn
// its debug lines on or off without touching the others.
Q_DECLARE_LOGGING_CATEGORY(lcCommon)
