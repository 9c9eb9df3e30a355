#pragma once

#include <QLoggingCategory>

// The receipt printing lines ("mivaro.printing"), so that an operator can turn
// them on or off with QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(lcPrinting)
