/*
 * Passes calls from the GUI thread to the worker by queued invocation and receives the worker's
 * signals back on its own thread. A socket message goes through wsSocketMessage, which picks out
 * print requests, checks their lanes and limits the number of copies before it emits printTicket.
 * No state is shared between the threads: addresses and keys travel as copies in the queued calls.
 */
#include "hostdataexchangerinterface.h"

#include "hostdataexchanger.h"
#include "printerframes.h"
#include "printerlog.h"

// The worker's thread is already running when these connections are made, but it opens no socket
// before setApiKey, so no signal is missed. linkId can be read directly, as it is constant from
// construction on.
HostDataExchangerInterface::HostDataExchangerInterface(QObject *parent)
    : QObject(parent), exchanger(std::make_unique<HostDataExchanger>())
{
    linkId = exchanger->getLinkId();
    connect(exchanger.get(), &HostDataExchanger::wsSocketMsgReceived, this,
            &HostDataExchangerInterface::wsSocketMessage);
    connect(exchanger.get(), &HostDataExchanger::hostError, this, &HostDataExchangerInterface::hostErrorSlot);
    connect(exchanger.get(), &HostDataExchanger::hostReplyReceived, this,
            &HostDataExchangerInterface::hostReply);
}

// Defined here, where HostDataExchanger is a complete type; in the header unique_ptr could not
// delete it.
HostDataExchangerInterface::~HostDataExchangerInterface() = default;

void HostDataExchangerInterface::wsSocketMessage(QString msg)
{
    const std::optional<QJsonObject> frame = PrinterFrames::printRequest(msg);
    if (!frame)
        return;
    // A missing "data" gives an undefined value, which isObject turns away along with other types.
    const QJsonValue data = frame->value(QLatin1String("data"));
    if (!data.isObject() || !PrinterFrames::hasLanes(data.toObject())) {
        // Already acknowledged; a ticket without both lanes cannot be laid out.
        qCWarning(lcTicketPrinter) << "print request without both lanes of a run; not printed";
        return;
    }
    const QJsonValue count = frame->value(QLatin1String("printCount"));
    bool clamped = false;
    const int printCount = PrinterFrames::printCount(count, &clamped);
    if (clamped)
        qCWarning(lcTicketPrinter).noquote()
            << "print request for" << count.toDouble() << "copies; printing" << printCount;
    emit printTicket(
        QJsonObject{{QStringLiteral("runData"), data}, {QStringLiteral("printCount"), printCount}});
}

// The flag stays set until an HTTP reply arrives; a WebSocket that connects again does not clear
// it.
void HostDataExchangerInterface::hostErrorSlot(QString errorKind, QString message)
{
    hostErrorSeen = true;
    emit hostError(errorKind, message);
}

void HostDataExchangerInterface::hostReply(const QJsonObject &)
{
    hostErrorSeen = false;
}

void HostDataExchangerInterface::setServerAddress(QString serverAddress)
{
    // The slot is looked up by name at run time, so renaming it or changing its parameter type
    // still compiles but the call no longer arrives. Queued calls keep their order: an address
    // sent before the key is in place when the key opens the socket.
    QMetaObject::invokeMethod(exchanger.get(), "setServerAddress", Qt::QueuedConnection,
                              Q_ARG(QString, serverAddress));
}

void HostDataExchangerInterface::setApiKey(QString key)
{
    apiKey = key;
    QMetaObject::invokeMethod(exchanger.get(), "setApiKey", Qt::QueuedConnection, Q_ARG(QString, key));
}
