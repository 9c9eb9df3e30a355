/*
 * Builds the command a scoreboard gets for each event of a run by looking up a handler under the
 * board's type number. Each kind of event has its own table, filled in the constructor; a type
 * without an entry gets the clear command at a run start and for video control, and an empty array
 * for the other events. Handlers receive the builder because they share state through it. The
 * finish flag suppresses results until the next start command, and type 143's hold keeps running
 * time and laps off the board until the clock moves.
 */
#include "scoreboardcommandbuilder.h"

#include "binarypayloads.h"
#include "bitmappages.h"
#include "resultspages.h"
#include "scoreboardlog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonValue>
#include <QTextCodec>

namespace {

const QByteArray clearCommand = QByteArrayLiteral("SCOREBOARD:CLEAR");
const QByteArray makeStartCommand = QByteArrayLiteral("SCOREBOARD:MAKESTART");
const QByteArray makeStopCommand = QByteArrayLiteral("SCOREBOARD:MAKESTOP");
const QByteArray showLogoCommand = QByteArrayLiteral("SCOREBOARD:SHOWLOGO");

// The start page is at most this long.
constexpr int startPageMaxBytes = 511;

int clampSeconds(int seconds, int limit)
{
    // Large values stick at the last one the format can show: with limit 360000 a longer run reads
    // 99:59:59. Negative values pass unchanged.
    return seconds >= limit ? limit - 1 : seconds;
}

QString hoursMinutesSeconds(int seconds, const char *format)
{
    // The format must take three ints; 3725 seconds gives 1, 2 and 5.
    return QString::asprintf(format, seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

QByteArray textOut(const char *prefix, const QString &value)
{
    return QByteArray(prefix) + value.toUtf8();
}

QByteArray clearHandler(ScoreboardCommandBuilder &, const QJsonObject &, int)
{
    return clearCommand;
}

QByteArray makeStartHandler(ScoreboardCommandBuilder &, const QJsonObject &, int)
{
    return makeStartCommand;
}

QByteArray emptyRunInfoHandler(ScoreboardCommandBuilder &, const QJsonObject &, int)
{
    return QByteArray();
}

QByteArray runtime108(ScoreboardCommandBuilder &, int seconds, int)
{
    // The literal is split after \x01 because "E" is a hex digit and would be taken into the
    // escape.
    return QByteArrayLiteral("SCOREBOARD:TEXTOUT,0,47,0,14,RUNTIM\x01"
                             "E \x05") +
           hoursMinutesSeconds(clampSeconds(seconds, 360000), "%02d:%02d:%02d").toUtf8() +
           QByteArrayLiteral("\r\n");
}

QByteArray runtime115(ScoreboardCommandBuilder &, int seconds, int)
{
    // Minutes and seconds only, so the limit is 100 minutes: 6000 s shows as 99:59.
    const int s = clampSeconds(seconds, 6000);
    return textOut("SCOREBOARD:TEXTOUT,0,194,3,16,", QString::asprintf("%02d:%02d", s / 60, s % 60));
}

QByteArray runtime123(ScoreboardCommandBuilder &, int seconds, int)
{
    return textOut("SCOREBOARD:TEXTOUT,0,113,3,16,",
                   hoursMinutesSeconds(clampSeconds(seconds, 360000), "%2d:%02d:%02d"));
}

QByteArray runtime125(ScoreboardCommandBuilder &, int seconds, int)
{
    return textOut("SCOREBOARD:TEXTOUT,0,209,3,16,",
                   hoursMinutesSeconds(clampSeconds(seconds, 360000), "%2d:%02d:%02d"));
}

QByteArray runtime146(ScoreboardCommandBuilder &, int seconds, int)
{
    return textOut("SCOREBOARD:TEXTOUT,0,177,3,16,",
                   hoursMinutesSeconds(clampSeconds(seconds, 360000), "%2d:%02d:%02d"));
}

bool startHoldTimeRunning(const ScoreboardCommandBuilder &builder)
{
    // Measured on the monotonic clock, so changing the system time neither shortens nor stretches
    // the hold.
    return builder.monotonicNowMs() - builder.startHoldSince < builder.startHoldMs;
}

// Type 143 keeps its running time off the board after the start page and a
// rolling start until the run's clock has started.
QByteArray runtime143(ScoreboardCommandBuilder &builder, int seconds, int)
{
    const int s = clampSeconds(seconds, 360000);
    if (builder.startHoldActive) {
        if (startHoldTimeRunning(builder))
            return QByteArray();
        // With finish type 1 the clock starts at the run's length, otherwise at 0. For a 600 s
        // run, 600 keeps the hold and 599 ends it.
        const bool clockStill = builder.runFinishType == 1 ? s == builder.runFinishParam : s == 0;
        if (clockStill)
            return QByteArray();
        // This call spends its command on wiping the start page; the time itself follows with the
        // next call.
        builder.startHoldActive = false;
        return clearCommand;
    }
    return textOut("SCOREBOARD:TEXTOUT:FONT,0,3,0,25,8,", hoursMinutesSeconds(s, "%02d:%02d:%02d"));
}

QString lapsText(const QJsonObject &runInfo)
{
    return QString::asprintf(" %4d  ", runInfo.value(QLatin1String("lapsToGo")).toInt(0));
}

QByteArray lapsToGo143(ScoreboardCommandBuilder &builder, const QJsonObject &runInfo, int)
{
    if (builder.startHoldActive) {
        // A missing timeElapsed counts as 0 and keeps the hold. runtime143 shares the flag, so
        // whichever handler sees the clock moving first ends the hold for both.
        if (startHoldTimeRunning(builder) || runInfo.value(QLatin1String("timeElapsed")).toInt(0) == 0)
            return QByteArray();
        builder.startHoldActive = false;
    }
    return textOut("SCOREBOARD:TEXTOUT:FONT,0,0,0,25,8,", lapsText(runInfo));
}

QByteArray lapsToGo146(ScoreboardCommandBuilder &, const QJsonObject &runInfo, int)
{
    return textOut("SCOREBOARD:TEXTOUT,0,177,3,16,", lapsText(runInfo));
}

QByteArray startLights143(ScoreboardCommandBuilder &builder, const QJsonObject &startInfo, int serial)
{
    // The other serials of the start sequence give no command on this board.
    if (serial != 15)
        return QByteArray();
    const QJsonValue variant = startInfo.value(QLatin1String("startVariant"));
    if (variant == QJsonValue(QStringLiteral("STANDING_START")))
        return makeStartCommand;
    if (variant == QJsonValue(QStringLiteral("ROLLING_START")))
        return makeStopCommand;
    if (variant == QJsonValue(QStringLiteral("ROLLING_START_GO"))) {
        // Both running-time handlers stay silent for at least 5000 ms from now, and after that
        // until the run's clock moves.
        builder.startHoldActive = true;
        builder.startHoldMs = 5000;
        builder.startHoldSince = builder.monotonicNowMs();
        return QByteArrayLiteral("SCOREBOARD:MAKESTART2");
    }
    return QByteArray();
}

// Drops the last character of a text, both halves of a surrogate pair.
void chopCharacter(QString &text)
{
    // Removing half of a pair would leave a lone surrogate that no codec can encode.
    const bool pair = text.size() >= 2 && text.at(text.size() - 1).isLowSurrogate() &&
                      text.at(text.size() - 2).isHighSurrogate();
    text.chop(pair ? 2 : 1);
}

// The run name cut by whole characters until its bytes fit into `budget`.
QByteArray fittedRunName(const ScoreboardCommandBuilder &builder, QString name, int budget)
{
    // Cuts a very long name near the budget at once, so the loop below does not re-encode it for
    // every surplus character.
    if (name.size() > budget + 1)
        name.truncate(budget + 1);
    // The cut may have fallen inside a surrogate pair; its leftover first half goes too.
    if (!name.isEmpty() && name.at(name.size() - 1).isHighSurrogate())
        name.chop(1);
    QByteArray bytes = builder.encodeRunText(name);
    // The budget is in bytes and the name in characters, so the length is measured again after
    // each removal.
    while (bytes.size() > budget) {
        chopCharacter(name);
        bytes = builder.encodeRunText(name);
    }
    return bytes;
}

QByteArray startPage143(ScoreboardCommandBuilder &builder, const QJsonObject &runInfo, int)
{
    const bool warmup = runInfo.value(QLatin1String("flagState")) == QJsonValue(QStringLiteral("warmup"));
    // Once the run is neither waiting for its first passing nor in warm-up, the start page is
    // over: the hold is dropped and the board cleared.
    if (!(runInfo.value(QLatin1String("waitFirstPassing")).toBool(false) || warmup)) {
        builder.startHoldActive = false;
        return clearCommand;
    }
    QString runName = runInfo.value(QLatin1String("runName")).toString().toUpper();
    runName.replace(QStringLiteral("№"), QStringLiteral(" "));

    const QJsonValue lightsVariant = runInfo.value(QLatin1String("startLightsVariant"));
    const bool lightsVariantIsOne = lightsVariant.isDouble() && lightsVariant.toDouble() == 1.0;
    // An absent key counts as undefined, a JSON null does not. In the remaining cases no text is
    // written, yet the hold below is still set.
    const bool nameWritten = lightsVariant.isUndefined() ||
                             lightsVariant == QJsonValue(QStringLiteral("ROLLING_START")) ||
                             (lightsVariantIsOne && warmup);
    // The default −1 matches neither finish type, so no length is added to the name.
    const int finishType = runInfo.value(QLatin1String("finishType")).toInt(-1);
    const int finishParam = runInfo.value(QLatin1String("finishParam")).toInt(0);

    QByteArray command;
    if (nameWritten) {
        QByteArray prefix;
        QByteArray suffix;
        // Without a race id the run's length follows the name: whole minutes for type 1 (90 s
        // gives 1), the plain parameter for type 2.
        if (runInfo.value(QLatin1String("raceId")).toInt(-1) == -1) {
            prefix = QByteArrayLiteral("SCOREBOARD:TEXTOUTCLR:FONT,0,0,4,25,12,");
            if (finishType == 1 || finishType == 2) {
                const QString unit = finishType == 1
                                         ? QCoreApplication::translate("ScoreboardCommandBuilder", "мин.")
                                         : QCoreApplication::translate("ScoreboardCommandBuilder", "кр.");
                const int amount = finishType == 1 ? finishParam / 60 : finishParam;
                suffix = QByteArray(" - ") + QByteArray::number(amount) + ' ' + builder.encodeRunText(unit);
            }
        } else {
            prefix = QByteArrayLiteral("SCOREBOARD:TEXTOUTCLR:FONT,0,0,4,-25,12,");
        }
        // The name alone gives way, so the length stays readable. With a 39-byte prefix and the
        // suffix " - 10 мин." of 10 bytes in windows-1251, 511 − 49 leaves 462 bytes.
        const int budget = startPageMaxBytes - prefix.size() - suffix.size();
        command = prefix + fittedRunName(builder, runName, budget) + suffix;
    }
    // runtime143 compares the clock with the two values stored here, so they must belong to the
    // run whose page is shown.
    builder.startHoldActive = true;
    builder.runFinishParam = finishParam;
    builder.runFinishType = finishType;
    return command;
}

QByteArray finishFlag(ScoreboardCommandBuilder &builder, const QJsonObject &, int)
{
    // From here resultsCommand returns nothing, so results cannot replace the finish picture
    // before the next start command.
    builder.finishShown = true;
    return makeStopCommand;
}

QByteArray videoClear(ScoreboardCommandBuilder &, const QJsonObject &)
{
    return clearCommand;
}

QByteArray videoShowLogo(ScoreboardCommandBuilder &builder, const QJsonObject &)
{
    // videoClear leaves this flag as it was; showing the logo turns it on.
    builder.videoMode = true;
    return showLogoCommand;
}

QByteArray videoPlay147(ScoreboardCommandBuilder &, const QJsonObject &request)
{
    const QString video = request.value(QLatin1String("command")).toString();
    // A missing or non-text "command" gives no command instead of a play command without a name.
    if (video.isEmpty())
        return QByteArray();
    return QStringLiteral("SCOREBOARD:PLAYVIDEO:%1").arg(video).toUtf8();
}

template <typename Handler, typename... Args>
QByteArray dispatch(const QMap<int, Handler> &table, int scoreboardType, const QByteArray &fallback,
                    ScoreboardCommandBuilder &builder, Args &&...args)
{
    // A const lookup: asking for an unknown type adds no empty handler to the table, as operator[]
    // would.
    const auto entry = table.constFind(scoreboardType);
    if (entry == table.constEnd())
        return fallback;
    return (*entry)(builder, std::forward<Args>(args)...);
}

template <typename Handler>
void fill(QMap<int, Handler> &table, std::initializer_list<int> types, Handler handler)
{
    // Inserting replaces an earlier entry, so a type listed twice in one table ends up with the
    // later handler.
    for (const int type : types)
        table.insert(type, handler);
}

} // namespace

// The codec belongs to Qt and is not deleted here. It may be null, which encodeRunText allows for.
ScoreboardCommandBuilder::ScoreboardCommandBuilder() : codec(QTextCodec::codecForName("windows-1251"))
{
    if (!codec)
        qCWarning(lcScoreboard) << "No windows-1251 codec: scoreboard texts lose their Cyrillic letters";
    // These types would get the same command from the fallback in startRunCommand; listing them
    // shows that they are meant to be cleared.
    fill<StartRunHandler>(
        startRunHandlers,
        {0, 108, 115, 117, 135, 123, 129, 125, 145, 147, 148, 149, 155, 157, 162, 150, 152, 154},
        clearHandler);
    // Type 143 writes a start page instead, and this also arms its hold.
    fill<StartRunHandler>(startRunHandlers, {143}, startPage143);
    fill<StartRunHandler>(startRunHandlers, {144, 146}, makeStartHandler);

    fill<StartLightsHandler>(startLightsHandlers, {143}, startLights143);

    fill<RuntimeHandler>(runtimeHandlers, {108}, runtime108);
    fill<RuntimeHandler>(runtimeHandlers, {115}, runtime115);
    fill<RuntimeHandler>(runtimeHandlers, {123, 129, 144}, runtime123);
    fill<RuntimeHandler>(runtimeHandlers, {125}, runtime125);
    fill<RuntimeHandler>(runtimeHandlers, {143}, runtime143);
    fill<RuntimeHandler>(runtimeHandlers, {146}, runtime146);

    // The entry gives the same empty result as the fallback.
    fill<LapsToGoHandler>(lapsToGoHandlers, {108}, emptyRunInfoHandler);
    fill<LapsToGoHandler>(lapsToGoHandlers, {143}, lapsToGo143);
    fill<LapsToGoHandler>(lapsToGoHandlers, {146}, lapsToGo146);

    fill<ResultsHandler>(resultsHandlers, {0}, typeZeroResultsPage);
    fill<ResultsHandler>(resultsHandlers, {117, 135}, lanePage117);
    fill<ResultsHandler>(resultsHandlers, {148}, lanePage148);
    fill<ResultsHandler>(resultsHandlers, {149}, lanePage149);
    fill<ResultsHandler>(resultsHandlers, {150}, lanePage150);
    fill<ResultsHandler>(resultsHandlers, {155}, lanePage155);
    fill<ResultsHandler>(resultsHandlers, {157}, lanePage157);
    fill<ResultsHandler>(resultsHandlers, {162}, lanePage162);
    fill<ResultsHandler>(resultsHandlers, {108}, standingsPage108);
    fill<ResultsHandler>(resultsHandlers, {115}, standingsPage115);
    fill<ResultsHandler>(resultsHandlers, {123}, standingsPage123);
    fill<ResultsHandler>(resultsHandlers, {125}, standingsPage125);
    fill<ResultsHandler>(resultsHandlers, {129}, standingsPage129);
    fill<ResultsHandler>(resultsHandlers, {144}, standingsPage144);
    fill<ResultsHandler>(resultsHandlers, {145}, standingsPage145);
    fill<ResultsHandler>(resultsHandlers, {146}, standingsPage146);
    fill<ResultsHandler>(resultsHandlers, {152}, binaryResults152);
    fill<ResultsHandler>(resultsHandlers, {154}, binaryResults154);

    // Only these types can set finishShown, so results of the other types are never held back by
    // it.
    fill<FinishFlagHandler>(finishFlagHandlers, {143, 144, 146}, finishFlag);

    fill<VideoControlHandler>(videoControlHandlers, {0}, typeZeroLogoPage);
    // Types that clear for video control; those that show a logo, play a video or take binary
    // payloads follow.
    fill<VideoControlHandler>(videoControlHandlers,
                              {108, 115, 123, 129, 125, 143, 144, 145, 146, 149, 155, 157, 162}, videoClear);
    fill<VideoControlHandler>(videoControlHandlers, {117, 135, 148, 150}, videoShowLogo);
    fill<VideoControlHandler>(videoControlHandlers, {147}, videoPlay147);
    fill<VideoControlHandler>(videoControlHandlers, {152}, binaryVideoControl152);
    fill<VideoControlHandler>(videoControlHandlers, {154}, binaryClear154);

    fill<RunClosedHandler>(runClosedHandlers, {0}, typeZeroRunClosed);
    fill<RunClosedHandler>(runClosedHandlers, {154}, binaryRunClosed154);

    monotonicClock = [] {
        // A new timer per call is enough: msecsSinceReference counts from the system's fixed
        // reference, so values from separate calls can be subtracted.
        QElapsedTimer timer;
        timer.start();
        return timer.msecsSinceReference();
    };
}

QByteArray ScoreboardCommandBuilder::startRunCommand(const QJsonObject &runInfo, int scoreboardType)
{
    // Cleared before the lookup, so results flow again even for a type without its own start
    // handler.
    finishShown = false;
    return dispatch(startRunHandlers, scoreboardType, clearCommand, *this, runInfo, scoreboardType);
}

QByteArray ScoreboardCommandBuilder::startLightsCommand(const QJsonObject &startInfo, int scoreboardType,
                                                        int serial)
{
    // Any start-lights event lifts the block on results, including one whose serial produces no
    // command.
    finishShown = false;
    return dispatch(startLightsHandlers, scoreboardType, QByteArray(), *this, startInfo, serial);
}

QByteArray ScoreboardCommandBuilder::runtimeCommand(int seconds, int scoreboardType)
{
    return dispatch(runtimeHandlers, scoreboardType, QByteArray(), *this, seconds, scoreboardType);
}

QByteArray ScoreboardCommandBuilder::lapsToGoCommand(const QJsonObject &runInfo, int scoreboardType)
{
    return dispatch(lapsToGoHandlers, scoreboardType, QByteArray(), *this, runInfo, scoreboardType);
}

QByteArray ScoreboardCommandBuilder::resultsCommand(const QJsonObject &runDocument, int scoreboardType,
                                                    int cycleStep, int node, bool lanesSwapped)
{
    // The handler is not called at all here, so whatever state it would change stays as it is.
    if (finishShown)
        return QByteArray();
    return dispatch(resultsHandlers, scoreboardType, QByteArray(), *this, runDocument, cycleStep, node,
                    lanesSwapped);
}

QByteArray ScoreboardCommandBuilder::cycleResultsCommand(int scoreboardType, int cycleStep, int node,
                                                         const QJsonObject &runDocument, bool lanesSwapped)
{
    // The same path as resultsCommand with the arguments in another order, so the finish flag
    // blocks cycling pages too.
    return resultsCommand(runDocument, scoreboardType, cycleStep, node, lanesSwapped);
}

QByteArray ScoreboardCommandBuilder::finishFlagCommand(const QJsonObject &runInfo, int scoreboardType)
{
    return dispatch(finishFlagHandlers, scoreboardType, QByteArray(), *this, runInfo, scoreboardType);
}

QByteArray ScoreboardCommandBuilder::videoControlCommand(int scoreboardType, const QJsonObject &request)
{
    // An unknown type is cleared, and the builder's video mode stays as it was.
    return dispatch(videoControlHandlers, scoreboardType, clearCommand, *this, request);
}

QByteArray ScoreboardCommandBuilder::runClosedCommand(int scoreboardType)
{
    return dispatch(runClosedHandlers, scoreboardType, QByteArray(), *this);
}

QByteArray ScoreboardCommandBuilder::encodeRunText(const QString &text) const
{
    // Without the codec (a Qt built without ICU) Latin-1 keeps the Latin letters and digits.
    QByteArray bytes = codec ? codec->fromUnicode(text) : text.toLatin1();
    for (char &byte : bytes) {
        // Bytes below 0x20 are gaps and 0x80 and 0x81 are position codes in page texts, so names
        // must not contain them. Each becomes one blank, which leaves the length unchanged for
        // callers that fit text to a width.
        const quint8 value = quint8(byte);
        if (value < 0x20 || value == 0x80 || value == 0x81)
            byte = ' ';
    }
    return bytes;
}

void ScoreboardCommandBuilder::setMonotonicClock(MonotonicClock clock)
{
    // startHoldSince keeps its value from the previous clock, so exchange the clock before a hold
    // begins. The new one must return milliseconds that do not run backwards.
    monotonicClock = std::move(clock);
}

qint64 ScoreboardCommandBuilder::monotonicNowMs() const
{
    return monotonicClock();
}
