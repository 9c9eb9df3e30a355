// The operator's controller commands of TarselDataExchanger: start lights, auto
// start, start preparation, stop, winner display, beam parameters, brightness, and
// the status report that goes out with the pings.
#include "loopbackguard.h"

#include "timinglog.h"

#include "qvtxframe.h"
#include "tarseldataexchanger.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>

namespace {

// What the start-light tree needs to know about the coming start.
struct StartParameters
{
    quint16 proFlag = 0;
    qint32 handicap = 0;
    quint16 singleLaneFlag = 0;
};

constexpr quint16 singleLane = 0x8000;

// Run documents carry these as numbers or as texts; both are read.
int intValue(const QJsonValue &value)
{
    return value.toVariant().toInt();
}

QString racerNumber(const QJsonObject &lane)
{
    return lane.value(QStringLiteral("racerData"))
        .toObject()
        .value(QStringLiteral("num"))
        .toVariant()
        .toString();
}

// The tree mode comes from the main controller's state. A handicap start needs both
// dial-ins; a single lane with a dial-in runs on a full tree. `anyDialIn` makes
// every non-zero dial-in of a single lane count, not only a positive one.
StartParameters startParameters(const QJsonObject &runData, const QJsonObject &mainController, bool anyDialIn)
{
    const QJsonObject left = runData.value(QStringLiteral("left")).toObject();
    const QJsonObject right = runData.value(QStringLiteral("right")).toObject();
    StartParameters start;
    if (racerNumber(left).isEmpty() != racerNumber(right).isEmpty())
        start.singleLaneFlag = singleLane;
    const bool leftHasResult = intValue(left.value(QStringLiteral("resultCode"))) != 0;
    const bool rightHasResult = intValue(right.value(QStringLiteral("resultCode"))) != 0;
    if (leftHasResult != rightHasResult)
        start.singleLaneFlag = singleLane;

    bool pro = mainController.value(QStringLiteral("startKind")).toString() == QLatin1String("PRO");
    const int leftDialIn = intValue(left.value(QStringLiteral("dialInTime")));
    const int rightDialIn = intValue(right.value(QStringLiteral("dialInTime")));
    if (start.singleLaneFlag != 0) {
        if (anyDialIn ? (leftDialIn != 0 || rightDialIn != 0) : (leftDialIn > 0 || rightDialIn > 0))
            pro = false;
    } else if (leftDialIn > 0 && rightDialIn > 0) {
        start.handicap = leftDialIn - rightDialIn;
        pro = false;
    }
    start.proFlag = pro ? 1 : 0;
    return start;
}

} // namespace

void TarselDataExchanger::doStartByLights(bool useProTree, bool engageAutoStart, QJsonObject runData)
{
    Q_UNUSED(useProTree) // the tree mode is the main controller's "startKind"
    const StartParameters start = startParameters(runData, mainController, false);
    if (isQvtx())
        return;
    sendStartPreparation(start.proFlag, start.handicap, start.singleLaneFlag);
    const quint32 handicap = quint32(start.handicap);
    if (engageAutoStart)
        writeXbeeCommand(ControllerNode::Main, ControllerCommand::AutoStart, start.proFlag, handicap, 1,
                         false, 0);
    else
        writeXbeeCommand(ControllerNode::Main, ControllerCommand::StartByLights, start.proFlag, handicap, 1,
                         true, ControllerCommand::StartConfirmation);
}

void TarselDataExchanger::prepareStart(QJsonObject data)
{
    if (data.value(QStringLiteral("isArchive")).toBool())
        return;
    const StartParameters start = startParameters(data, mainController, true);
    if (!isQvtx()) {
        sendStartPreparation(start.proFlag, start.handicap, start.singleLaneFlag);
        // The controller takes the second frame only once it has handled the first;
        // sleeping here keeps the hits queued in the socket behind both frames.
        QThread::msleep(PrepareStartPauseMs);
        sendStartPreparation(start.proFlag, start.handicap, start.singleLaneFlag);
    }
    updateAutoStartParams();
}

void TarselDataExchanger::sendStartPreparation(quint16 proFlag, qint32 handicap, quint16 singleLaneFlag)
{
    const int keepFS = intValue(mainController.value(QStringLiteral("keepFS")));
    writeXbeeCommand(ControllerNode::Main, ControllerCommand::PrepareStart, proFlag, quint32(handicap),
                     quint16(keepFS | singleLaneFlag), false, 0);
}

void TarselDataExchanger::stopRace()
{
    if (!isQvtx())
        writeXbeeCommand(ControllerNode::Main, ControllerCommand::StopRace, 0, 0, 0, true,
                         ControllerCommand::StopRace);
}

void TarselDataExchanger::displayWinner(int lane)
{
    if (isQvtx())
        sendQVTXFrame(QvtxFrame::displayWinner(QDateTime::currentMSecsSinceEpoch() * 1000, lane));
    else
        writeXbeeCommand(ControllerNode::Main, ControllerCommand::DisplayWinner, quint16(lane), 0, 0, false,
                         0);
}

