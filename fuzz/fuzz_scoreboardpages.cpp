// Run documents, standings and run information built from the input bytes, into
// every scoreboard type's command for every event; the bytes left over into the
// text renderer on a page of any size. Pages keep their limits: the start page
// within 511 bytes, radio frames of 33 bytes, type-0 uploads of 147 bytes, and no
// zero byte in a text command, whatever the run data holds.
#include "bitmapfont.h"
#include "fuzzsupport.h"
#include "scoreboardcommandbuilder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Turns the input into typed values, front to back, with each call consuming the bytes it needs.
// The order of calls therefore defines what an input means, and changing it gives saved inputs
// another meaning. The bytes are not copied, so they must outlive the reader.
class Reader
{
public:
    Reader(const uint8_t *data, size_t size) : data(data), size(size) {}

    // Past the end it returns 0 instead of failing, so a short input still builds a full set of
    // arguments.
    quint8 byte() { return position < size ? data[position++] : 0; }
    bool flag() { return byte() & 1; }

    // The first byte picks the form, so the extremes of int come up often instead of by rare luck.
    // Bytes 4 and 10 give -10. On exhausted input the form is 0 and the result INT_MIN, not zero.
    int number()
    {
        switch (byte() % 7) {
        case 0:
            return INT_MIN;
        case 1:
            return INT_MAX;
        case 2:
            return 0;
        case 3:
            return byte();
        case 4:
            return -int(byte());
        case 5:
            return qint16(byte() | byte() << 8);
        default:
            return int(quint32(byte()) | quint32(byte()) << 8 | quint32(byte()) << 16 |
                       quint32(byte()) << 24);
        }
    }

    // Up to 39 characters in one of four forms. Exhausted input gives length 0 and so an empty
    // text.
    QString text()
    {
        const int length = byte() % 40;
        const int form = byte() % 4;
        QString result;
        for (int k = 0; k < length; ++k) {
            const quint8 b = byte();
            switch (form) {
            case 0: // bytes read as UTF-8 below
                result += QChar(b);
                break;
            case 1: // any UTF-16 unit, lone surrogates included
                result += QChar(ushort(b | byte() << 8));
                break;
            case 2: // Cyrillic, with Ђ and Ѓ among them
                result += QChar(0x0400 + b);
                break;
            default:
                result += QChar('0' + b % 10);
                break;
            }
        }
        // Form 0 stored each byte as the character of the same code, so toLatin1 gives back the
        // exact bytes and fromUtf8 then decodes them. Malformed sequences become replacement
        // characters.
        return form == 0 ? QString::fromUtf8(result.toLatin1()) : result;
    }

    // The type is chosen without regard to the key it will be stored under, so a field may hold a
    // number, text or boolean where another is expected. Exhausted input yields Undefined.
    QJsonValue value()
    {
        switch (byte() % 6) {
        case 0:
            return QJsonValue(QJsonValue::Undefined);
        case 1:
            return number();
        case 2:
            return text();
        case 3:
            return number() / 7.0;
        case 4:
            return flag();
        default:
            return QJsonValue(QJsonValue::Null);
        }
    }

    // An Undefined value leaves the key out, which is how documents with missing fields arise;
    // Null is inserted as a present key.
    void put(QJsonObject &object, const char *key)
    {
        const QJsonValue v = value();
        if (!v.isUndefined())
            object.insert(QLatin1String(key), v);
    }

    // Copies what is left without advancing the position, so a second call would return the same
    // bytes.
    QByteArray rest() const
    {
        return position < size
                   ? QByteArray(reinterpret_cast<const char *>(data + position), int(size - position))
                   : QByteArray();
    }

private:
    const uint8_t *data;
    size_t size;
    size_t position = 0;
};

// racerData is always an object, but any of its fields, like those of the lane, may be missing or
// of another type.
QJsonObject lane(Reader &in)
{
    QJsonObject racer;
    for (const char *key : {"num", "name", "city"})
        in.put(racer, key);
    QJsonObject result{{"racerData", racer}};
    for (const char *key : {"rtValue", "_60ftValue", "etValue", "etRtValue", "spdValue", "_18MileValue",
                            "dialInTime", "finishStatus"})
        in.put(result, key);
    return result;
}

