/*
 * Gives a test a disposable server and the clients to drive it. import() fills a Server's
 * temporary folder through runCommand(), a short run of the same program, and start() launches the
 * long-running process on that folder and returns once it reports ready. The folder outlives
 * stop(), so a later start() meets the same data. HTTP answers come back through post() or
 * postBody(), which hold the caller but keep events running, while WsClient stores WebSocket texts
 * until waitFor() takes them out by kind.
 */
#pragma once

// The race-control server as the tests meet it: `racecontrol` run as a separate
// process on this test process's own loopback address, reached through
// QNetworkAccessManager and QWebSocket as both programs reach it.
#include "testharness.h"

#include <formbody.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QWebSocket>

namespace RaceControlTest {

// The plus sign, the percent sequence and the non-ASCII letter change in a form body that is not
// escaped: "+" decodes to a space and "%41" to "A". A key must hold no comma, because
// environment() joins the keys with one.
inline const QString keyA = QStringLiteral("key-a-Ж+%41");
inline const QString keyB = QStringLiteral("key-b");
inline const QString program = QStringLiteral(RACECONTROL_PROGRAM);

// A null string removes the key variable, even one inherited from the shell; an empty but non-null
// string sets it to empty.
inline QProcessEnvironment environment(const QString &keys = keyA + QLatin1Char(',') + keyB)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIVARO_LOOPBACK_ONLY"), QStringLiteral("1"));
    if (keys.isNull())
        env.remove(QStringLiteral("RACECONTROL_API_KEYS"));
    else
        env.insert(QStringLiteral("RACECONTROL_API_KEYS"), keys);
    return env;
}

struct CommandResult
{
    // Stays -1 when the command crashes or times out, so a check against 0 covers those cases too.
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs a command of the program to its end.
inline CommandResult runCommand(const QStringList &arguments, const QByteArray &input = QByteArray(),
                                const QProcessEnvironment &env = environment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.write(input);
    // Closing the channel after the write gives a command that reads standard input its end of
    // file, also when the input is empty.
    process.closeWriteChannel();
    CommandResult result;
    // Also false when the program could not be started, so "did not finish" covers that case as
    // well.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        result.errors = QStringLiteral("did not finish");
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

#ifdef DEMO_RACE_FILE
// The demo race file (racecontrol/demo/demorace.json), as the tests import it.
inline QJsonObject demoRaceFile()
{
    QFile file(QStringLiteral(DEMO_RACE_FILE));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the demo race");
    return QJsonDocument::fromJson(file.readAll()).object();
}
#endif

// Returns the path it was given, or a null string when the file cannot be opened.
inline QString writeJsonFile(const QString &path, const QJsonObject &object)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QJsonDocument(object).toJson());
    return path;
}

struct HttpAnswer
{
    // 0 means that no HTTP status arrived, as on a refused connection.
    int status = 0;
    QByteArray body;
    // Empty when the body is not a JSON object; body still has the raw bytes.
    QJsonObject json;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// One `racecontrol serve` with a data folder of its own.
class Server
{
public:
    // The ports are the same for every Server by default, so two that run at once need different
    // address indexes.
    explicit Server(quint32 addressIndex = 1) : address(MivaroTest::loopbackAddress(addressIndex)) {}
    ~Server() { stop(); }

    QString dataFolder() const { return data.path(); }
    QString databasePath() const { return data.filePath(QStringLiteral("racecontrol.sqlite")); }
    QString host() const { return address.toString(); }
    QString httpBase() const
    {
        // The scheme follows the last start(): before the first one it is http.
        return QStringLiteral("%1://%2:%3").arg(tls ? "https" : "http", host()).arg(httpPort);
    }
    QString wsUrl() const { return QStringLiteral("%1://%2:3709").arg(tls ? "wss" : "ws", host()); }

    // Starts the server and waits for its "ready".
    bool start(const QStringList &extraArguments = {}, const QProcessEnvironment &env = environment())
    {
        // Found only as an argument of its own; "--tls-cert=file" would leave the URLs on http.
        tls = extraArguments.contains(QStringLiteral("--tls-cert"));
        process.setProcessEnvironment(env);
        // The server's log lines show beside the test's own, unless the test reads them.
        process.setProcessChannelMode(keepErrors ? QProcess::SeparateChannels
                                                 : QProcess::ForwardedErrorChannel);
        process.start(program, QStringList{"serve", "--data", data.path(), "--listen", host(), "--http-port",
                                           QString::number(httpPort)} +
                                   extraArguments);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000) {
            if (process.state() == QProcess::NotRunning)
                return false;
            // Output is gathered because "ready" may arrive in pieces. It is not cleared here:
            // before a restart the caller clears it, or the earlier "ready" would end the wait at
            // once.
            output += process.readAllStandardOutput();
            if (output.contains("ready\n"))
                return true;
            // Runs the event loop between looks, so the process's output and state changes get
            // through.
            QTest::qWait(20);
        }
        return false;
    }

