// Scoreboard datagrams from the network (port 4309, or passed on by the timing link)
// read by the registry's decoder with a sender port from the first two bytes, and by
// the per-scoreboard controllers' answer reader of a text and a radio board. An
// announcement must name an id built from its numbers, a port to answer, and a state
// that says so; no number may come from beyond int.
#include "abstractscoreboardcontroller.h"
#include "fuzzsupport.h"
#include "scoreboarddatagram.h"

#include <QHostAddress>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

namespace {

AbstractScoreboardController *textBoard = nullptr;
AbstractScoreboardController *radioBoard = nullptr;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::startApplication(argc, argv);
    // Idle controllers: their answer reader runs here, their own thread only waits.
    textBoard = new AbstractScoreboardController(QStringLiteral("143:2:15"));
    radioBoard = new AbstractScoreboardController(QStringLiteral("152:10:0"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const quint16 port = quint16(data[0] | (data[1] << 8));
    const QByteArray bytes(reinterpret_cast<const char *>(data + 2), int(size - 2));
    const QHostAddress sender(QStringLiteral("::ffff:127.0.0.9"));
    const ScoreboardDatagram datagram = ScoreboardDatagram::decode(bytes, sender, port);

    require(datagram.data.size() == bytes.size());
    if (datagram.isAnnouncement()) {
        require(datagram.replyPort != 0 || port == 0);
        require(datagram.state.value(QLatin1String("connected")).toBool());
        require(datagram.state.value(QLatin1String("scoreboardId")).toString() == datagram.id);
        require(datagram.state.value(QLatin1String("scoreboardType")).toInt() == datagram.type);
        require(datagram.state.value(QLatin1String("scoreboardIPAddress")).toString() ==
                QLatin1String("127.0.0.9"));
        switch (datagram.kind) {
        case ScoreboardDatagram::FullAnnouncement:
            require(bytes.startsWith("SCOREBOARD:"));
            require(datagram.id ==
                    QStringLiteral("%1:%2:%3").arg(datagram.type).arg(datagram.node).arg(datagram.serial));
            break;
        case ScoreboardDatagram::ShortAnnouncement:
            require(bytes.startsWith("SCOREBOARD:") && !bytes.contains("ACK"));
            require(datagram.id == QStringLiteral("%1:0:%2").arg(datagram.type).arg(datagram.node));
            require(datagram.replyPort == 2309 || datagram.replyPort == port);
            break;
        case ScoreboardDatagram::BinaryAnnouncement:
            require(datagram.type == 152 || datagram.type == 154);
            require(datagram.replyPort == 1309);
            require((quint8(datagram.data.at(5)) | (quint8(datagram.data.at(6)) << 8)) == datagram.type);
            break;
        case ScoreboardDatagram::Answer:
            break;
        }
    } else {
        require(datagram.data == bytes);
    }

    textBoard->scoreboardAnswerReceived(bytes);
    radioBoard->scoreboardAnswerReceived(bytes);
    return 0;
}