QJsonArray standings(Reader &in)
{
    QJsonArray entries;
    const int count = in.byte() % 24;
    for (int k = 0; k < count; ++k) {
        // A multiple of 8 puts a bare value in place of an entry, so the builder also meets
        // standings whose elements are not objects.
        if (in.byte() % 8 == 0) {
            entries.append(in.value());
            continue;
        }
        QJsonObject entry;
        for (const char *key : {"num", "laps", "bestLapTime", "lastLapTime", "raceDiff", "qualDiff"})
            in.put(entry, key);
        QJsonArray laps;
        const int lapCount = in.byte() % 6;
        for (int l = 0; l < lapCount; ++l) {
            QJsonObject lap;
            for (const char *key : {"lapNum", "lapTime", "lapTimestamp"})
                in.put(lap, key);
            laps.append(lap);
        }
        // Every entry built as an object carries a lapsList array, with 0 to 5 laps.
        entry.insert(QLatin1String("lapsList"), laps);
        entries.append(entry);
    }
    return entries;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Types 0, 147, 152 and 154 have checks of their own in the loop below; the others share the rules
// for text commands.
const int types[] = {0,   108, 115, 117, 123, 125, 129, 135, 143, 144, 145,
                     146, 147, 148, 149, 150, 152, 154, 155, 157, 162, 999};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in(data, size);
    const bool swapped = in.flag();
    const int cycleStep = in.number();
    const int node = in.number();
    const int seconds = in.number();
    // Widened before multiplying, since number() may return INT_MAX and the product 2147483647000
    // does not fit an int.
    const qint64 clockMs = qint64(in.number()) * 1000;

    // The braces fix the reading order: left lane, right lane, then standings, then the keys of
    // the loop below.
    QJsonObject document{{"left", lane(in)}, {"right", lane(in)}, {"results", standings(in)}};
    for (const char *key : {"sortMode", "raceId", "runState", "isEmpty", "waitFirstPassing", "flagState",
                            "runName", "startLightsVariant", "finishType", "finishParam", "lapsToGo",
                            "timeElapsed", "startVariant", "command"})
        in.put(document, key);

    // One builder serves all types in turn, so whatever state a call leaves behind reaches the
    // calls for the next type.
    ScoreboardCommandBuilder builder;
    builder.nodeId = node;
    builder.setMonotonicClock([clockMs] { return clockMs; });
    for (const int type : types) {
        const QByteArray startPage = builder.startRunCommand(document, type);
        check(startPage.size() <= 511);
        QVector<QByteArray> texts = {
            startPage, builder.startLightsCommand(document, type, 15), builder.runtimeCommand(seconds, type),
            builder.lapsToGoCommand(document, type), builder.finishFlagCommand(document, type)};
        // Cleared here so that resultsCommand starts with false for every type, whatever the calls
        // before it left.
        builder.finishShown = false;
        const QByteArray results = builder.resultsCommand(document, type, cycleStep, node, swapped);
        const QByteArray cycled = builder.cycleResultsCommand(type, cycleStep, node, document, !swapped);
        const QByteArray video = builder.videoControlCommand(type, document);
        const QByteArray closed = builder.runClosedCommand(type);
        // The fixed-size frames and uploads are checked by length and kept out of texts, as the
        // zero-byte rule is not applied to them. The five commands already in texts are checked
        // for every type, these included.
        if (type == 152 || type == 154) {
            for (const QByteArray &frame : {results, cycled})
                check(frame.size() == 33);
            check(video.size() == 33);
        } else if (type == 0) {
            // Type 0 may have no results to send, so empty is accepted here, but not for its video
            // and closed commands.
            check(results.isEmpty() || results.size() == 147);
            check(video.size() == 147 && closed.size() == 147);
        } else {
            texts << results << cycled;
            // The video command of type 147 is left out of the zero-byte check; its results are
            // still checked.
            if (type != 147)
                texts << video;
        }
        for (const QByteArray &text : texts)
            check(!text.contains('\0'));
    }

    // The renderer on a page of any shape, with the same text as markup.
    const int widthBytes = 1 + in.byte() % 32;
    // Height may be 0, which gives an empty buffer. Bytes 33 and 64, for example, make a page 16
    // pixels wide and 0 high.
    const int height = in.byte() % 64;
    QByteArray pixels(widthBytes * height, '\0');
    // The page points into pixels, so that array must not be resized or destroyed while drawing.
    PageBitmap page{reinterpret_cast<quint8 *>(pixels.data()), widthBytes * 8, height, in.number()};
    // Positions and line height may be any int, so the text can start far outside the page.
    // Nothing is asserted after drawing; a write beyond the buffer shows only as a crash or a
    // sanitizer report.
    const int x0 = in.number();
    const int y0 = in.number();
    const int lineHeight = in.number();
    const bool singleLine = in.flag();
    const QByteArray text = in.rest();
    ScoreboardCommandBuilder::drawText(text, x0, y0, singleLine, lineHeight, smallFont, page);
    // Each glyph takes three bytes: character, x and y. The signed x is multiplied by 4, so it
    // runs from -512 to 508 and passes both edges of the widest page, 256 pixels. The limit on k
    // allows at most 22 glyphs, and one or two bytes left at the end are ignored.
    for (int k = 0; k + 2 < text.size() && k < 64; k += 3)
        ScoreboardCommandBuilder::drawGlyph(quint8(text.at(k)), qint8(text.at(k + 1)) * 4,
                                            qint8(text.at(k + 2)), smallFont, page);
    return 0;
}
