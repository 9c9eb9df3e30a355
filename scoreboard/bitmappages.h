#pragma once

#include "scoreboardcommandbuilder.h"

#include <QByteArray>
#include <QJsonObject>

// Type-0 boards take whole 64 × 16 pictures: "SCOREBOARD:9,1,128," (results) or
// "SCOREBOARD:9,0,128," (logo) followed by the 128 bytes of the page.
QByteArray typeZeroResultsPage(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep,
                               int node, bool lanesSwapped);
// Sets the builder's video mode; the request is not read.
QByteArray typeZeroLogoPage(ScoreboardCommandBuilder &builder, const QJsonObject &request);
QByteArray typeZeroRunClosed(ScoreboardCommandBuilder &builder);
