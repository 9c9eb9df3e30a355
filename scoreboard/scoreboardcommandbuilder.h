#pragma once

#include "bitmapfont.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>

class QTextCodec;

// Knows what each scoreboard type understands: for every event (start of a run,
// start lights, running time, laps to go, results, finish flag, video control, run
// closed) it gives the bytes to send to a board of a given type, or an empty
// command when that type has nothing to show. One builder belongs to each
// per-scoreboard controller and is used only in that controller's thread.
class ScoreboardCommandBuilder
{
public:
    using StartRunHandler = QByteArray (*)(ScoreboardCommandBuilder &builder, const QJsonObject &runInfo,
                                           int scoreboardType);
    using StartLightsHandler = QByteArray (*)(ScoreboardCommandBuilder &builder, const QJsonObject &startInfo,
                                              int serial);
    using RuntimeHandler = QByteArray (*)(ScoreboardCommandBuilder &builder, int seconds, int scoreboardType);
    using LapsToGoHandler = StartRunHandler;
    using ResultsHandler = QByteArray (*)(ScoreboardCommandBuilder &builder, const QJsonObject &results,
                                          int cycleStep, int node, bool lanesSwapped);
    using FinishFlagHandler = StartRunHandler;
    using VideoControlHandler = QByteArray (*)(ScoreboardCommandBuilder &builder, const QJsonObject &request);
    using RunClosedHandler = QByteArray (*)(ScoreboardCommandBuilder &builder);
    // Milliseconds of a clock that never steps back; the start hold is timed on it.
    using MonotonicClock = std::function<qint64()>;

    ScoreboardCommandBuilder();

    QByteArray startRunCommand(const QJsonObject &runInfo, int scoreboardType);
    QByteArray startLightsCommand(const QJsonObject &startInfo, int scoreboardType, int serial);
    QByteArray runtimeCommand(int seconds, int scoreboardType);
    QByteArray lapsToGoCommand(const QJsonObject &runInfo, int scoreboardType);
    QByteArray resultsCommand(const QJsonObject &runDocument, int scoreboardType, int cycleStep, int node,
                              bool lanesSwapped);
    QByteArray cycleResultsCommand(int scoreboardType, int cycleStep, int node,
                                   const QJsonObject &runDocument, bool lanesSwapped);
    QByteArray finishFlagCommand(const QJsonObject &runInfo, int scoreboardType);
    QByteArray videoControlCommand(int scoreboardType, const QJsonObject &request);
    QByteArray runClosedCommand(int scoreboardType);

    // Draws one glyph with its top left corner at (x, y) and returns its width;
    // a code below 0x20 is a blank gap of that many pixels.
    static int drawGlyph(quint8 code, int x, int y, const BitmapFont &font, PageBitmap &page);
    // Draws a text with the board markup: 01-1F gaps, 80 n and 81 lo hi positions,
    // 0D and 0A (unless single line) line starts. A zero byte ends the text.
    static void drawText(const QByteArray &text, int x0, int y0, bool singleLine, int lineHeight,
                         const BitmapFont &font, PageBitmap &page);

    // Run data (names, cities, start numbers, finish status, run names) in
    // windows-1251, with every byte the boards read as markup (00-1F, 80, 81)
    // turned into a blank, so that no outside text can move the writing position.
    QByteArray encodeRunText(const QString &text) const;

    // Replaces the clock the start hold is timed on (tests).
    void setMonotonicClock(MonotonicClock clock);
    qint64 monotonicNowMs() const;

    QTextCodec *codec = nullptr;
    QMap<int, StartRunHandler> startRunHandlers;
    QMap<int, StartLightsHandler> startLightsHandlers;
    QMap<int, RuntimeHandler> runtimeHandlers;
    QMap<int, LapsToGoHandler> lapsToGoHandlers;
    QMap<int, ResultsHandler> resultsHandlers;
    QMap<int, FinishFlagHandler> finishFlagHandlers;
    QMap<int, VideoControlHandler> videoControlHandlers;
    QMap<int, RunClosedHandler> runClosedHandlers;
    bool finishShown = false;
    bool videoMode = false;
    int nodeId = -1;
    bool startHoldActive = false;
    int startHoldMs = 0;
    // Reading of the monotonic clock at which the start hold began.
    qint64 startHoldSince = 0;
    int runFinishType = -1;
    int runFinishParam = 0;

private:
    MonotonicClock monotonicClock;
};
