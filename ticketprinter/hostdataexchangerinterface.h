#pragma once

#include "serveraddress.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

class HostDataExchanger;

// The GUI thread's side of the server link (QML context property
// "hostDataExchanger"): hands each print request of the server on to the ticket
// page as {"runData", "printCount"} and passes the settings screen's address and
// key to the worker.
class HostDataExchangerInterface : public QObject
{
    Q_OBJECT
    // The worker's own address until the settings screen sends another.
    Q_PROPERTY(QString defaultServerAddress READ defaultServerAddress CONSTANT)

public:
    explicit HostDataExchangerInterface(QObject *parent = nullptr);
    ~HostDataExchangerInterface() override;

    QString getLinkId() const { return linkId; }
    bool isHostErrorSeen() const { return hostErrorSeen; }
    HostDataExchanger *worker() const { return exchanger.get(); }
    static QString defaultServerAddress() { return QLatin1String(ServerAddress::defaultHttp); }

signals:
    void hostError(QString errorKind, QString message);
    void printTicket(QJsonObject data);

public slots:
    void hostErrorSlot(QString errorKind, QString message);
    void setServerAddress(QString serverAddress);
    void setApiKey(QString apiKey);

private slots:
    void wsSocketMessage(QString msg);

private:
    void hostReply(const QJsonObject &reply);

    QString apiKey;
    QString linkId;
    bool hostErrorSeen = false;
    std::unique_ptr<HostDataExchanger> exchanger;
};
