// The whole ticket path between processes: the timing program's server link in this
// test, the race-control server program and the ticket printing program each run
// apart on loopback, the tickets landing on a private CUPS server's "B-POS" queue.
#include "hostdataexchangerinterface.h"
#include "privatecupsserver.h"
#include "racecontrolfixture.h"
#include "serverlinkfixture.h"

#include <QJsonArray>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString posQueue = QStringLiteral("B-POS");

QJsonObject lane(const char *code, const char *racer)
{
    return QJsonObject{{"resultCode", QLatin1String(code)},
                       {"racerData", QJsonObject{{"name", QString::fromUtf8(racer)}}},
                       {"dialInQueryTime", "7.000"},
                       {"rt", "0.500"},
                       {"_60ft", "1.900"},
                       {"et", "7.100"},
                       {"dialInDelta", "0.100"},
                       {"etRt", "7.600"},
                       {"spd", "150.00"}};
}

// A run as the timing program's ticket page hands it to the server link.
QJsonObject runDocument()
{
    return QJsonObject{{"runName", "Заезд 3"},
                       {"raceName", "Кубок"},
                       {"winner", 1},
                       {"left", lane("12", "Иванов")},
                       {"right", lane("7", "Петров")}};
}

int printTicketFrames(const QStringList &messages)
{
    int count = 0;
    for (const QString &message : messages) {
        if (QJsonDocument::fromJson(message.toUtf8()).object().value("action").toString() ==
            QLatin1String("printTicket"))
            ++count;
    }
    return count;
}

// The image widths of a PDF, from `pdfimages -list`.
QList<int> imageWidths(const QString &pdf)
{
    QProcess list;
    list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    if (!list.waitForFinished(30000))
        return {};
    QList<int> widths;
    const QStringList lines = QString::fromLatin1(list.readAllStandardOutput()).split('\n');
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).simplified().split(' ');
        if (fields.size() > 4)
            widths.append(fields.at(3).toInt());
    }
    return widths;
}

} // namespace

class TestTicketEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void remoteTicketPrintedOnce();

private:
    void startPrinterProgram();

    std::unique_ptr<PrivateCupsServer> cups;
    std::unique_ptr<RaceControlTest::Server> server;
    QTemporaryDir printerHome;
    QTemporaryDir work;
    QProcess printerProgram;
};

void TestTicketEndToEnd::initTestCase()
{
    QVERIFY(printerHome.isValid() && work.isValid());
    cups = std::make_unique<PrivateCupsServer>();
    QVERIFY2(cups->start(), qPrintable(cups->errorString()));
    const QString ppd = work.filePath(QStringLiteral("tall.ppd"));
    QFile file(ppd);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(PrivateCupsServer::ticketPpd(204, 14000, 0).toLatin1()) > 0);
    file.close();
    QVERIFY2(cups->addQueue(QStringLiteral("A-Office")), qPrintable(cups->errorString()));
    QVERIFY2(cups->addQueue(posQueue, ppd), qPrintable(cups->errorString()));

    server = std::make_unique<RaceControlTest::Server>(2);
    QVERIFY(server->start());
}

void TestTicketEndToEnd::cleanupTestCase()
{
    if (printerProgram.state() != QProcess::NotRunning) {
        printerProgram.terminate();
        if (!printerProgram.waitForFinished(10000)) {
            printerProgram.kill();
            printerProgram.waitForFinished();
        }
    }
    server.reset();
    if (cups)
        cups->stop();
}

// The program as a track installs it: a home of its own, the server's address and
// an old clear-text key in its settings.ini, no secret service (the key then serves
// this run only), the private CUPS server as the system's printers.
void TestTicketEndToEnd::startPrinterProgram()
{
    const QString folder = printerHome.filePath(QStringLiteral("Documents/MivaroTicketPrinter"));
    QVERIFY(QDir().mkpath(folder));
    {
        QSettings settings(folder + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("ProcessingSettings/processingServerAddress"), server->httpBase());
        settings.setValue(QStringLiteral("ProcessingSettings/processingServerApiKey"), RaceControlTest::keyA);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), printerHome.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), printerHome.path());
    environment.insert(QStringLiteral("MIVARO_LOOPBACK_ONLY"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("CUPS_SERVER"), cups->socketPath());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString());
    for (const char *xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.remove(QLatin1String(xdg));
    printerProgram.setProcessEnvironment(environment);
    // Its log lines show beside the test's own.
    printerProgram.setProcessChannelMode(QProcess::ForwardedChannels);
    printerProgram.start(QStringLiteral(TICKET_PRINTER_PROGRAM), QStringList());
    QVERIFY(printerProgram.waitForStarted(10000));
}

