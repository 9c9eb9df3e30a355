/*
 * Defines the category once, so that users of the header share it.
 */
#include "storelog.h"

Q_LOGGING_CATEGORY(lcStore, "mivaro.store")
