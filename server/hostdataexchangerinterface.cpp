/*
 * Screen calls go through request() as calls by name into the worker, and what the worker signals
 * comes back into slots here, so one flag, hostErrorSeen, can steer the whole exchange. An error
 * sets it and a reply or a forced reload clears it; while it is set, race lists and race loads are
 * answered from the cached race where there is one. Server-loaded and cached races both leave
 * through publishRaces(), but only loadRaces() changes the subscriptions and the cache.
 */
#include "hostdataexchangerinterface.h"

#include "datafolder.h"
#include "hostreplies.h"
#include "hostrequest.h"
#include "serverlog.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

QString lastRacePath()
{
    return DataFolder::filePath(QLatin1String(DataFolder::lastRaceFile));
}

} // namespace

HostDataExchangerInterface::HostDataExchangerInterface()
{
    // The worker is the last member: its link id is copied once it exists.
    linkId = exchanger.getLinkId();
    // Single shot, so a silent printer is reported offline once and not again until another
    // announcement has started the timer.
    printerOfflineTimer.setSingleShot(true);
    connect(&printerOfflineTimer, &QTimer::timeout, this, [this] {
        emit onlineTicketPrinter(QJsonObject{{QStringLiteral("isOnline"), false}});
    });
    connect(&exchanger, &HostDataExchanger::hostReplyReceived, this,
            &HostDataExchangerInterface::hostReplyReceived);
    connect(&exchanger, &HostDataExchanger::wsSocketMsgReceived, this,
            &HostDataExchangerInterface::wsSocketMessage);
    connect(&exchanger, &HostDataExchanger::hostError, this, &HostDataExchangerInterface::hostErrorSlot);
}

// The worker, the last member, goes first and stops its thread.
HostDataExchangerInterface::~HostDataExchangerInterface() = default;

// The slot is found by name and argument types at run time, so renaming or retyping
// makeHostRequest breaks this call without a compile error.
void HostDataExchangerInterface::request(const char *path, const QJsonObject &params)
{
    QMetaObject::invokeMethod(&exchanger, "makeHostRequest", Q_ARG(QString, QLatin1String(path)),
                              Q_ARG(QJsonObject, params));
}

void HostDataExchangerInterface::loadRacesList(bool forceReload, bool hideArchiveRaces)
{
    // A forced reload leaves the failing mode before asking, so a race picked from the new list is
    // also requested from the server and not taken from the cache.
    if (forceReload) {
        hostErrorSeen = false;
    } else if (hostErrorSeen) {
        if (const std::optional<QJsonObject> race = readLastRace()) {
            emit racesListLoaded(QJsonArray{*race});
            return;
        }
        // Nothing cached to list: asking the server again is the only way out of the
        // failing mode, since without a list the race dialog (and its forced reload)
        // never opens.
    }
    request(HostRequest::racesListPath, QJsonObject{{QStringLiteral("hideArchiveRaces"), hideArchiveRaces}});
}

void HostDataExchangerInterface::doLoadRace(QJsonArray raceUuidList)
{
    // In failing mode a race is published only if it is the first one asked for. With the cache
    // holding A, a request for [A, B] publishes A alone, while [B, A] publishes nothing. An empty
    // list gives an undefined first element, fails the isString() test and also publishes nothing.
    if (hostErrorSeen) {
        const std::optional<QJsonObject> race = readLastRace();
        if (!race)
            return;
        const QString raceUuid = race->value(QLatin1String("raceUuid")).toString();
        // Only the race the cache holds, asked for first; the subscriptions stay.
        if (raceUuidList.at(0).isString() && raceUuid == raceUuidList.at(0).toString())
            publishRaces(QJsonObject{{raceUuid, *race}});
        return;
    }
    request(HostRequest::loadRacePath, QJsonObject{{QStringLiteral("racesList"), raceUuidList},
                                                   {QStringLiteral("setActiveRace"), true},
                                                   {QStringLiteral("src"), QStringLiteral("tarselApp")},
                                                   {QStringLiteral("fullLoad"), true}});
}

void HostDataExchangerInterface::pullUpdates(QString raceUuid)
{
    request(HostRequest::pullUpdatesPath, QJsonObject{{QStringLiteral("raceUuid"), raceUuid}});
}

void HostDataExchangerInterface::setServerAddress(QString serverAddress)
{
    QMetaObject::invokeMethod(&exchanger, "setServerAddress", Q_ARG(QString, serverAddress));
}

void HostDataExchangerInterface::setApiKey(QString key)
{
    // Kept here as well as in the worker, because publishRaces() writes the key into each race
    // document. A document already published keeps the key it was built with.
    apiKey = key;
    QMetaObject::invokeMethod(&exchanger, "setApiKey", Q_ARG(QString, key));
}

