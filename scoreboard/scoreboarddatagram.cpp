/*
 * Recognises the forms in which a scoreboard announces itself and turns each into the same set of
 * fields plus a JSON state. decode tries the full text form, then the short one, then the binary
 * one, and the first match wins. The text forms are read by a small scanner that follows sscanf
 * but works on a sized byte array and refuses numbers beyond int. A datagram of no known form
 * keeps its bytes and gets no kind here.
 */
#include "scoreboarddatagram.h"

#include "sendercheck.h"

#include <QJsonDocument>

#include <climits>

namespace {

bool isScanfSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one %d at `pos`; false when there is no number or it is beyond int.
bool scanNumber(const QByteArray &text, int &pos, int &value)
{
    const int size = text.size();
    while (pos < size && isScanfSpace(text.at(pos)))
        ++pos;
    // Works on a copy of the position, so a sign without digits is not consumed.
    int at = pos;
    bool negative = false;
    if (at < size && (text.at(at) == '+' || text.at(at) == '-')) {
        negative = text.at(at) == '-';
        ++at;
    }
    qint64 magnitude = 0;
    int digits = 0;
    bool tooLarge = false;
    while (at < size && text.at(at) >= '0' && text.at(at) <= '9') {
        // Adding stops once the limit is passed, so a long row of digits cannot overflow the 64
        // bits; the digits are still stepped over.
        if (!tooLarge) {
            magnitude = magnitude * 10 + (text.at(at) - '0');
            // One more than INT_MAX is let through for the negative side: 2147483648 passes here,
            // is accepted with a minus, and is refused below without one.
            tooLarge = magnitude > qint64(INT_MAX) + 1;
        }
        ++digits;
        ++at;
    }
    if (digits == 0)
        return false;
    const qint64 signedValue = negative ? -magnitude : magnitude;
    if (tooLarge || signedValue > INT_MAX || signedValue < INT_MIN)
        return false;
    value = int(signedValue);
    pos = at;
    return true;
}

bool isBinaryAnnouncement(const QByteArray &data)
{
    // The size comes first because the bytes up to index 14 are read after it.
    return data.size() >= 15 && quint8(data.at(0)) == 0xAA && quint8(data.at(1)) == 0x55 &&
           quint8(data.at(13)) == 0xDE && quint8(data.at(14)) == 0xAD && quint8(data.at(4)) == 3;
}

// The ":TEMPS:" object and the ":PLAYVIDEO:" flag of a text announcement.
void addBoardExtras(QJsonObject &state, const QByteArray &data)
{
    const QString text = QString::fromUtf8(data);
    if (data.contains(":TEMPS:")) {
        // Takes what lies between the first marker and a second one, if any. The video flag may
        // follow the object and would spoil the JSON: {"a":1}:PLAYVIDEO: becomes {"a":1}. Text
        // that does not parse to an object adds nothing.
        QString temperatures = text.split(QStringLiteral(":TEMPS:"), Qt::KeepEmptyParts).value(1);
        temperatures.remove(QStringLiteral(":PLAYVIDEO:"));
        const QJsonDocument document = QJsonDocument::fromJson(temperatures.toUtf8());
        if (document.isObject())
            state.insert(QStringLiteral("temperatures"), document.object());
    }
    if (data.contains(":PLAYVIDEO:"))
        state.insert(QStringLiteral("canPlayVideo"), true);
}

quint16 shortFormReplyPort(quint16 port)
{
    // A sender on one of these three ports is answered there; one on port 5000, say, is answered
    // on 2309.
    return (port == 1309 || port == 7309 || port == 17309) ? port : quint16(2309);
}

} // namespace

// Knows %d, %*d and literal characters only, and a literal must match exactly. Returns how many
// numbers were stored, skipped ones not counted, so `numbers` needs room for every plain %d. Text
// left over after the format is ignored: callers compare the count to see whether a form fits.
int scanScoreboardNumbers(const QByteArray &text, const char *format, int *numbers)
{
    int pos = 0;
    int stored = 0;
    for (const char *f = format; *f; ++f) {
        if (*f == '%') {
            const bool skip = f[1] == '*';
            f += skip ? 2 : 1; // at the 'd'
            int value = 0;
            if (!scanNumber(text, pos, value))
                return stored;
            if (!skip)
                numbers[stored++] = value;
            continue;
        }
        if (pos >= text.size() || text.at(pos) != *f)
            return stored;
        ++pos;
    }
    return stored;
}

