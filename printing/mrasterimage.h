#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// A picture as the ESC/POS raster bit-image command GS v 0, in which receipts
// and the test logo are printed.
class MRasterImage
{
public:
    explicit MRasterImage(const QImage &image);
    // "qrc:///name" is the program resource ":/name", anything else a file. An
    // image that cannot be loaded is empty (and says so in the log).
    explicit MRasterImage(const QString &path);

    // GS v 0 with the picture at most maxWidth dots wide: wider pictures are
    // scaled down and dithered, narrower ones printed at their own width.
    QByteArray toRasterCommand(int maxWidth);

    // The greyscale picture that is packed into bits: `image` in 8-bit grey,
    // scaled and dithered when it is wider than maxWidth.
    static QImage printableGrey(const QImage &image, int maxWidth);
    // The most rows one GS v 0 command holds, a multiple of 24.
    static constexpr int maxRows = 65520;

    // GS v 0 of a greyscale picture as it stands, black below `threshold`.
    static QByteArray packRaster(const QImage &grey, int threshold);

    // Grey level below which a dot prints black; set to 127 by the conversion.
    int threshold = 0;
    QImage image;
};
