/*
 * Passes each command from the EscPos builders or MRasterImage through write(), which sends it to
 * the connection or drops it without a word. Callers that need to know must check the connection
 * beforehand.
 */
#include "mprintcommand.h"

#include "escpos.h"
#include "mrasterimage.h"

#include <QIODevice>

MPrintCommand::MPrintCommand(QIODevice *device, QObject *parent) : QObject(parent), device(device) {}

void MPrintCommand::write(const QByteArray &command)
{
    buffer.clear();
    buffer.append(command);
    if (device && device->isOpen())
        device->write(buffer);
}

void MPrintCommand::init()
{
    write(EscPos::init());
}

void MPrintCommand::feed(int n)
{
    write(EscPos::feed(n));
}

void MPrintCommand::align(int n)
{
    write(EscPos::align(n));
}

void MPrintCommand::setPrintMode(int fontB, int bold, int doubleHeight, int doubleWidth, int underline)
{
    write(EscPos::printMode(fontB, bold, doubleHeight, doubleWidth, underline));
}

void MPrintCommand::printImage(const QImage &image, int width)
{
    // The raster is built even when the connection is closed; only write() checks that.
    MRasterImage raster(image);
    write(raster.toRasterCommand(width));
}

void MPrintCommand::printImageFile(const QString &path)
{
    MRasterImage raster(path);
    // A picture from a file has a fixed width of 384, while printImage() takes the caller's.
    write(raster.toRasterCommand(384));
}
