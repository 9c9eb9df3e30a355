/*
 * Gives the category declared in the header its one definition.
 */
#include "printinglog.h"

Q_LOGGING_CATEGORY(lcPrinting, "mivaro.printing")
