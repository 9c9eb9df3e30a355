#pragma once

#include <QRectF>
#include <QSize>
#include <QStringList>

class QImage;

// Run tickets on the system printer: the timing program's run model and the
// ticket printing program both print with this routine.
namespace TicketPrinting {

// The first printer whose name contains "POS" (case-sensitive) in the given order; empty when none.
QString choosePrinter(const QStringList &printerNames);

// Where the ticket goes on a page whose printable area is pageSize (device units):
// at the painter's origin, as wide as the page unless that would make it more
// than 25 pages tall, keeping the image's aspect ratio.
QRectF ticketRect(const QSize &imageSize, const QSizeF &pageSize);

// Prints printCount copies of the ticket, each as a print job of its own, on the
// first system printer whose name contains "POS". Without such a printer nothing
// is printed.
void printTicket(const QImage &ticket, int printCount);

} // namespace TicketPrinting
