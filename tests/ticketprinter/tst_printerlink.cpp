/*
 * Runs the ticket printer's link against a scripted race-control server over real loopback
 * sockets. The link's worker has a thread of its own, while the server lives in the test's thread
 * and answers only when that thread's event loop runs, so the tests wait with spies and QTRY
 * macros. Setting the API key is what opens the WebSocket; from then on the tests push frames,
 * watch the link's signals and compare what the server recorded. A fresh server and link are made
 * for each test, and the link goes first at the end.
 */
#include "datafolder.h"
#include "hostdataexchanger.h"
#include "hostdataexchangerinterface.h"
#include "printerframes.h"
#include "testharness.h"
#include "testracecontrolserver.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <memory>

namespace {

// Compared whole with the reported error, so it must match the link's own text to the letter.
const QString socketError = QStringLiteral("Ошибка соединения с управляющим webSocket");

QJsonObject lane(int resultCode)
{
    return QJsonObject{{"resultCode", resultCode}, {"et", "6.512"}};
}

// Both lanes are objects, which is what a request needs to be handed on; the rejected cases are
// made by spoiling a copy of this run.
QJsonObject run()
{
    return QJsonObject{{"runName", "Заезд 7"}, {"left", lane(3)}, {"right", lane(4)}, {"winner", "left"}};
}

// The action is inserted last and so replaces one already in the fields.
QString printFrame(const QJsonObject &fields)
{
    QJsonObject frame = fields;
    frame.insert("action", "printTicket");
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

} // namespace

class TestPrinterLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void noKeyNoConnection();
    void helloAtConnectionAndEveryFiveSeconds();
    void printRequestAcknowledgedAndHandedOn();
    void otherFramesIgnored();
    void reconnectsAfterDropReportingOnce();
    void webSocketAddressFollowsServerAddress_data();
    void webSocketAddressFollowsServerAddress();
    void printCountHandedOn_data();
    void printCountHandedOn();
    void requestWithoutLanesNotHandedOn_data();
    void hostRequestByNameKeepsCookiesPrivately();
    void requestWithoutLanesNotHandedOn();

private:
    // The facade with its worker pointed at the test server and given `key`;
    // waits for the first hello.
    void connectWithKey(const QString &key);
    // Returns once the worker has handled what was queued to it before the call.
    void sync();

    // Declared before the link, so that the link is destroyed first even if cleanup() did not run.
    std::unique_ptr<TestRaceControlServer> server;
    std::unique_ptr<HostDataExchangerInterface> link;
};

// Empties the program's folder first, so that no cookies saved by an earlier test reach this one.
void TestPrinterLink::init()
{
    const QString folder = DataFolder::path(QLatin1String(DataFolder::ticketPrinterProgram));
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    server = std::make_unique<TestRaceControlServer>();
    // The WebSocket port keeps its default, 3709, which the link has to find by itself: it is only
    // told the HTTP address.
    QVERIFY(server->listen(MivaroTest::loopbackAddress(1), 8000));
    link = std::make_unique<HostDataExchangerInterface>();
    link->setServerAddress(server->httpAddress());
    sync();
}

// The link's thread must end while the server still exists. Resetting a link that a test has
// already reset does nothing.
void TestPrinterLink::cleanup()
{
    link.reset();
    server.reset();
}

void TestPrinterLink::sync()
{
    // An empty call queued to the worker's thread runs after the events posted there earlier, and
    // the blocking connection holds this thread until then. Called on the worker's own thread it
    // would deadlock.
    QVERIFY(QMetaObject::invokeMethod(
        link->worker(), [] {}, Qt::BlockingQueuedConnection));
}

// Expects exactly one recorded frame, so it must be the first thing in a test that makes the
// server receive any.
void TestPrinterLink::connectWithKey(const QString &key)
{
    link->setApiKey(key);
    QTRY_COMPARE_WITH_TIMEOUT(server->frames.size(), 1, 5000);
}

void TestPrinterLink::noKeyNoConnection()
{
    QSignalSpy connected(server.get(), &TestRaceControlServer::webSocketConnected);
    // Longer than a hello period: the hello timer runs, but nothing opens the socket.
    QVERIFY(!connected.wait(6000));
    QCOMPARE(server->webSocketConnections, 0);
    QCOMPARE(server->requests.size(), 0);
}

