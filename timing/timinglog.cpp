/*
 * Defines the logging category under which timing messages can be filtered.
 */
#include "timinglog.h"

Q_LOGGING_CATEGORY(lcTiming, "mivaro.timing")
