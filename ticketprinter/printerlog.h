#pragma once

#include <QLoggingCategory>

// The ticket printing program's log lines, category "mivaro.ticketprinter".
Q_DECLARE_LOGGING_CATEGORY(lcTicketPrinter)
