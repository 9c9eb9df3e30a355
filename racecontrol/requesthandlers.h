#pragma once

#include "apikeys.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class RaceStore;

// Every HTTP request of both programs: the form body's "jsonParam" and the store
// in, the status and the JSON answer out. Checks run in this order: body size
// (413), "jsonParam" a JSON object (400), the key (403), field types (400), the
// race (404), the path (404, after the key, so that strangers learn nothing);
// a store failure answers 500 with nothing stored.
class RequestHandlers
{
public:
    static constexpr int maxBodySize = 4 * 1024 * 1024;
    static constexpr int updateLinesPerAnswer = 50;

    RequestHandlers(RaceStore &store, const ApiKeys &keys);

    struct Reply
    {
        int status = 200;
        QByteArray body;
    };
    Reply handle(const QString &path, const QByteArray &formBody);

    static Reply error(int status, const char *code, const QString &message, const QJsonObject &extra = {});

private:
    Reply racesList(const QJsonObject &param);
    Reply loadRace(const QJsonObject &param);
    Reply updates(const QJsonObject &param, bool fromStart);
    Reply finalBracketPair(const QJsonObject &param);
    Reply journal(const QJsonObject &param);
    Reply storeFailure();
    bool raceKnown(const QString &raceUuid, QJsonObject *race, Reply *failure);

    RaceStore &store;
    const ApiKeys &keys;
};