void HostDataExchangerInterface::printRemoteTicket(QJsonObject data, int printCount)
{
    QMetaObject::invokeMethod(&exchanger, "printRemoteTicket", Q_ARG(QJsonObject, data),
                              Q_ARG(int, printCount));
}

void HostDataExchangerInterface::hostErrorSlot(QString errorKind, QString message)
{
    qCDebug(lcServer) << "Network request error";
    // Set before the signal goes out, so a receiver that directly asks for the list again already
    // gets the cached race.
    hostErrorSeen = true;
    emit hostError(errorKind, message);
}

void HostDataExchangerInterface::hostReplyReceived(QJsonObject reply)
{
    // A reply of whatever status shows that the server answers, so the failing mode ends even when
    // the status check below drops the reply.
    hostErrorSeen = false;
    if (reply.value(QLatin1String("status")).toString() != QLatin1String("ok"))
        return;
    const QString code = reply.value(QLatin1String("code")).toString();
    if (code == QLatin1String("finalBracketPair")) {
        emit finalBracketData(reply);
    } else if (code == QLatin1String("racesList")) {
        emit racesListLoaded(reply.value(QLatin1String("racesList")).toArray());
    } else if (code == QLatin1String("raceLoaded")) {
        loadRaces(reply);
    } else if (code == QLatin1String("logUpdates")) {
        const QString raceUuid = reply.value(QLatin1String("raceUuid")).toString();
        // Updates for a race that is no longer loaded are dropped whole: no log position is
        // reported and no lines reach the receivers.
        if (!subscribedRaceUuids.contains(raceUuid))
            return;
        request(HostRequest::seekLogPath,
                QJsonObject{{QStringLiteral("raceUuid"), raceUuid},
                            {QStringLiteral("logPos"), reply.value(QLatin1String("logPos"))}});
        emit updateRaceFromRemote(reply.value(QLatin1String("updateLines")).toArray(), raceUuid);
    }
}

void HostDataExchangerInterface::loadRaces(const QJsonObject &reply)
{
    const QJsonObject races = HostReplies::mergedRaces(reply);
    // Subscriptions are replaced before the races are published, so a receiver of raceLoaded that
    // triggers further work already meets the new set. Frames and log updates are filtered against
    // this list.
    subscribedRaceUuids = HostReplies::raceUuids(races);
    publishRaces(races);
    keepLastRace(races);
}

void HostDataExchangerInterface::publishRaces(const QJsonObject &races)
{
    const QJsonObject document = HostReplies::raceDocument(races, apiKey, linkId);
    QMetaObject::invokeMethod(&exchanger, "racesLoaded", Q_ARG(QJsonObject, document));
    emit raceLoaded(document);
}

void HostDataExchangerInterface::keepLastRace(const QJsonObject &races)
{
    // The cache can stand for one race only. Loading none or several removes the file, so a later
    // failure can't bring back a race that was loaded earlier.
    if (races.size() != 1) {
        QFile::remove(lastRacePath());
        return;
    }
    // Replaced whole: a crash leaves the old race or the new one. The race object
    // only: the document's key stays out of the file.
    QSaveFile file(lastRacePath());
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(races.begin().value().toObject()).toJson(QJsonDocument::Indented)) < 0 ||
        !file.commit())
        qCWarning(lcServer).noquote() << "Last race not kept:" << file.errorString();
}

std::optional<QJsonObject> HostDataExchangerInterface::readLastRace()
{
    QFile file(lastRacePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    QJsonObject race = document.object();
    // The mark is put on the copy in memory, not in the file, so receivers can tell a cached race
    // from one the server just sent.
    race.insert(QStringLiteral("isLocalSaved"), true);
    return race;
}

void HostDataExchangerInterface::wsSocketMessage(QString msg)
{
    const HostReplies::Frame frame = HostReplies::readFrame(msg, subscribedRaceUuids);
    switch (frame.kind) {
    case HostReplies::Frame::RegItemsUpdate:
        emit raceRegItemsLoaded(frame.object);
        break;
    case HostReplies::Frame::RemoteJournalChange:
        emit updateRaceFromRemote(frame.updateLines, frame.raceUuid);
        break;
    case HostReplies::Frame::TicketPrinterPresence:
        // Starting a running timer restarts it, so the silence is counted from the latest
        // announcement: with announcements at 0 s and 15 s, offline is signalled at 35 s.
        printerOfflineTimer.start(PrinterOfflineMs);
        emit onlineTicketPrinter(frame.object);
        break;
    case HostReplies::Frame::Ignored:
        break;
    }
}
