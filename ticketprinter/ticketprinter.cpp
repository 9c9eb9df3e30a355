/*
 * Moves printing off the caller's thread. TicketPrinterInterface posts each call to its
 * TicketPrinter, whose worker event loop runs the jobs one after another.
 */
#include "ticketprinter.h"

#include "ticketprinting.h"

TicketPrinter::TicketPrinter()
{
    moveToThread(&workerThread);
    workerThread.start(QThread::InheritPriority);
}

TicketPrinter::~TicketPrinter()
{
    workerThread.quit();
    // A QThread must not be destroyed while running, so a print job under way is waited for.
    workerThread.wait();
}

void TicketPrinter::doPrintTicket(QImage img, int printCount)
{
    TicketPrinting::printTicket(img, printCount);
}

TicketPrinterInterface::TicketPrinterInterface(QObject *parent) : QObject(parent) {}

void TicketPrinterInterface::doPrintTicket(QImage img, int printCount)
{
    QMetaObject::invokeMethod(&ticketPrinter, "doPrintTicket", Qt::AutoConnection, Q_ARG(QImage, img),
                              Q_ARG(int, printCount));
}
