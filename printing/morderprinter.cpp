/*
 * Turns a print job into a sequence of commands on the current connection. setDevice() must come
 * first; each job then checks canSend() and wraps every image between startCopy() and endCopy().
 * Nothing reports back to the caller whether a job was sent.
 */
#include "morderprinter.h"

#include "mprintcommand.h"
#include "printinglog.h"
#include "printingqmltypes.h"

#include <QIODevice>

MOrderPrinter::MOrderPrinter(QObject *parent) : QObject(parent) {}

void MOrderPrinter::setDevice(QIODevice *printerDevice)
{
    // The command object is bound to one connection, so a new one replaces it; deleting the
    // initial null does nothing.
    delete command;
    device = printerDevice;
    command = new MPrintCommand(printerDevice, this);
}

bool MOrderPrinter::canSend(const char *job) const
{
    if (!command)
        return false;
    // device is a QPointer and turns null when the connection is destroyed, so a job after that
    // ends here.
    if (!device || !device->isOpen()) {
        qCDebug(lcPrinting) << "the printer connection is not open:" << job << "not sent";
        return false;
    }
    return true;
}

void MOrderPrinter::printSlip(const QImage &image, int count, int width)
{
    qCDebug(lcPrinting).nospace() << "print slip 3 " << count << " width " << width;
    if (count <= 0 || !canSend("the slip"))
        return;
    for (int copy = 0; copy < count; ++copy) {
        // Every copy initialises the printer again, so no copy depends on the state the one before
        // left.
        startCopy();
        command->printImage(image, width);
        endCopy();
    }
}

void MOrderPrinter::printTest()
{
    if (!canSend("the test print"))
        return;
    initPrintingResources();
    startCopy();
    command->printImageFile(QStringLiteral("qrc:///defaultPrintLogo"));
    endCopy();
}

void MOrderPrinter::startCopy()
{
    command->init();
    command->align(1);
    command->setPrintMode(0, 1, 1, 1, 1);
    command->align(1);
}

void MOrderPrinter::endCopy()
{
    command->init();
    command->feed(5);
}
