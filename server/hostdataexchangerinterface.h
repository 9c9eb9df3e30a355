#pragma once

#include "hostdataexchanger.h"
#include "serveraddress.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

// The screens' face of the race-control server link, on the GUI thread: it turns
// their requests into the worker's requests, reads the server's replies and frames,
// builds the race document that feeds the lists, the runs and the journal, keeps the
// last single race in "lastrace.json" and falls back to it while the server fails.
class HostDataExchangerInterface : public QObject
{
    Q_OBJECT
    // Where the server is reached when the settings name none; the settings page shows it.
    Q_PROPERTY(QString defaultServerAddress READ defaultServerAddress CONSTANT)

public:
    // The ticket printer shows offline when no announcement came for this long.
    static constexpr int PrinterOfflineMs = 20000;

    HostDataExchangerInterface();
    ~HostDataExchangerInterface() override;

    // The worker, for start-up's connections to it.
    HostDataExchanger *worker() { return &exchanger; }

    static QString defaultServerAddress() { return QLatin1String(ServerAddress::defaultHttp); }

signals:
    void racesListLoaded(QJsonArray racesList);
    void raceLoaded(QJsonObject race);
    void updateRaceFromRemote(QJsonArray updateLines, QString raceUuid);
    void hostError(QString errorKind, QString message);
    void finalBracketData(QJsonObject data);
    void onlineTicketPrinter(QJsonObject data);
    void raceRegItemsLoaded(QJsonObject racesData);

public slots:
    void loadRacesList(bool forceReload, bool hideArchiveRaces);
    void doLoadRace(QJsonArray raceUuidList);
    void pullUpdates(QString raceUuid);
    void setServerAddress(QString serverAddress);
    void setApiKey(QString apiKey);
    void printRemoteTicket(QJsonObject data, int printCount);
    void hostErrorSlot(QString errorKind, QString message);

private slots:
    void wsSocketMessage(QString msg);
    void hostReplyReceived(QJsonObject reply);

private:
    void request(const char *path, const QJsonObject &params);
    void loadRaces(const QJsonObject &reply);
    // Hands the document to the worker (which re-subscribes) and to the receivers.
    void publishRaces(const QJsonObject &races);
    void keepLastRace(const QJsonObject &races);
    // The race of "lastrace.json", marked "isLocalSaved"; nothing when unreadable.
    static std::optional<QJsonObject> readLastRace();

    QStringList subscribedRaceUuids;
    QString apiKey;
    QString linkId;
    QTimer printerOfflineTimer;
    bool hostErrorSeen = false;
    HostDataExchanger exchanger;
};
