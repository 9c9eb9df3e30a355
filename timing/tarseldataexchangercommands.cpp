// The operator's controller commands of TarselDataExchanger: start lights, auto
// start, start preparation, stop, winner display, brightness and the status report.
// They are not wired to the controllers yet; until they are, each call says so in
// the log instead of vanishing.
#include "tarseldataexchanger.h"

#include <QDebug>

namespace {

void notYetSent(const char *command)
{
    qDebug() << "timing link:" << command << "is not sent to the controllers by this build";
}

} // namespace

void TarselDataExchanger::doStartByLights(bool useProTree, bool engageAutoStart, QJsonObject runData)
{
    Q_UNUSED(useProTree)
    Q_UNUSED(engageAutoStart)
    Q_UNUSED(runData)
    notYetSent("doStartByLights");
}

void TarselDataExchanger::prepareStart(QJsonObject data)
{
    Q_UNUSED(data)
    notYetSent("prepareStart");
}

void TarselDataExchanger::stopRace()
{
    notYetSent("stopRace");
}

void TarselDataExchanger::displayWinner(int lane)
{
    Q_UNUSED(lane)
    notYetSent("displayWinner");
}

void TarselDataExchanger::disableStart()
{
    notYetSent("disableStart");
}

void TarselDataExchanger::selectCompetitionKind(int competitionKind, int distanceKind)
{
    Q_UNUSED(competitionKind)
    Q_UNUSED(distanceKind)
    notYetSent("selectCompetitionKind");
}

void TarselDataExchanger::setAutoStartParams(QString minimumTime, QString stageToStartTime,
                                             QString totalTimeout)
{
    Q_UNUSED(minimumTime)
    Q_UNUSED(stageToStartTime)
    Q_UNUSED(totalTimeout)
    notYetSent("setAutoStartParams");
}

void TarselDataExchanger::setApiKey(QString value)
{
    Q_UNUSED(value)
    notYetSent("setApiKey");
}

void TarselDataExchanger::setXmasTreeBrightness(int value)
{
    Q_UNUSED(value)
    notYetSent("setXmasTreeBrightness");
}