void TarselDataExchanger::disableStart()
{
    if (!isQvtx())
        writeXbeeCommand(ControllerNode::Main, ControllerCommand::DisableStart, 0, 0, 0, false, 0);
}

void TarselDataExchanger::selectCompetitionKind(int competitionKind, int distanceKind)
{
    // Sent with the next ping's beam parameters, not now.
    if (competitionKind == 1 && distanceKind == 3) {
        beamParam1 = 2000;
        beamParam3 = 3;
    } else if (competitionKind == 1) {
        beamParam1 = 4000;
        beamParam3 = 30;
    } else {
        beamParam1 = 200;
        beamParam3 = 1;
    }
}

void TarselDataExchanger::setAutoStartParams(QString minimumTime, QString stageToStartTime,
                                             QString totalTimeout)
{
    const auto take = [](const QString &text, int *member, const char *name) {
        bool ok = false;
        const int value = text.toInt(&ok, 10);
        if (ok)
            *member = value;
        else
            qCDebug(lcTiming).nospace() << "timing link: auto-start " << name << " \"" << text
                                        << "\" is not a whole number; keeping " << *member;
    };
    take(minimumTime, &this->minimumTime, "minimumTime");
    take(stageToStartTime, &this->stageToStartTime, "stageToStartTime");
    take(totalTimeout, &this->totalTimeout, "totalTimeout");
    updateAutoStartParams();
}

void TarselDataExchanger::updateAutoStartParams()
{
    if (!isQvtx())
        writeXbeeCommand(ControllerNode::Main, ControllerCommand::AutoStartParameters, quint16(minimumTime),
                         quint32(totalTimeout), quint16(stageToStartTime), false, 0);
}

void TarselDataExchanger::setApiKey(QString value)
{
    apiKey = value;
}

void TarselDataExchanger::setXmasTreeBrightness(int value)
{
    if (isQvtx())
        return;
    xmasTreeBrightness = value;
    writeXbeeCommand(ControllerNode::Main, ControllerCommand::TreeBrightness, quint16(value), 0, 0, false, 0);
}

// The report carries the race-control API key, which its receiver needs; so neither
// the report nor the key is ever written to the debug output.
void TarselDataExchanger::sendStatusReport()
{
    if (apiKey.isEmpty() || statusReportHost.isEmpty())
        return;
    const QJsonObject report{{QStringLiteral("mainController"), mainController},
                             {QStringLiteral("_60ftController"), _60ftController},
                             {QStringLiteral("finishController"), finishController},
                             {QStringLiteral("_18MileController"), _18MileController},
                             {QStringLiteral("speedController"), speedController},
                             {QStringLiteral("apiKey"), apiKey}};
    const QByteArray datagram = QJsonDocument(report).toJson(QJsonDocument::Compact);
    const QHostAddress numeric(statusReportHost);
    if (!numeric.isNull()) {
        send(controllerSocket, datagram.constData(), datagram.size(), numeric, reportPort);
        return;
    }
    if (!LoopbackGuard::permitsHost(statusReportHost, reportPort, "status report"))
        return;
    if (!environment.lookupHost) {
        qCDebug(lcTiming).noquote() << "timing link: no host lookup here; status report host"
                                    << statusReportHost << "must be an IP address";
        return;
    }
    // The hits go through this thread: the name is looked up without waiting for it.
    abortStatusReportLookup();
    pendingReport = datagram;
    reportLookupId = environment.lookupHost(statusReportHost, this,
                                            [this](const QHostInfo &info) { statusReportHostFound(info); });
    const int lookupId = reportLookupId;
    QTimer::singleShot(environment.hostLookupTimeoutMs, this, [this, lookupId] {
        if (reportLookupId != lookupId)
            return;
        abortStatusReportLookup();
        qCDebug(lcTiming).noquote().nospace()
            << "timing link: status report host " << statusReportHost << " not found within "
            << environment.hostLookupTimeoutMs << " ms; this report is dropped";
    });
}

void TarselDataExchanger::statusReportHostFound(const QHostInfo &info)
{
    if (info.lookupId() != reportLookupId)
        return; // given up already
    const QByteArray datagram = pendingReport;
    reportLookupId = -1;
    pendingReport.clear();
    // The port-1309 socket speaks IPv4, so an IPv4 answer is taken first.
    QHostAddress target;
    const QList<QHostAddress> addresses = info.addresses();
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            target = address;
            break;
        }
    }
    if (target.isNull() && !addresses.isEmpty())
        target = addresses.first();
    if (target.isNull()) {
        qCDebug(lcTiming).noquote().nospace()
            << "timing link: status report host " << statusReportHost << " not found (" << info.errorString()
            << "); this report is dropped";
        return;
    }
    send(controllerSocket, datagram.constData(), datagram.size(), target, reportPort);
}

void TarselDataExchanger::abortStatusReportLookup()
{
    if (reportLookupId >= 0 && environment.abortHostLookup)
        environment.abortHostLookup(reportLookupId);
    reportLookupId = -1;
    pendingReport.clear();
}
