/*
 * Defines the logging category behind the engine's qCDebug and qCWarning lines.
 */
#include "enginelog.h"

Q_LOGGING_CATEGORY(lcEngine, "mivaro.engine")
