// racecontrol: the race-control server both programs talk to (serve), and its
// race import and key administration.
#include "servecommand.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("racecontrol"));
    return RaceControlCommands::run(QCoreApplication::arguments());
}
