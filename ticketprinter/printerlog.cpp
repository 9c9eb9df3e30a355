/*
 * Defines the one logging category that the printing program's messages share.
 */
#include "printerlog.h"

Q_LOGGING_CATEGORY(lcTicketPrinter, "mivaro.ticketprinter")
