/*
 * Prints made-up ticket images through TicketPrinterInterface and inspects the PDFs that reach a
 * private CUPS server. Each data row snapshots the job list, prints, waits for the printer
 * object's destruction and looks only at the jobs added since, so rows do not disturb one another.
 * The poppler command-line tools supply the page count and image size of each job. A separate test
 * checks that the printer object works in a thread other than the test's.
 */
#include "privatecupsserver.h"
#include "testharness.h"
#include "ticketprinter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

// Sorted as the platform lists them: no "POS", "pos" in lower case, then the ticket printer.
const QString officeQueue = QStringLiteral("A-Office");
const QString lowerCaseQueue = QStringLiteral("pos-lower");
const QString posQueue = QStringLiteral("B-POS");

QString tool(const QString &name)
{
    // Given a folder list, findExecutable ignores PATH, so only /usr/bin counts; an absent tool
    // gives an empty string.
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/bin")});
}

QByteArray runTool(const QString &name, const QStringList &arguments)
{
    QProcess process;
    process.start(tool(name), arguments);
    // A tool that fails to start, overruns 30 s or exits non-zero gives empty output, which
    // callers then see as no pages or no images.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

// The pixel sizes of the images a PDF holds, from `pdfimages -list`.
QList<QSize> imageSizes(const QString &pdf)
{
    QList<QSize> sizes;
    const QStringList lines =
        QString::fromLatin1(runTool(QStringLiteral("pdfimages"), {"-list", pdf})).split('\n');
    // Two header lines, then: page num type width height ...
    for (int i = 2; i < lines.size(); ++i) {
        // A line starting "1 0 image 2000 3000" yields QSize(2000, 3000); the empty piece after
        // the last newline has too few fields and is skipped.
        const QStringList fields = lines.at(i).simplified().split(' ');
        if (fields.size() > 4)
            sizes.append(QSize(fields.at(3).toInt(), fields.at(4).toInt()));
    }
    return sizes;
}

QImage ticket(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the white has to be painted.
    image.fill(Qt::white);
    // Something to print, so the image is not dropped as blank.
    for (int y = 0; y < height; y += 50)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(0, 0, 0));
    return image;
}

} // namespace

class TestTicketJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void jobsOnTheFirstPosQueue_data();
    void jobsOnTheFirstPosQueue();
    void printsInThePrinterThread();

private:
    std::unique_ptr<PrivateCupsServer> cups;
    QTemporaryDir work;
};

void TestTicketJobs::initTestCase()
{
    QVERIFY(work.isValid());
    cups = std::make_unique<PrivateCupsServer>();
    if (!cups->start())
        QFAIL(qPrintable(QStringLiteral("no private CUPS server: ") + cups->errorString()));
    qputenv("CUPS_SERVER", cups->socketPath().toLocal8Bit());
    for (const char *name : {"pdfinfo", "pdfimages"}) {
        // Checked up front, as runTool would turn a missing tool into empty output and make the
        // jobs look wrong.
        if (tool(QLatin1String(name)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 not found (poppler-utils)").arg(QLatin1String(name))));
    }
    // A roll 72 mm wide and tall enough that a long ticket stays on one page.
    const QString ppdPath = work.filePath(QStringLiteral("tall.ppd"));
    QFile ppd(ppdPath);
    QVERIFY(ppd.open(QIODevice::WriteOnly));
    // PPD lengths are in points: 204 / 72 x 25.4 is about 72 mm.
    QVERIFY(ppd.write(PrivateCupsServer::ticketPpd(204, 14000, 0).toLatin1()) > 0);
    ppd.close();
    QVERIFY2(cups->addQueue(officeQueue), qPrintable(cups->errorString()));
    QVERIFY2(cups->addQueue(lowerCaseQueue, ppdPath), qPrintable(cups->errorString()));
    QVERIFY2(cups->addQueue(posQueue, ppdPath), qPrintable(cups->errorString()));
    // B-POS sits in the middle, so simply taking the first or the last printer would fail the job
    // test.
    QCOMPARE(QPrinterInfo::availablePrinterNames(), QStringList({officeQueue, posQueue, lowerCaseQueue}));
}

void TestTicketJobs::cleanupTestCase()
{
    // Null when initTestCase stopped at its first check, since this still runs after a failed
    // set-up.
    if (cups)
        cups->stop();
}

void TestTicketJobs::jobsOnTheFirstPosQueue_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("printCount");
    QTest::newRow("three copies") << 3000 << 3;
    QTest::newRow("one long") << 5200 << 1;
    QTest::newRow("none") << 3000 << 0;
    QTest::newRow("negative") << 3000 << -1;
}

void TestTicketJobs::jobsOnTheFirstPosQueue()
{
    QFETCH(int, height);
    QFETCH(int, printCount);
    const QList<PrivateCupsServer::Job> before = cups->jobs();
    {
        // Destroying the printer waits for the queued job to finish.
        TicketPrinterInterface printer;
        printer.doPrintTicket(ticket(2000, height), printCount);
    }
    const QList<PrivateCupsServer::Job> arrived = cups->jobsAfter(before);
    // Copies are separate jobs: 3 gives three, while 0 and -1 both give none.
    QCOMPARE(arrived.size(), qMax(printCount, 0));
    for (const PrivateCupsServer::Job &job : arrived) {
        QCOMPARE(job.queue, posQueue);
        const QByteArray info = runTool(QStringLiteral("pdfinfo"), {job.documentPath});
        QVERIFY2(
            QRegularExpression(QStringLiteral("Pages:\\s+1\\n")).match(QString::fromLatin1(info)).hasMatch(),
            info.constData());
        // The ticket goes into the PDF at its own pixel size.
        QCOMPARE(imageSizes(job.documentPath), QList<QSize>{QSize(2000, height)});
    }
}

void TestTicketJobs::printsInThePrinterThread()
{
    TicketPrinterInterface printer;
    QVERIFY(printer.printer()->thread() != QThread::currentThread());
    QThread *printedIn = nullptr;
    // A blocking queued call to an object of the calling thread would deadlock; the check above
    // returns before that. Blocking also means printedIn is written before it is compared.
    QVERIFY(QMetaObject::invokeMethod(
        printer.printer(), [&] { printedIn = QThread::currentThread(); }, Qt::BlockingQueuedConnection));
    QCOMPARE(printedIn, printer.printer()->thread());
    QVERIFY(printedIn->isRunning());
}

MIVARO_TEST_MAIN_APP(QGuiApplication, TestTicketJobs)

#include "tst_ticketjobs.moc"
