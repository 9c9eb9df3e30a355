#include "dragrunmodel.h"
#include "privatecupsserver.h"
#include "testharness.h"
#include "ticketprinting.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

// Queue names sort (case-insensitively, as the platform lists them) in the order
// the tests mean: a printer without the letters, one with them in lower case,
// then the first and the second "POS" printer.
const QString officeQueue = QStringLiteral("Aoffice");
const QString lowerCaseQueue = QStringLiteral("Bpos-lower");
const QString firstPosQueue = QStringLiteral("CPOS-58");
const QString secondPosQueue = QStringLiteral("DPOS80");

// The ticket printer's paper: 18 pt margins around a printable area 576 device
// units wide at the resolution the routine prints with, and tall enough for a
// 2000 x 3000 ticket.
const int marginPoints = 18;
const int printableUnits = 576;

QImage blackTicket(int width, int height)
{
    QImage ticket(width, height, QImage::Format_RGB32);
    ticket.fill(Qt::black);
    return ticket;
}

QString tool(const QString &name)
{
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin")});
}

// Output of a poppler tool; empty when it fails.
QByteArray runTool(const QString &name, const QStringList &arguments)
{
    QProcess process;
    process.start(tool(name), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

// The bounding box of the dark pixels of a rendered page.
QRect darkArea(const QImage &page)
{
    QRect area;
    const QImage gray = page.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < gray.height(); ++y) {
        const uchar *line = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x) {
            if (line[x] < 128)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

} // namespace

class TestTicketPrinting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void choosesFirstPosName_data();
    void choosesFirstPosName();
    void ticketRect_data();
    void ticketRect();

    void printsOnFirstPosQueue_data();
    void printsOnFirstPosQueue();
    void ticketFillsPageWidthFromTopLeft();
    void printsFromRunModelThread();
    void noPosQueueNoJob();

private:
    std::unique_ptr<PrivateCupsServer> m_cups;
    QTemporaryDir m_work;
    int m_resolution = 0;
};

void TestTicketPrinting::initTestCase()
{
    QVERIFY(m_work.isValid());
    m_cups = std::make_unique<PrivateCupsServer>();
    if (!m_cups->start())
        QFAIL(qPrintable(QStringLiteral("no private CUPS server for the print tests: ") +
                         m_cups->errorString()));
    // Before the first print call of any thread, so that this process only ever
    // speaks to its own scheduler.
    qputenv("CUPS_SERVER", m_cups->socketPath().toLocal8Bit());

    for (const char *name : {"pdfinfo", "pdftoppm"}) {
        if (tool(QLatin1String(name)).isEmpty())
            QFAIL(qPrintable(
                QStringLiteral("%1 not found (Debian package poppler-utils)").arg(QLatin1String(name))));
    }

    // The resolution the routine prints with (screen resolution).
    m_resolution = QPrinter(QPrinter::ScreenResolution).resolution();
    QVERIFY(m_resolution > 0);
    const QString ppdPath = m_work.filePath(QStringLiteral("ticket.ppd"));
    QFile ppd(ppdPath);
    QVERIFY(ppd.open(QIODevice::WriteOnly));
    const int printableWidthPoints = qRound(printableUnits * 72.0 / m_resolution);
    QVERIFY(ppd.write(PrivateCupsServer::ticketPpd(printableWidthPoints, 1000, marginPoints).toLatin1()) > 0);
    ppd.close();

    QVERIFY2(m_cups->addQueue(officeQueue), qPrintable(m_cups->errorString()));
    QVERIFY2(m_cups->addQueue(lowerCaseQueue), qPrintable(m_cups->errorString()));
    QVERIFY2(m_cups->addQueue(firstPosQueue, ppdPath), qPrintable(m_cups->errorString()));
    QVERIFY2(m_cups->addQueue(secondPosQueue), qPrintable(m_cups->errorString()));

    // The platform sees exactly the private queues, in the order the tests rely on.
    QCOMPARE(QPrinterInfo::availablePrinterNames(),
             QStringList({officeQueue, lowerCaseQueue, firstPosQueue, secondPosQueue}));
    QCOMPARE(m_cups->jobs().size(), 0);
}

void TestTicketPrinting::cleanupTestCase()
{
    if (m_cups)
        m_cups->stop();
}

void TestTicketPrinting::choosesFirstPosName_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("second of two") << QStringList{"Office", "Star POS-80"} << "Star POS-80";
    QTest::newRow("first of two") << QStringList{"POS58", "XPOS80"} << "POS58";
    QTest::newRow("lower case never") << QStringList{"pos58", "Pos80", "Laser"} << QString();
    QTest::newRow("lower case before capitals") << QStringList{"tpos", "TPOS"} << "TPOS";
    QTest::newRow("letters apart") << QStringList{"P-O-S"} << QString();
    QTest::newRow("no printers") << QStringList() << QString();
}

void TestTicketPrinting::choosesFirstPosName()
{
    QFETCH(QStringList, names);
    QFETCH(QString, chosen);
    QCOMPARE(TicketPrinting::choosePrinter(names), chosen);
}

