#pragma once

// What the server link tests share: a recorder of the worker's signals on the test's
// thread, calls into the worker's thread by slot name, and the settings file.

#include "datafolder.h"
#include "hostdataexchanger.h"
#include "testharness.h"
#include "testracecontrolserver.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>
#include <QSettings>
#include <QVector>

#include <memory>

// The worker's signals, received queued on the test's thread as the facade gets them.
class LinkRecorder : public QObject
{
    Q_OBJECT

public:
    explicit LinkRecorder(HostDataExchanger *worker)
    {
        connect(worker, &HostDataExchanger::hostError, this, [this](QString kind, QString message) {
            errors.append({kind, message});
            emit hostError();
        });
        connect(worker, &HostDataExchanger::hostReplyReceived, this, [this](QJsonObject reply) {
            replies.append(reply);
            emit replyReceived();
        });
        connect(worker, &HostDataExchanger::wsSocketMsgReceived, this, [this](QString message) {
            messages.append(message);
            emit messageReceived();
        });
        connect(worker, &HostDataExchanger::serverAddressUpdated, this, [this](QString address) {
            addresses.append(address);
            emit addressUpdated();
        });
    }

    QVector<QPair<QString, QString>> errors;
    QVector<QJsonObject> replies;
    QVector<QString> messages;
    QVector<QString> addresses;

signals:
    void hostError();
    void replyReceived();
    void messageReceived();
    void addressUpdated();
};

namespace ServerLink {

inline const QString requestError = QStringLiteral("Ошибка обмена с сервером race-контроля");
inline const QString socketError = QStringLiteral("Ошибка соединения с управляющим webSocket");

inline QString settingsPath()
{
    return DataFolder::filePath(QLatin1String(DataFolder::settingsFile));
}

// An empty data folder, as on a first start.
inline void freshDataFolder()
{
    QDir(MivaroTest::dataFolder()).removeRecursively();
    QVERIFY(QDir().mkpath(MivaroTest::dataFolder()));
}

inline void writeServerAddress(const QString &address)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("ProcessingSettings/processingServerAddress"), address);
}

// Everything queued to the worker so far has been handled.
inline void sync(HostDataExchanger *worker)
{
    QVERIFY(QMetaObject::invokeMethod(
        worker, [] {}, Qt::BlockingQueuedConnection));
}

// A queued call by slot name, as the facade makes it.
template <typename... Args>
void call(HostDataExchanger *worker, const char *slot, Args... args)
{
    QVERIFY2(QMetaObject::invokeMethod(worker, slot, Qt::QueuedConnection,
                                       QArgument<Args>(QMetaType::typeName(qMetaTypeId<Args>()), args)...),
             slot);
}

inline void request(HostDataExchanger *worker, const QString &path, const QJsonObject &params = {})
{
    call(worker, "makeHostRequest", path, params);
}

// A JSON document of tests/data/server.
inline QJsonDocument readJson(const QString &name)
{
    QFile file(MivaroTest::testDataPath(QStringLiteral("server/") + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("%s: %s", qPrintable(file.fileName()), qPrintable(error.errorString()));
    return document;
}

} // namespace ServerLink

// The base of the server link's test cases: the server on the test's first address,
// named in the settings, and the worker with its recorder, made afresh per test.
class LinkTestCase : public QObject
{
protected:
    // A fresh data folder and the server, listening and named in the settings.
    void serve()
    {
        ServerLink::freshDataFolder();
        server = std::make_unique<TestRaceControlServer>();
        QVERIFY(server->listen(MivaroTest::loopbackAddress(1), 8000));
        ServerLink::writeServerAddress(server->httpAddress());
    }

    // The worker as a program start makes it, with the settings as they are.
    void start()
    {
        worker = std::make_unique<HostDataExchanger>();
        recorder = std::make_unique<LinkRecorder>(worker.get());
        ServerLink::sync(worker.get());
    }

    void stopAll()
    {
        worker.reset();
        recorder.reset();
        server.reset();
    }

    std::unique_ptr<TestRaceControlServer> server;
    std::unique_ptr<HostDataExchanger> worker;
    std::unique_ptr<LinkRecorder> recorder;
};