void TestPrinterLink::helloAtConnectionAndEveryFiveSeconds()
{
    // Taken before the key is set, so the bound on the first tick below also covers the time to
    // connect.
    const qint64 keyAt = server->clockMs();
    connectWithKey(QStringLiteral("key-1"));
    const QJsonObject hello{
        {"linkId", link->getLinkId()}, {"apiKey", "key-1"}, {"appKind", "tarselTicketPrinter"}};
    QCOMPARE(server->webSocketUrls.first().toString(),
             QStringLiteral("ws://%1:3709/").arg(MivaroTest::loopbackAddress(1).toString()));
    // Comparing objects ignores the order of keys; the text check after it pins the order as well.
    QCOMPARE(server->frames.first().json(), hello);
    // Literal bytes of the frame's keys as the server reads them.
    QVERIFY(server->frames.first().text.startsWith(QStringLiteral("{\"apiKey\":\"key-1\",\"appKind\":"
                                                                  "\"tarselTicketPrinter\",\"linkId\":\"")));

    // One hello at connection, one up to 5 s later and one 5 s after that: 10 s at worst, with 2 s
    // to spare.
    QTRY_COMPARE_WITH_TIMEOUT(server->frames.size(), 3, 12000);
    for (const TestRaceControlServer::Frame &frame : qAsConst(server->frames)) {
        QCOMPARE(frame.json(), hello);
        QCOMPARE(frame.connection, 0);
    }
    // The timer runs from the thread's start: the first tick within 5 s of the
    // key, then 5 s apart (less the 5 % a coarse timer may fire early).
    QVERIFY2(server->frames.at(1).atMs - keyAt <= 5300,
             qPrintable(QString::number(server->frames.at(1).atMs)));
    const qint64 period = server->frames.at(2).atMs - server->frames.at(1).atMs;
    // 4750 is 5000 less 5 %; the upper bound leaves half a second for a busy machine.
    QVERIFY2(period >= 4750 && period <= 5500, qPrintable(QString::number(period)));
}

void TestPrinterLink::printRequestAcknowledgedAndHandedOn()
{
    connectWithKey(QStringLiteral("key-1"));
    QSignalSpy printTicket(link.get(), &HostDataExchangerInterface::printTicket);
    // The foreign linkId and apiKey are bait: the acknowledgement must carry the link's own key,
    // and neither may show up in what is handed on.
    server->push(printFrame({{"data", run()}, {"printCount", 2}, {"linkId", "other"}, {"apiKey", "x"}}));
    QVERIFY(printTicket.wait(5000));
    QTRY_COMPARE_WITH_TIMEOUT(server->framesWithAction("ticketPrinted").size(), 1, 5000);
    const TestRaceControlServer::Frame ack = server->framesWithAction("ticketPrinted").first();
    // Compared as text, which also shows that an acknowledgement has no linkId, unlike a hello.
    QCOMPARE(ack.text, QStringLiteral("{\"action\":\"ticketPrinted\",\"apiKey\":\"key-1\","
                                      "\"appKind\":\"tarselTicketPrinter\"}"));
    QCOMPARE(printTicket.size(), 1);
    // The run arrives under "data" but is handed on as "runData", with nothing besides the count.
    QCOMPARE(printTicket.first().first().toJsonObject(),
             (QJsonObject{{"runData", run()}, {"printCount", 2}}));

    // A re-send is acknowledged and handed on again.
    server->push(printFrame({{"data", run()}, {"printCount", 2}}));
    QTRY_COMPARE_WITH_TIMEOUT(printTicket.size(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(server->framesWithAction("ticketPrinted").size(), 2, 5000);
}

void TestPrinterLink::otherFramesIgnored()
{
    connectWithKey(QStringLiteral("key-1"));
    QSignalSpy printTicket(link.get(), &HostDataExchangerInterface::printTicket);
    QSignalSpy messages(link->worker(), &HostDataExchanger::wsSocketMsgReceived);
    // A hello from another program, another printer's acknowledgement, an unrelated action, valid
    // JSON that is no object, a cut-off print request and plain text.
    const QStringList others{
        QStringLiteral("{\"linkId\":\"a\",\"apiKey\":\"k\",\"appKind\":\"tarselApp\",\"raceUuid\":[]}"),
        QStringLiteral("{\"action\":\"ticketPrinted\",\"appKind\":\"tarselTicketPrinter\"}"),
        QStringLiteral("{\"action\":\"current_run_updated\",\"data\":{}}"),
        QStringLiteral("[\"printTicket\"]"),
        QStringLiteral("{\"action\":\"printTicket\""),
        QStringLiteral("not json"),
    };
    for (const QString &frame : others)
        server->push(frame);
    // Waits until the worker has announced these frames as received; otherwise an absent
    // printTicket could just mean that they were still on their way.
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), others.size(), 5000);
    // Delivers signals the worker may have queued to this thread, so that a wrong printTicket
    // would be counted.
    QCoreApplication::processEvents();
    QCOMPARE(printTicket.size(), 0);
    // Only the hello came back.
    QCOMPARE(server->frames.size(), 1);
}

