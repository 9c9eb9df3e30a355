// Benchmarks of receipt printing: a 2000 x 3000 ticket picture turned into a
// 576-dot GS v 0 command, against a plain loop over the picture's bits, and the
// whole slip printed to printer-sim on loopback, against a raw socket write of the
// same bytes to the same simulator.
#include "benchstats.h"
#include "benchsupport.h"
#include "morderprinter.h"
#include "mprintdevicemanager.h"
#include "mrasterimage.h"
#include "printersimprocess.h"
#include "testharness.h"
#include "waituntil.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int printWidth = 576;

// What the ticket screen grabs: 2000 dots wide, text-like black strokes on white and a grey band.
QImage ticketPicture()
{
    QImage picture(2000, 3000, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // Strokes are 37 dots wide and start every 111 dots, in bands of 53 rows. Column 120
            // gives 120 / 37 = 3, so it is dark in row 0 and light in row 60.
            int grey = ((x / 37) % 3 == 0 && (y / 53) % 2 == 0) ? 20 : 250;
            // Rows 1201 to 1399 ramp from 110 to 149 every 40 dots, across the threshold of 127
            // used below, so this band gives the dithering real work.
            if (y > 1200 && y < 1400)
                grey = 110 + (x % 40);
            line[x] = qRgb(grey, grey, grey);
        }
    }
    return picture;
}

// The plain version: one pass over the picture's bits straight into the raster,
// the nearest source dot of each printed dot thresholded, no dithering.
QByteArray plainRaster(const QImage &picture, int width)
{
    const int height = picture.height() * width / picture.width();
    const int rowBytes = (width + 7) / 8;
    // Rows are rounded up to a multiple of 24: 864 (3000 * 576 / 2000) stays as it is, 865 would
    // become 888. Added rows stay zero, which means no dots.
    const int rows = (height + 23) / 24 * 24;
    QByteArray command(8 + rowBytes * rows + 1, '\0');
    uchar *out = reinterpret_cast<uchar *>(command.data());
    // Mode 0, then the width in bytes and the height in rows, low byte first: 72 gives 48 00 and
    // 864 gives 60 03 in hex.
    const uchar header[8] = {
        0x1D, 0x76, 0x30, 0x00, uchar(rowBytes), uchar(rowBytes >> 8), uchar(rows), uchar(rows >> 8)};
    std::memcpy(out, header, 8);
    for (int r = 0; r < height; ++r) {
        // The lines are read as QRgb, so the picture must have 32-bit pixels. Printed row 863
        // reads source row 863 * 3000 / 864 = 2996, still inside the picture.
        const auto *line =
            reinterpret_cast<const QRgb *>(picture.constScanLine(r * picture.height() / height));
        for (int x = 0; x < width; ++x) {
            // The leftmost dot is the top bit of its byte: x = 10 sets 0x80 >> 2 = 0x20 in byte 1
            // of the row.
            if (qGray(line[x * picture.width() / width]) < 127)
                out[8 + r * rowBytes + x / 8] |= uchar(0x80 >> (x % 8));
        }
    }
    command[command.size() - 1] = '\x0A';
    return command;
}

// The plain packing of a greyscale picture, dot by dot.
QByteArray plainPack(const QImage &grey)
{
    // Header and last byte are allotted but left zero, since only the packing is compared. The
    // picture must hold one byte per dot.
    const int rowBytes = (grey.width() + 7) / 8;
    const int rows = (grey.height() + 23) / 24 * 24;
    QByteArray command(8 + rowBytes * rows + 1, '\0');
    uchar *data = reinterpret_cast<uchar *>(command.data()) + 8;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            if (line[x] < 127)
                data[y * rowBytes + x / 8] |= uchar(0x80 >> (x % 8));
        }
    }
    return command;
}

template <typename F>
qint64 timed(F &&work)
{
    const qint64 start = Bench::nowNs();
    work();
    return Bench::nowNs() - start;
}

// A volatile write has to happen, so the results of the timed work stay in use.
volatile int sink = 0;

// Each round times the whole conversion and the plain loop, then repeats the work as separate
// steps, each fed by the one before, to show where the time goes.
void conversion(bool quick)
{
    const QImage picture = ticketPicture();
    const int samples = quick ? 5 : 30;
    BenchSamples whole, plain, grey, scaleDither, pack, packPlain;
    for (int k = 0; k < samples + 2; ++k) {
        // The first two rounds do all the work but are not recorded, so first-use costs stay out
        // of the figures.
        const bool warm = k < 2;
        QByteArray a, b;
        const qint64 tWhole = timed([&] { a = MRasterImage(picture).toRasterCommand(printWidth); });
        const qint64 tPlain = timed([&] { b = plainRaster(picture, printWidth); });
        QImage g;
        const qint64 tGrey = timed([&] { g = picture.convertToFormat(QImage::Format_Grayscale8); });
        QImage scaled;
        // The dithering happens on the way to Format_Mono. Going back to 8 bits leaves one byte
        // per dot, black or white, which both packers below can threshold at 127.
        const qint64 tScale = timed([&] {
            scaled = g.scaledToWidth(printWidth, Qt::FastTransformation)
                         .convertToFormat(QImage::Format_Mono, Qt::MonoOnly)
                         .convertToFormat(QImage::Format_Grayscale8);
        });
        const qint64 tPack = timed([&] { a = MRasterImage::packRaster(scaled, 127); });
        const qint64 tPackPlain = timed([&] { b = plainPack(scaled); });
        sink = sink + a.size() + b.size();
        if (warm)
            continue;
        whole.add(tWhole);
        plain.add(tPlain);
        grey.add(tGrey);
        scaleDither.add(tScale);
        pack.add(tPack);
        packPlain.add(tPackPlain);
    }
    printBenchRow("5 raster 2000x3000 -> 576 dots", whole, plain, 2.0, 0);
    printBenchRow("  baseline: plain loop, nearest dot", plain, plain, 0, 0);
    printBenchRow("  part: grey conversion (Qt)", grey, plain, 0, 0);
    printBenchRow("  part: scale + dither + grey (Qt)", scaleDither, plain, 0, 0);
    printBenchRow("  part: packing 576x864 into bits", pack, packPlain, 2.0, 0);
    printBenchRow("  baseline: plain packing loop", packPlain, packPlain, 0, 0);
}

