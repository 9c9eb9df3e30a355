// The test kit's race-control server itself: requests split over reads, several on
// one kept-alive connection, form bodies read as an HTML form, scripted replies.
#include "testharness.h"
#include "testracecontrolserver.h"

#include <QTcpSocket>

namespace {

// Whether `data` holds one whole HTTP response with a Content-Length.
bool isWholeResponse(const QByteArray &data)
{
    // indexOf gives -1 for a marker that has not arrived yet, so a response still lacking its
    // blank line or its length counts as unfinished, not as an error.
    const int headerEnd = data.indexOf("\r\n\r\n");
    const int lengthAt = data.indexOf("Content-Length: ");
    if (headerEnd < 0 || lengthAt < 0)
        return false;
    // The name with its colon and space is 16 characters long, so the number starts there and ends
    // at the next line break: "Content-Length: 15" yields 15.
    const int length = data.mid(lengthAt + 16, data.indexOf("\r\n", lengthAt) - lengthAt - 16).toInt();
    // The 4 is the blank line's own "\r\n\r\n"; the body counts from behind it.
    return data.size() >= headerEnd + 4 + length;
}

} // namespace

// Plays a raw HTTP client against a server living in the same thread, so nothing is read or
// answered unless the test lets the event loop run.
class TestTestRaceControlServer : public QObject
{
    Q_OBJECT

private slots:
    void splitReadsAndKeepAlive()
    {
        TestRaceControlServer server;
        // Port 0 lets the system pick free ports; the HTTP one is read back from httpAddress()
        // below.
        QVERIFY(server.listen(MivaroTest::loopbackAddress(1), 0, 0));
        // Only /missing gets a script, so the first request below meets the default answer, status
        // 200 with {"status":"ok"}.
        TestRaceControlServer::Reply reply;
        reply.status = 404;
        reply.body = "nothing here";
        reply.setCookies = {"a=1; path=/"};
        server.script("/missing", reply);

        QTcpSocket socket;
        socket.connectToHost(MivaroTest::loopbackAddress(1),
                             quint16(server.httpAddress().section(':', -1).toUInt()));
        QVERIFY(socket.waitForConnected(5000));
        // Decodes to jsonParam={"n":"A+B"} and x=a b: an escaped %2B must stay a plus, while a
        // bare plus in a form means a space.
        const QByteArray body = "jsonParam=%7B%22n%22%3A%22A%2BB%22%7D&x=a+b";
        const QByteArray first =
            "POST /racecontrol/getraceslist.php HTTP/1.1\r\nHost: h\r\nCookie: s=1; t=2\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n" + body;
        // The header in two pieces, the body in two more.
        for (const QByteArray &piece :
             {first.left(20), first.mid(20, 60), first.mid(80, first.size() - 90), first.right(10)}) {
            // The pieces cover the request once: bytes 0 to 19, 20 to 79, 80 up to the last ten,
            // and the last ten.
            socket.write(piece);
            QVERIFY(socket.waitForBytesWritten(5000));
            // The server, on this thread, reads what has arrived so far.
            QCoreApplication::processEvents();
        }
        QByteArray answer;
        // The expression runs again on each try, so += keeps the bytes of earlier reads.
        QTRY_VERIFY_WITH_TIMEOUT(isWholeResponse(answer += socket.readAll()), 5000);
        QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer);
        QVERIFY2(answer.endsWith("\r\n\r\n{\"status\":\"ok\"}"), answer);

        // Sent on the same socket; with a length of 0 the request is complete at its blank line.
        socket.write("POST /missing HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n");
        QByteArray missing;
        QTRY_VERIFY_WITH_TIMEOUT(isWholeResponse(missing += socket.readAll()), 5000);
        QVERIFY2(missing.startsWith("HTTP/1.1 404 Not Found\r\n"), missing);
        QVERIFY2(missing.contains("\r\nSet-Cookie: a=1; path=/\r\n"), missing);
        QVERIFY2(missing.endsWith("nothing here"), missing);

        // Two requests over one accepted connection show that the server kept it open after the
        // first answer and did not mix the two up.
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(server.httpConnections, 1);
        const TestRaceControlServer::Request &request = server.requests.first();
        QCOMPARE(request.path, QByteArray("/racecontrol/getraceslist.php"));
        QCOMPARE(request.body, body);
        QCOMPARE(request.form.value("x"), QStringLiteral("a b"));
        QCOMPARE(request.json, (QJsonObject{{"n", "A+B"}}));
        QCOMPARE(request.cookies(), (QMap<QByteArray, QByteArray>{{"s", "1"}, {"t", "2"}}));
        QCOMPARE(server.requests.at(1).connection, 0);
    }
};

MIVARO_TEST_MAIN(TestTestRaceControlServer)
#include "tst_testracecontrolserver.moc"