void TestPrinterLink::reconnectsAfterDropReportingOnce()
{
    // Watches from before the connection, so that no report can slip past the count.
    QSignalSpy errors(link.get(), &HostDataExchangerInterface::hostError);
    connectWithKey(QStringLiteral("key-1"));
    for (int drop = 1; drop <= 2; ++drop) {
        const qint64 droppedAt = server->clockMs();
        server->dropConnections();
        // Connections are counted from 1 but indexed from 0: after the first drop the count is 2
        // and the new hello comes from connection 1.
        QTRY_COMPARE_WITH_TIMEOUT(server->webSocketConnections, drop + 1, 8000);
        QTRY_VERIFY_WITH_TIMEOUT(server->frames.last().connection == drop, 5000);
        const qint64 pause = server->frames.last().atMs - droppedAt;
        // A lower bound on the pause before reconnecting, measured from the drop to the new hello;
        // the timeouts above bound it from the other side.
        QVERIFY2(pause >= 2850, qPrintable(QString::number(pause)));
    }
    // Two errors, one report: the first of this link.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().toString(), socketError);
    QVERIFY(link->isHostErrorSeen());
}

void TestPrinterLink::webSocketAddressFollowsServerAddress_data()
{
    // The rows share one host because the test server listens only there. They therefore expect
    // the same URL: the scheme turns into ws, the port into 3709, and path and user name
    // disappear.
    const QString host = MivaroTest::loopbackAddress(1).toString();
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("webSocket");
    QTest::newRow("http with port") << QStringLiteral("http://%1:8000").arg(host)
                                    << QStringLiteral("ws://%1:3709/").arg(host);
    QTest::newRow("no port, a path") << QStringLiteral("http://%1/racecontrol/").arg(host)
                                     << QStringLiteral("ws://%1:3709/").arg(host);
    QTest::newRow("capitals, user") << QStringLiteral("HTTP://user:secret@%1:8080").arg(host)
                                    << QStringLiteral("ws://%1:3709/").arg(host);
    // Without "//" the address in use stays.
    QTest::newRow("no slashes") << QStringLiteral("%1:8000").arg(host)
                                << QStringLiteral("ws://%1:3709/").arg(host);
}

void TestPrinterLink::webSocketAddressFollowsServerAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, webSocket);
    // The address has to be in place before the key, because the key starts the connection.
    link->setServerAddress(address);
    connectWithKey(QStringLiteral("key-1"));
    QCOMPARE(server->webSocketUrls.last().toString(), webSocket);
}

void TestPrinterLink::printCountHandedOn_data()
{
    // The rule behind the rows: a value that is no number counts as 1, a fraction is cut (2.7
    // gives 2), and the result is held between 0 and 10. Only values outside that range are
    // "clamped" and warned about, so 10 itself passes silently while 100000 becomes 10 and -4
    // becomes 0.
    QTest::addColumn<QJsonValue>("count");
    QTest::addColumn<int>("handedOn");
    QTest::addColumn<bool>("clamped");
    QTest::newRow("three") << QJsonValue(3) << 3 << false;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 1 << false;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 1 << false;
    QTest::newRow("text") << QJsonValue("3") << 1 << false;
    QTest::newRow("zero") << QJsonValue(0) << 0 << false;
    QTest::newRow("ten") << QJsonValue(10) << 10 << false;
    QTest::newRow("fraction") << QJsonValue(2.7) << 2 << false;
    QTest::newRow("hundred thousand") << QJsonValue(100000) << 10 << true;
    QTest::newRow("beyond int") << QJsonValue(1e10) << 10 << true;
    QTest::newRow("negative") << QJsonValue(-4) << 0 << true;
}

void TestPrinterLink::printCountHandedOn()
{
    QFETCH(QJsonValue, count);
    QFETCH(int, handedOn);
    QFETCH(bool, clamped);
    connectWithKey(QStringLiteral("key-1"));
    QSignalSpy printTicket(link.get(), &HostDataExchangerInterface::printTicket);
    QJsonObject fields{{"data", run()}};
    // Undefined stands for a request without the field, as opposed to the row that sends null.
    if (!count.isUndefined())
        fields.insert("printCount", count);
    // Has to be announced before the push. An announced message that never comes fails the test
    // too, so the clamped rows also prove the warning.
    if (clamped)
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^print request for .* copies; printing %1$").arg(handedOn)));
    server->push(printFrame(fields));
    QVERIFY(printTicket.wait(5000));
    const QJsonValue sent = printTicket.first().first().toJsonObject().value("printCount");
    // The count goes on as a number even where the request held text, null or nothing.
    QVERIFY(sent.isDouble());
    QCOMPARE(sent.toInt(), handedOn);
    // The rule called directly must agree with what came through the link.
    QCOMPARE(PrinterFrames::printCount(count), handedOn);
}

