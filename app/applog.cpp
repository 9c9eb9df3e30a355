/*
 * Defines the logging category that the header declares for start-up.
 */
#include "applog.h"

Q_LOGGING_CATEGORY(lcApp, "mivaro.app")