void TestTicketPrinting::ticketRect_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSizeF>("page");
    QTest::addColumn<QRectF>("rect");
    QTest::newRow("page width filled") << QSize(2000, 3000) << QSizeF(576, 950) << QRectF(0, 0, 576, 864);
    QTest::newRow("wide ticket") << QSize(2000, 500) << QSizeF(576, 950) << QRectF(0, 0, 576, 144);
    QTest::newRow("small image grows") << QSize(100, 50) << QSizeF(576, 950) << QRectF(0, 0, 576, 288);
    // Only a ticket more than 25 pages tall is narrower than the page.
    QTest::newRow("25 pages tall") << QSize(100, 5000) << QSizeF(576, 100) << QRectF(0, 0, 50, 2500);
    QTest::newRow("null image") << QSize() << QSizeF(576, 950) << QRectF(0, 0, 0, 0);
}

void TestTicketPrinting::ticketRect()
{
    QFETCH(QSize, image);
    QFETCH(QSizeF, page);
    QFETCH(QRectF, rect);
    QCOMPARE(TicketPrinting::ticketRect(image, page), rect);
}

void TestTicketPrinting::printsOnFirstPosQueue_data()
{
    QTest::addColumn<int>("printCount");
    QTest::newRow("one copy") << 1;
    QTest::newRow("three copies") << 3;
    QTest::newRow("no copies") << 0;
    QTest::newRow("negative count") << -2;
}

void TestTicketPrinting::printsOnFirstPosQueue()
{
    QFETCH(int, printCount);
    const QList<PrivateCupsServer::Job> before = m_cups->jobs();
    TicketPrinting::printTicket(blackTicket(200, 300), printCount);

    const QList<PrivateCupsServer::Job> arrived = m_cups->jobsAfter(before);
    QCOMPARE(arrived.size(), qMax(printCount, 0));
    for (const PrivateCupsServer::Job &job : arrived) {
        QCOMPARE(job.queue, firstPosQueue);
        // Every copy is a job of its own with one page.
        const QByteArray info = runTool(QStringLiteral("pdfinfo"), {job.documentPath});
        QVERIFY2(
            QRegularExpression(QStringLiteral("Pages:\\s+1\\n")).match(QString::fromLatin1(info)).hasMatch(),
            info.constData());
    }
}

void TestTicketPrinting::ticketFillsPageWidthFromTopLeft()
{
    const QList<PrivateCupsServer::Job> before = m_cups->jobs();
    TicketPrinting::printTicket(blackTicket(2000, 3000), 1);
    const QList<PrivateCupsServer::Job> arrived = m_cups->jobsAfter(before);
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(arrived.first().queue, firstPosQueue);

    // Render the printed page at four pixels per device unit: the renderer may
    // blacken one pixel more at an image's right and bottom edge.
    const int scale = 4;
    const QString pagePrefix = m_work.filePath(QStringLiteral("page"));
    QProcess render;
    render.start(tool(QStringLiteral("pdftoppm")),
                 {QStringLiteral("-r"), QString::number(m_resolution * scale), QStringLiteral("-gray"),
                  QStringLiteral("-singlefile"), arrived.first().documentPath, pagePrefix});
    QVERIFY(render.waitForFinished(30000));
    QCOMPARE(render.exitCode(), 0);
    QImage page;
    QVERIFY(page.load(pagePrefix + QStringLiteral(".pgm")));

    // The ticket fills the page width (576 units) at its aspect ratio (864 units
    // tall) and starts at the top left corner of the printable area, one margin
    // in from the paper's edges.
    const QRect ticket = darkArea(page);
    const int margin = qRound(marginPoints * m_resolution / 72.0);
    QCOMPARE(qRound(ticket.left() / double(scale)), margin);
    QCOMPARE(qRound(ticket.top() / double(scale)), margin);
    QCOMPARE(qRound(ticket.width() / double(scale)), printableUnits);
    QCOMPARE(qRound(ticket.height() / double(scale)), 864);
}

void TestTicketPrinting::printsFromRunModelThread()
{
    DragRunModel model(0);
    const QList<PrivateCupsServer::Job> before = m_cups->jobs();
    QVERIFY(QMetaObject::invokeMethod(&model, "doPrintTicket", Qt::BlockingQueuedConnection,
                                      Q_ARG(QImage, blackTicket(400, 600)), Q_ARG(int, 2)));
    const QList<PrivateCupsServer::Job> arrived = m_cups->jobsAfter(before);
    QCOMPARE(arrived.size(), 2);
    for (const PrivateCupsServer::Job &job : arrived)
        QCOMPARE(job.queue, firstPosQueue);
}

void TestTicketPrinting::noPosQueueNoJob()
{
    // Last: the jobs of the other tests are already checked, and removing a queue drops its jobs.
    QVERIFY2(m_cups->removeQueue(firstPosQueue), qPrintable(m_cups->errorString()));
    QVERIFY2(m_cups->removeQueue(secondPosQueue), qPrintable(m_cups->errorString()));
    QCOMPARE(QPrinterInfo::availablePrinterNames(), QStringList({officeQueue, lowerCaseQueue}));

    const QList<PrivateCupsServer::Job> before = m_cups->jobs();
    QElapsedTimer elapsed;
    elapsed.start();
    TicketPrinting::printTicket(blackTicket(200, 300), 3);
    // Guards against waiting for a printer that is not there, not a speed target.
    QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(m_cups->jobsAfter(before).size(), 0);
}

MIVARO_TEST_MAIN_APP(QGuiApplication, TestTicketPrinting)

#include "tst_ticketprinting.moc"
