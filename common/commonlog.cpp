/*
 * Defines the one logging category that the common library's sources share.
 */
#include "commonlog.h"

Q_LOGGING_CATEGORY(lcCommon, "mivaro.common")
