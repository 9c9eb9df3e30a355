/*
 * Turns a picture into one raster command for the printer. The picture is loaded or passed in,
 * made grey and narrowed if it is too wide, and then packed into one bit per dot. An empty picture
 * still gives a command, with zero sizes and no picture bytes.
 */
#include "mrasterimage.h"

#include "printinglog.h"

namespace {

QImage loadImage(const QString &path)
{
    static const QLatin1String resourceScheme("qrc:///");
    const QString file =
        path.startsWith(resourceScheme) ? QLatin1Char(':') + path.mid(resourceScheme.size() - 1) : path;
    QImage loaded(file);
    if (loaded.isNull())
        qCWarning(lcPrinting).noquote()
            << "print image" << path << "cannot be loaded; an empty picture is printed";
    return loaded;
}

} // namespace

MRasterImage::MRasterImage(const QImage &image) : image(image) {}

MRasterImage::MRasterImage(const QString &path) : image(loadImage(path)) {}

QImage MRasterImage::printableGrey(const QImage &image, int maxWidth)
{
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The detour over one-bit mono leaves only black and white, so the later threshold has no
    // middle greys to decide on. A maxWidth of 0 or less means no limit.
    if (grey.width() > maxWidth && maxWidth > 0) {
        grey = grey.scaledToWidth(maxWidth, Qt::FastTransformation)
                   .convertToFormat(QImage::Format_Mono, Qt::MonoOnly)
                   .convertToFormat(QImage::Format_Grayscale8);
    }
    return grey;
}

QByteArray MRasterImage::packRaster(const QImage &grey, int threshold)
{
    const int width = grey.width();
    // The header holds the row count in 16 bits: a taller picture is cut rather
    // than sent with a count that would turn its remaining bits into commands.
    const int height = qMin(grey.height(), maxRows);
    if (height < grey.height())
        qCWarning(lcPrinting).noquote() << "print image of" << grey.height() << "rows is cut to" << maxRows
                                        << ", the most one raster command holds";
    const int lineBytes = grey.bytesPerLine();
    // Equal to the width in bytes rounded up: the grey rows are padded to 4 bytes.
    const int rowBytes = (lineBytes + 7) / 8;
    // Rounded up to a multiple of 24: 100 rows become 120. As maxRows is such a multiple itself,
    // the rounding cannot push the count past 16 bits.
    const int rows = (height + 23) / 24 * 24;

    // Eight header bytes, the bits and a closing line feed. For a width of 384 and 100 rows that
    // is 8 + 48 * 120 + 1 = 5769 bytes.
    QByteArray command(8 + rowBytes * rows + 1, '\0');
    uchar *out = reinterpret_cast<uchar *>(command.data());
    *out++ = 0x1D;
    *out++ = 0x76;
    *out++ = 0x30;
    *out++ = 0x00;
    *out++ = uchar(rowBytes);
    *out++ = uchar((lineBytes + 7) / 2048);
    *out++ = uchar(rows);
    *out++ = uchar(rows / 256);

    const int fullBytes = width / 8;
    for (int r = 0; r < height; ++r) {
        const uchar *line = grey.constScanLine(r);
        uchar *rowOut = out + r * rowBytes;
        for (int j = 0; j < fullBytes; ++j) {
            const uchar *px = line + 8 * j;
            uchar byte = 0;
            // The leftmost dot goes into the highest bit, so a byte with only its first dot dark
            // is 0x80.
            for (int bit = 0; bit < 8; ++bit)
                byte |= uchar(px[bit] < threshold) << (7 - bit);
            rowOut[j] = byte;
        }
        // Takes the dots left over when the width is no multiple of 8: at 20 dots, the last 4 fill
        // the upper half of the third byte. At 16 dots there is no such byte, and writing one
        // would spill into the next row.
        if (fullBytes < rowBytes) {
            uchar byte = 0;
            for (int x = 8 * fullBytes; x < width; ++x)
                byte |= uchar(line[x] < threshold) << (7 - (x - 8 * fullBytes));
            rowOut[fullBytes] = byte;
        }
    }
    // Rows below the picture and columns beyond its width stay white (zero).
    command[command.size() - 1] = '\x0A';
    return command;
}

QByteArray MRasterImage::toRasterCommand(int maxWidth)
{
    const QImage grey = printableGrey(image, maxWidth);
    threshold = 127;
    return packRaster(grey, threshold);
}
