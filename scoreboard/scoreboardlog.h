#pragma once

#include <QLoggingCategory>

// Debug lines of the scoreboard part ("mivaro.scoreboard").
Q_DECLARE_LOGGING_CATEGORY(lcScoreboard)
