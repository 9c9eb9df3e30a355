// An image file as the operator may choose one for the ticket logo, read and
// turned into the printer's raster command at a width the first byte chooses:
// the header always matches the data, the rows are whole multiples of 24 and the
// picture is never wider than the paper.
#include "fuzzsupport.h"
#include "mrasterimage.h"

#include <QBuffer>
#include <QImageReader>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const int widths[] = {384, 576, 580, 8};
    const int maxWidth = widths[data[0] % 4];
    QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    // A picture too large to hold is refused before it is decoded.
    const QSize announced = reader.size();
    if (!announced.isValid() || qint64(announced.width()) * announced.height() > 4 * 1024 * 1024)
        return 0;
    const QImage image = reader.read();

    const QByteArray command = MRasterImage(image).toRasterCommand(maxWidth);
    if (command.size() < 9 || command.left(4) != QByteArray("\x1d\x76\x30\x00", 4) ||
        command.back() != '\x0a')
        std::abort();
    const int rowBytes = quint8(command.at(4)) | quint8(command.at(5)) << 8;
    const int rows = quint8(command.at(6)) | quint8(command.at(7)) << 8;
    if (rows % 24 != 0 || command.size() != 8 + rowBytes * rows + 1)
        std::abort();
    if (!image.isNull() && rowBytes > (qMax(maxWidth, 1) + 7) / 8)
        std::abort();
    return 0;
}