ScoreboardDatagram ScoreboardDatagram::decode(const QByteArray &data, const QHostAddress &sender,
                                              quint16 port)
{
    ScoreboardDatagram result;
    result.data = data;
    const QString senderText = SenderCheck::plainAddress(sender).toString();

    int full[4] = {0, 0, 0, 0};
    // Scanned apart from the three numbers because the port is optional: in
    // SCOREBOARD:7:1:5:TEMPS: the fourth number fails while the three-number form still matches.
    const bool portAnnounced = scanScoreboardNumbers(data, "SCOREBOARD:%d:%d:%d:%d", full) == 4;
    int three[3] = {0, 0, 0};
    if (scanScoreboardNumbers(data, "SCOREBOARD:%d:%d:%d", three) == 3) {
        result.kind = FullAnnouncement;
        result.type = three[0];
        result.node = three[1];
        result.serial = three[2];
        result.id = QStringLiteral("%1:%2:%3").arg(result.type).arg(result.node).arg(result.serial);
        // A port outside 1..65535 would be cut to some other port: the sender's is used.
        const bool portUsable = portAnnounced && full[3] > 0 && full[3] <= 65535;
        result.replyPort = portUsable ? quint16(full[3]) : port;
        result.state = QJsonObject{{QStringLiteral("connected"), true},
                                   {QStringLiteral("scoreboardType"), result.type},
                                   {QStringLiteral("scoreboardNodeId"), result.node},
                                   {QStringLiteral("scoreboardSerialNum"), result.serial},
                                   {QStringLiteral("scoreboardId"), result.id},
                                   {QStringLiteral("scoreboardIPAddress"), senderText}};
        addBoardExtras(result.state, data);
        return result;
    }

    int type = 0;
    // An acknowledgement also starts with the prefix and a number; it must stay an answer and not
    // register a board.
    if (scanScoreboardNumbers(data, "SCOREBOARD:%d", &type) == 1 && !data.contains("ACK")) {
        int number = 0;
        const bool underscoreForm = scanScoreboardNumbers(data, "SCOREBOARD:%*d:_:%d", &number) == 1;
        result.kind = ShortAnnouncement;
        result.type = type;
        result.node = underscoreForm ? number : 0;
        result.serial = 0;
        // The number stands in the serial's place: SCOREBOARD:7:_:3 gives 7:0:3, the same id as a
        // full announcement of type 7, node 0, serial 3. Without the underscore form the node is
        // 0.
        result.id = QStringLiteral("%1:0:%2").arg(type).arg(result.node);
        result.replyPort = shortFormReplyPort(port);
        if (underscoreForm)
            result.state.insert(QStringLiteral("scoreboardSerialNum"), number);
        result.state.insert(QStringLiteral("connected"), true);
        result.state.insert(QStringLiteral("scoreboardType"), type);
        result.state.insert(QStringLiteral("scoreboardId"), result.id);
        result.state.insert(QStringLiteral("scoreboardIPAddress"), senderText);
        addBoardExtras(result.state, data);
        return result;
    }

    if (isBinaryAnnouncement(data)) {
        // Low byte first: 98 00 in hex is 152.
        const int announcedType = quint8(data.at(5)) | (quint8(data.at(6)) << 8);
        result.kind = BinaryAnnouncement;
        // Every type but 152 is treated as 154, and the bytes are changed to match, so that the
        // controller reads the same type as the registry. The caller's array is untouched, since
        // result.data detaches on writing.
        result.type = announcedType == 152 ? 152 : 154;
        if (result.type != announcedType) {
            result.data[5] = char(154);
            result.data[6] = 0;
        }
        result.node = quint8(data.at(2));
        result.serial = 0;
        result.id = QStringLiteral("%1:%2:0").arg(result.type).arg(result.node);
        result.replyPort = 1309;
        result.state = QJsonObject{{QStringLiteral("connected"), true},
                                   {QStringLiteral("scoreboardType"), result.type},
                                   {QStringLiteral("scoreboardId"), result.id},
                                   {QStringLiteral("scoreboardIPAddress"), senderText}};
    }
    return result;
}
