/*
 * Defines the logging category that the scoreboard code's debug lines use.
 */
#include "scoreboardlog.h"

Q_LOGGING_CATEGORY(lcScoreboard, "mivaro.scoreboard")
