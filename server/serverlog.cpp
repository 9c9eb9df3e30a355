/*
 * Defines the logging category that the header declares for server messages.
 */
#include "serverlog.h"

Q_LOGGING_CATEGORY(lcServer, "mivaro.server")
