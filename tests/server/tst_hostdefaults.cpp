// Without a server address in the settings the link talks to the local machine:
// HTTP on 127.0.0.1:8000 and the WebSocket on 127.0.0.1:3709. The one test that
// binds 127.0.0.1; it runs alone.
#include "hostrequest.h"
#include "serverlinkfixture.h"

#include <QFile>

using namespace ServerLink;

class TestHostDefaults : public QObject
{
    Q_OBJECT

private slots:
    void defaultsAreTheLocalMachine()
    {
        freshDataFolder();
        TestRaceControlServer server;
        QVERIFY2(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 8000, 3709),
                 "127.0.0.1:8000 or :3709 is taken by another program; this test needs both");
        QVERIFY(!QFile::exists(settingsPath()));
        HostDataExchanger worker;
        LinkRecorder recorder(&worker);

        request(&worker, QString::fromLatin1(HostRequest::racesListPath));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.replies.size(), 1, 5000);
        QCOMPARE(server.requests.first().path, QByteArray(HostRequest::racesListPath));
        QCOMPARE(server.requests.first().header("Host"), QByteArray("127.0.0.1:8000"));

        call(&worker, "setApiKey", QStringLiteral("key-1"));
        QTRY_COMPARE_WITH_TIMEOUT(server.frames.size(), 1, 5000);
        QCOMPARE(server.webSocketUrls.first().toString(), QStringLiteral("ws://127.0.0.1:3709/"));
        QVERIFY(recorder.errors.isEmpty());
    }
};

MIVARO_TEST_MAIN(TestHostDefaults)
#include "tst_hostdefaults.moc"
