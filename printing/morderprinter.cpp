#include "morderprinter.h"

#include "mprintcommand.h"
#include "printinglog.h"
#include "printingqmltypes.h"

MOrderPrinter::MOrderPrinter(QObject *parent) : QObject(parent) {}

void MOrderPrinter::setDevice(QIODevice *device)
{
    delete command;
    command = new MPrintCommand(device, this);
}

void MOrderPrinter::printSlip(const QImage &image, int count, int width)
{
    qCDebug(lcPrinting).nospace() << "print slip 3 " << count << " width " << width;
    if (!command)
        return;
    for (int copy = 0; copy < count; ++copy) {
        startCopy();
        command->printImage(image, width);
        endCopy();
    }
}

void MOrderPrinter::printTest()
{
    if (!command)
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