class RawPrinterSocket
{
public:
    explicit RawPrinterSocket(const QHostAddress &address)
    {
        // For an address that is not loopback m_fd stays -1, so isOpen() is false and no
        // connection is tried.
        if (!address.isLoopback())
            return;
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(8266);
        to.sin_addr.s_addr = htonl(address.toIPv4Address());
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawPrinterSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    bool send(const QByteArray &bytes)
    {
        qint64 sent = 0;
        while (sent < bytes.size()) {
            // send() may take only part of the buffer, so the loop goes on from the first unsent
            // byte. Success means the kernel took the bytes, not that they were printed.
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), 0);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

private:
    int m_fd = -1;
};

bool slipToSimulator(bool quick)
{
    const QHostAddress simAddress = MivaroTest::loopbackAddress(1);
    MivaroTest::PrinterSimProcess sim;
    if (!sim.start(QStringLiteral(PRINTER_SIM), simAddress)) {
        std::fprintf(stderr, "printer-sim did not start\n");
        return false;
    }
    QDir().mkpath(MivaroTest::dataFolder());
    {
        // The inner scope destroys the QSettings, which writes the file out before the device
        // manager below is built.
        QSettings ini(MivaroTest::dataFolder() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Print/PrintType"), 2);
        ini.setValue(QStringLiteral("Wifi/IpAddress"), simAddress.toString());
        ini.setValue(QStringLiteral("Wifi/Por"), 8266);
    }
    const QImage picture = ticketPicture();
    QByteArray slipBytes;
    {
        // Printing into a buffer captures one slip made with the same arguments as the timed call,
        // for the raw socket to replay.
        QBuffer buffer(&slipBytes);
        buffer.open(QIODevice::WriteOnly);
        MOrderPrinter printer;
        printer.setDevice(&buffer);
        printer.printSlip(picture, 1, printWidth);
    }
    MPrintDeviceManager manager;
    RawPrinterSocket raw(simAddress);
    // The raw socket is settled once its constructor returns, while the manager's device may still
    // be connecting and has to be waited for.
    if (!raw.isOpen() ||
        !MivaroTest::waitUntil([&] { return manager.currentDevice()->isConnected(); }, 5000)) {
        std::fprintf(stderr, "no connection to printer-sim\n");
        return false;
    }
    const int samples = quick ? 5 : 30;
    BenchSamples product, baseline;
    int slips = 0;
    // The count is compared with a running total over both senders, so this must be called exactly
    // once per slip sent. Round k = 0 waits for totals 1 and 2.
    const auto waitSlip = [&] {
        ++slips;
        return MivaroTest::waitUntil([&] { return sim.count(QStringLiteral("^\\d+ feed 5$")) >= slips; },
                                     20000);
    };
    for (int k = 0; k < samples + 2; ++k) {
        // Each sample waits for the one before it, so the rebuild every 5 s only
        // ever finds an idle connection.
        qint64 tProduct = Bench::nowNs();
        manager.printSlip(picture, 1, printWidth);
        if (!waitSlip())
            return false;
        tProduct = Bench::nowNs() - tProduct;
        qint64 tRaw = Bench::nowNs();
        // The raw path waits for the same simulator line as the product, so both figures include
        // transfer, parsing and the wait itself.
        if (!raw.send(slipBytes) || !waitSlip())
            return false;
        tRaw = Bench::nowNs() - tRaw;
        if (k >= 2) {
            product.add(tProduct);
            baseline.add(tRaw);
        }
    }
    printBenchRow("5 slip 576 dots to printer-sim", product, baseline, 2.0, 0);
    printBenchRow("  baseline: raw socket, same bytes", baseline, baseline, 0, 0);
    printBenchNote("  slip bytes", QString::number(slipBytes.size()));
    // The simulator's exit code decides the result, and through main() the exit code of the
    // benchmark.
    const bool clean = sim.quit() == 0;
    printBenchNote("  printer-sim parse", clean ? QStringLiteral("clean") : QStringLiteral("ERRORS"));
    return clean;
}

} // namespace

int main(int argc, char **argv)
{
    // HOME is changed before the application object exists, so paths derived from it lead into the
    // temporary directory.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QGuiApplication app(argc, argv);
    // The printer's state lines and the missing adapter's warnings are not figures.
    QLoggingCategory::setFilterRules(QStringLiteral("mivaro.printing*=false\nqt.bluetooth*=false"));
    // This drops Qt's messages of every category. The failures above still show, as they go to
    // stderr through fprintf.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    conversion(quick);
    return slipToSimulator(quick) ? 0 : 1;
}