void TestPrinterLink::requestWithoutLanesNotHandedOn_data()
{
    // Each row lacks one thing: the data, data that is an object, the right lane, or a left lane
    // that is an object.
    QTest::addColumn<QJsonObject>("fields");
    QJsonObject noRight = run();
    noRight.remove("right");
    QJsonObject textLane = run();
    textLane.insert("left", "lane");
    QTest::newRow("no data") << QJsonObject{{"printCount", 1}};
    QTest::newRow("data a text") << QJsonObject{{"data", "run"}};
    QTest::newRow("no right lane") << QJsonObject{{"data", noRight}};
    QTest::newRow("left lane a text") << QJsonObject{{"data", textLane}};
}

void TestPrinterLink::requestWithoutLanesNotHandedOn()
{
    QFETCH(QJsonObject, fields);
    connectWithKey(QStringLiteral("key-1"));
    QSignalSpy printTicket(link.get(), &HostDataExchangerInterface::printTicket);
    QTest::ignoreMessage(QtWarningMsg, "print request without both lanes of a run; not printed");
    server->push(printFrame(fields));
    // Frames are handled in order: once the good one is handed on, the bad one was passed over.
    server->push(printFrame({{"data", run()}}));
    QVERIFY(printTicket.wait(5000));
    // Two acknowledgements but one hand-over: the spoiled request is acknowledged as well, though
    // it is not printed.
    QTRY_COMPARE_WITH_TIMEOUT(server->framesWithAction("ticketPrinted").size(), 2, 5000);
    QCOMPARE(printTicket.size(), 1);
    QCOMPARE(printTicket.first().first().toJsonObject().value("runData").toObject(), run());
}

void TestPrinterLink::hostRequestByNameKeepsCookiesPrivately()
{
    TestRaceControlServer::Reply reply;
    reply.body = QByteArrayLiteral("{\"status\":\"ok\",\"code\":0}");
    reply.setCookies = {QByteArrayLiteral("PHPSESSID=s3cr3t; Path=/")};
    server->script("/racecontrol/getraceslist.php", reply);
    link->setApiKey(QStringLiteral("key-1"));
    QSignalSpy replies(link->worker(), &HostDataExchanger::hostReplyReceived);
    // The caller's apiKey must give way to the link's own, and linkId is added. The plus in "r+1"
    // would come back as a space if the form were not escaped properly.
    const QJsonObject params{{"raceUuid", "r+1"}, {"apiKey", "caller's"}};
    // Called by name, so the method's name and argument types are matched at run time: renaming it
    // still compiles and fails only here.
    QVERIFY(QMetaObject::invokeMethod(link->worker(), "makeHostRequest", Qt::QueuedConnection,
                                      Q_ARG(QString, QStringLiteral("/racecontrol/getraceslist.php")),
                                      Q_ARG(QJsonObject, params)));
    QVERIFY(replies.wait(5000));
    QCOMPARE(server->requests.size(), 1);
    QCOMPARE(server->requests.first().header("Content-Type"),
             QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(server->requests.first().json,
             (QJsonObject{{"raceUuid", "r+1"}, {"apiKey", "key-1"}, {"linkId", link->getLinkId()}}));

    // The jar is saved when the worker's thread ends, in this program's own folder, for its owner only.
    link.reset();
    QFile cookies(DataFolder::filePath(QLatin1String(DataFolder::cookiesFile),
                                       QLatin1String(DataFolder::ticketPrinterProgram)));
    QVERIFY(cookies.exists());
    // Masks out the owner's bits; one read or write bit for group or others is enough to fail.
    QCOMPARE(cookies.permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    QVERIFY(cookies.open(QIODevice::ReadOnly));
    QVERIFY(cookies.readAll().contains("PHPSESSID=s3cr3t"));
    // Without a program name filePath() points to another place, where no copy of the jar may
    // appear.
    QVERIFY(!QFile::exists(DataFolder::filePath(QLatin1String(DataFolder::cookiesFile))));
}

MIVARO_TEST_MAIN(TestPrinterLink)

#include "tst_printerlink.moc"
