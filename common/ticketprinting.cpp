/*
 * Prints a ticket image on the first available printer with "POS" in its name. printTicket lists
 * the printers, lets choosePrinter pick a name and runs printOneCopy for each copy, which places
 * the image with ticketRect. Failures end in a debug line, not a return value, so the caller of
 * printTicket is not told.
 */
#include "ticketprinting.h"

#include "commonlog.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace TicketPrinting {

QString choosePrinter(const QStringList &printerNames)
{
    for (const QString &name : printerNames) {
        if (name.contains(QLatin1String("POS"), Qt::CaseSensitive))
            return name;
    }
    return QString();
}

QRectF ticketRect(const QSize &imageSize, const QSizeF &pageSize)
{
    if (imageSize.isEmpty())
        return QRectF();
    // The box is 25 page heights tall, so the width normally sets the scale: a 400 x 800 image on
    // a 200 x 500 page becomes 200 x 400.
    const QSizeF box(pageSize.width(), pageSize.height() * 25);
    return QRectF(QPointF(0, 0), QSizeF(imageSize).scaled(box, Qt::KeepAspectRatio));
}

namespace {

bool printOneCopy(const QPrinterInfo &printerInfo, const QImage &ticket)
{
    QPrinter printer(printerInfo, QPrinter::ScreenResolution);
    // Some platforms (CUPS) open every printer on the default paper of the
    // library; the ticket belongs on the paper the printer itself is set up for.
    const QPageSize paper = printerInfo.defaultPageSize();
    // The paper is set before the painter begins, so the page rectangle read below already follows
    // it.
    if (paper.isValid())
        printer.setPageSize(paper);
    QPainter painter;
    if (!painter.begin(&printer)) {
        qCDebug(lcCommon) << "ticket printing: cannot start a print job on" << printerInfo.printerName();
        return false;
    }
    // The painter's origin already is the top left of the page rectangle.
    const QRectF pageRect = printer.pageRect(QPrinter::DevicePixel);
    painter.drawImage(ticketRect(ticket.size(), pageRect.size()), ticket);
    // Ending the painter explicitly gives a result to check, which its destructor would drop.
    if (!painter.end()) {
        qCDebug(lcCommon) << "ticket printing: the print job on" << printerInfo.printerName() << "failed";
        return false;
    }
    return true;
}

} // namespace

void printTicket(const QImage &ticket, int printCount)
{
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    QStringList names;
    names.reserve(printers.size());
    for (const QPrinterInfo &printer : printers)
        names.append(printer.printerName());
    const QString chosen = choosePrinter(names);
    if (chosen.isEmpty()) {
        qCDebug(lcCommon) << "ticket printing: no printer with \"POS\" in its name; nothing printed";
        return;
    }
    // names has the same order as printers, so the index fits both; chosen came from names and is
    // always found.
    const QPrinterInfo &printerInfo = printers.at(names.indexOf(chosen));
    // Each copy is its own print job. The first failure stops the rest, and a count of zero or
    // less prints nothing.
    for (int copy = 0; copy < printCount; ++copy) {
        if (!printOneCopy(printerInfo, ticket))
            return;
    }
}

} // namespace TicketPrinting