    void stop()
    {
        // Makes a second stop() harmless, such as the destructor's after an explicit one.
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Imports a file into this server's data folder (the import is its own process).
    CommandResult import(const QJsonObject &file)
    {
        // The counter gives import-1.json, then import-2.json, so one import does not overwrite
        // the file of another.
        const QString path =
            writeJsonFile(data.filePath(QStringLiteral("import-%1.json").arg(++imports)), file);
        return runCommand({"import", "--data", data.path(), path});
    }

    HttpAnswer postBody(const QString &path, const QByteArray &body)
    {
        QNetworkRequest request(QUrl(httpBase() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        if (tls)
            request.setSslConfiguration(clientTls);
        QNetworkReply *reply = network.post(request, body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        HttpAnswer answer;
        if (!reply->isFinished() && !finished.wait(20000)) {
            reply->abort();
            // Set before the reply's own error is looked at, so a timeout is reported as such and
            // not as the cancellation that abort() causes.
            answer.error = QNetworkReply::TimeoutError;
        }
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.json = QJsonDocument::fromJson(answer.body).object();
        if (answer.error == QNetworkReply::NoError)
            answer.error = reply->error();
        reply->deleteLater();
        return answer;
    }

    // The request as both programs send it: jsonParam with "apiKey" added.
    HttpAnswer post(const QString &path, QJsonObject param, const QString &key = keyA)
    {
        param.insert(QStringLiteral("apiKey"), key);
        param.insert(QStringLiteral("linkId"), QStringLiteral("6f1d2c1e-7d7e-4c52-9e0b-0a0c3c8f4d11"));
        return postBody(path, FormBody::jsonParamBody(param));
    }

    QHostAddress address;
    quint16 httpPort = 8000;
    bool tls = false;
    bool keepErrors = false;
    QSslConfiguration clientTls;
    QProcess process;
    QByteArray output;

private:
    // Removed with the Server, after the destructor body has stopped the process that uses it.
    QTemporaryDir data;
    QNetworkAccessManager network;
    int imports = 0;
};

// A WebSocket client that keeps every text it hears.
class WsClient
{
public:
    WsClient()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString &text) { messages.append(text); });
    }

    bool open(const QString &url, const QSslConfiguration &tls = QSslConfiguration())
    {
        if (!tls.isNull())
            socket.setSslConfiguration(tls);
        // Watches before open(), so the signal cannot be missed.
        QSignalSpy connected(&socket, &QWebSocket::connected);
        socket.open(QUrl(url));
        return connected.wait(10000);
    }

    void send(const QJsonObject &frame)
    {
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }

    // Waits until a message arrives whose JSON "action" (or the hello's "appKind") is `kind`.
    QJsonObject waitFor(const QString &kind, int timeoutMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        // Looks before it checks the clock, so a message already stored is found even with a
        // timeout of 0.
        do {
            for (int i = 0; i < messages.size(); ++i) {
                const QJsonObject frame = QJsonDocument::fromJson(messages.at(i).toUtf8()).object();
                // A frame with an "action" is matched by that alone: "ticketPrinted" from appKind
                // "tarselTicketPrinter" does not answer waitFor("tarselTicketPrinter"), but
                // printerHello() does.
                if (frame.value(QLatin1String("action")).toString() == kind ||
                    (!frame.contains(QLatin1String("action")) &&
                     frame.value(QLatin1String("appKind")).toString() == kind)) {
                    // Taking the match out lets the next call find the next frame of that kind;
                    // other messages keep their order.
                    messages.removeAt(i);
                    return frame;
                }
            }
            QTest::qWait(10);
        } while (clock.elapsed() < timeoutMs);
        // An empty object tells the caller that time ran out.
        return QJsonObject();
    }

    bool waitForClose(int timeoutMs = 15000)
    {
        // A socket already closed will not signal again, so waiting would only time out.
        if (socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
        return disconnected.wait(timeoutMs);
    }

    QWebSocket socket;
    QStringList messages;
};

// Has no "action", so waitFor() would know it by its appKind; the races go as an array even when
// there is one.
inline QJsonObject timingHello(const QString &key, const QStringList &races)
{
    return QJsonObject{{"linkId", "1b7c6a0e-2b1e-4a55-8f4b-1f2e3d4c5b6a"},
                       {"apiKey", key},
                       {"appKind", "tarselApp"},
                       {"raceUuid", QJsonArray::fromStringList(races)}};
}

inline QJsonObject printerHello(const QString &key)
{
    return QJsonObject{{"linkId", "2c8d7b1f-3c2f-4b66-9a5c-2a3f4e5d6c7b"},
                       {"apiKey", key},
                       {"appKind", "tarselTicketPrinter"}};
}

} // namespace RaceControlTest