void TestTicketEndToEnd::remoteTicketPrintedOnce()
{
    startPrinterProgram();

    // The timing program's link, in its own data folder, on the same key.
    ServerLink::freshDataFolder();
    ServerLink::writeServerAddress(server->httpBase());
    HostDataExchangerInterface link;
    QStringList timingHeard;
    connect(link.worker(), &HostDataExchanger::wsSocketMsgReceived, this,
            [&timingHeard](const QString &message) { timingHeard.append(message); });
    QSignalSpy online(&link, &HostDataExchangerInterface::onlineTicketPrinter);
    link.setServerAddress(server->httpBase());
    link.setApiKey(RaceControlTest::keyA);

    // The printing program's hello, relayed: the timing side says it is online.
    QTRY_VERIFY_WITH_TIMEOUT(!online.isEmpty(), 20000);
    const QJsonObject presence = online.first().first().toJsonObject();
    QCOMPARE(presence.value("isOnline").toBool(), true);
    QCOMPARE(presence.value("appKind").toString(), QStringLiteral("tarselTicketPrinter"));
    QVERIFY(!presence.contains("apiKey"));

    // A second ticket printer on the key hears every print request the server relays.
    RaceControlTest::WsClient observer;
    QVERIFY(observer.open(server->wsUrl()));
    const QJsonObject observerHello = RaceControlTest::printerHello(RaceControlTest::keyA);
    observer.send(observerHello);
    // Greeted once the server relays its hello.
    const auto observerGreeted = [&online, &observerHello] {
        for (const QList<QVariant> &signal : online) {
            if (signal.first().toJsonObject().value("linkId") == observerHello.value("linkId"))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(observerGreeted(), 10000);

    const QList<PrivateCupsServer::Job> before = cups->jobs();
    link.printRemoteTicket(runDocument(), 2);
    const auto acknowledged = [&timingHeard] {
        for (const QString &message : timingHeard) {
            if (QJsonDocument::fromJson(message.toUtf8()).object().value("action").toString() ==
                QLatin1String("ticketPrinted"))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(acknowledged(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(printTicketFrames(observer.messages) >= 1, 10000);
    const int sentByAcknowledgement = printTicketFrames(observer.messages);

    // Re-sends come every 3 s until acknowledged: over two of those periods at most
    // one already under way arrives, and each request the program got prints twice.
    QTest::qWait(7000);
    const int sent = printTicketFrames(observer.messages);
    QVERIFY2(
        sent - sentByAcknowledgement <= 1,
        qPrintable(
            QStringLiteral("%1 requests, %2 by the acknowledgement").arg(sent).arg(sentByAcknowledgement)));
    QTRY_COMPARE_WITH_TIMEOUT(cups->jobsAfter(before).size(), 2 * sent, 20000);
    for (const PrivateCupsServer::Job &job : cups->jobsAfter(before)) {
        QCOMPARE(job.queue, posQueue);
        QCOMPARE(imageWidths(job.documentPath), QList<int>{2000});
    }
    // What the server relayed: the run and its count as given, the key left out.
    const QJsonObject request = QJsonDocument::fromJson(observer.messages.first().toUtf8()).object();
    QCOMPARE(request.value("action").toString(), QStringLiteral("printTicket"));
    QCOMPARE(request.value("printCount").toInt(), 2);
    QCOMPARE(request.value("data").toObject(), runDocument());
    QVERIFY(!request.contains("apiKey"));

    // The program gone, its hellos stop: the timing side says offline once they are overdue.
    QVERIFY(printerProgram.state() == QProcess::Running);
    printerProgram.kill();
    QVERIFY(printerProgram.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!online.last().first().toJsonObject().value("isOnline").toBool(), 40000);
}

MIVARO_TEST_MAIN(TestTicketEndToEnd)

#include "tst_ticketendtoend.moc"
