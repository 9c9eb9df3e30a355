#pragma once

#include <QLoggingCategory>

// Debug lines of the race-control server link ("mivaro.server").
Q_DECLARE_LOGGING_CATEGORY(lcServer)
