/*
 * Declares the page makers that the command builder stores in its results table under board type
 * numbers. They share one signature so that a single lookup can call any of them; a page that has
 * no use for an argument ignores it. Results go in as JSON and a complete command comes out,
 * prefix included. resultsCommand does not call them while the finish flag is shown.
 */
#pragma once

#include "scoreboardcommandbuilder.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Results pages of the text scoreboards: entries of the builder's results table.
// Lane pages show the two lanes of a run document; standings pages a numbered
// list from the "results" array of a results object.

// One lap of type 145's lap list.
struct lapEntry
{
    // Kept as text, unlike the numeric fields, which start at 0.
    QString num;
    int bestLapTime = 0;
    int lapTime = 0;
    int lapNum = 0;
    qint64 lapTimestamp = 0;
};

// Registered for type 135 as well as 117.
QByteArray lanePage117(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep, int node,
                       bool lanesSwapped);
// Exchanges the lanes and hands over to lanePage117, so a layout change there shows here too.
QByteArray lanePage148(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep, int node,
                       bool lanesSwapped);
// Here `node` chooses the lane: 1 is the first, any other value the second.
QByteArray lanePage149(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep, int node,
                       bool lanesSwapped);
QByteArray lanePage150(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep, int node,
                       bool lanesSwapped);
// Shares its rows with lanePage157; this one ends them with etRtValue, the other with the speed.
QByteArray lanePage155(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep, int node,
                       bool lanesSwapped);
QByteArray lanePage157(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep, int node,
                       bool lanesSwapped);
// Shows one lane, the left unless lanesSwapped is set.
QByteArray lanePage162(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep, int node,
                       bool lanesSwapped);

// Standings pages are reached through the same table as lane pages, so a change to the signature
// must be made to both groups and to the binary payloads.
QByteArray standingsPage108(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep,
                            int node, bool lanesSwapped);
QByteArray standingsPage115(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep,
                            int node, bool lanesSwapped);
QByteArray standingsPage123(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep,
                            int node, bool lanesSwapped);
QByteArray standingsPage125(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep,
                            int node, bool lanesSwapped);
QByteArray standingsPage129(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep,
                            int node, bool lanesSwapped);
QByteArray standingsPage144(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep,
                            int node, bool lanesSwapped);
QByteArray standingsPage145(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep,
                            int node, bool lanesSwapped);
QByteArray standingsPage146(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep,
                            int node, bool lanesSwapped);
