#pragma once

#include <QImage>
#include <QObject>
#include <QThread>

// Prints run tickets on the system printer in a thread of its own, so that a
// slow print job never holds up the screens or the server link.
class TicketPrinter : public QObject
{
    Q_OBJECT

public:
    TicketPrinter();
    ~TicketPrinter() override;

public slots:
    // printCount copies, each a print job of its own, on the first system printer
    // whose name contains "POS"; without one nothing is printed.
    void doPrintTicket(QImage img, int printCount);

private:
    QThread workerThread;
};

// The GUI thread's side of the printer (QML context property "ticketPrinter").
class TicketPrinterInterface : public QObject
{
    Q_OBJECT

public:
    explicit TicketPrinterInterface(QObject *parent = nullptr);

    TicketPrinter *printer() { return &ticketPrinter; }

public slots:
    // Queued into the printer's thread with a copy of the image.
    void doPrintTicket(QImage img, int printCount);

private:
    TicketPrinter ticketPrinter;
};
