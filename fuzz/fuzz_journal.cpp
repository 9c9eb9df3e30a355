// What the journal and the server link's facade read from outside: a journal file
// read in chunks of ten lines as an upload reads it, a position file, a journal
// upload reply and the offset it confirms, a race name for a journal file, a
// "raceLoaded" reply made into the race document, and a WebSocket frame read by the
// facade.
#include "fuzzsupport.h"
#include "hostreplies.h"
#include "journalformat.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::startApplication(argc, argv);
    return 0;
}

namespace {

void readJournal(const QByteArray &bytes)
{
    QByteArray content = bytes;
    QBuffer journal(&content);
    journal.open(QIODevice::ReadOnly | QIODevice::Text);
    qint64 position = 0;
    while (!journal.atEnd()) {
        QJsonArray items;
        for (int i = 0; i < JournalFormat::chunkLines && !journal.atEnd(); ++i) {
            // Each line is its own JSON text, so the repeated-key rule goes line by line.
            const QByteArray line = journal.readLine();
            if (!FuzzSupport::repeatsKey(line))
                JournalFormat::addLogItem(items, line);
        }
        // Every chunk moves on and stays within the file.
        if (journal.pos() <= position || journal.pos() > content.size() ||
            items.size() > JournalFormat::chunkLines)
            std::abort();
        position = journal.pos();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    if (data[0] % 6 != 0 && data[0] % 6 != 4 && FuzzSupport::repeatsKey(bytes))
        return 0;
    switch (data[0] % 6) {
    case 0:
        readJournal(bytes);
        break;
    case 1:
        JournalFormat::parsePosition(bytes);
        break;
    case 2: {
        const JournalFormat::UploadReply reply = JournalFormat::parseUploadReply(bytes);
        if (reply.confirmation) {
            const qint64 kept = JournalFormat::confirmedPosition(reply.confirmation->newLogPos, 4096);
            if (kept < 0 || kept > 4096)
                std::abort();
        }
        break;
    }
    case 3: {
        const QJsonObject races = HostReplies::mergedRaces(QJsonDocument::fromJson(bytes).object());
        if (HostReplies::raceUuids(races).size() != races.size())
            std::abort();
        break;
    }
    case 4: {
        // A name only ever of the UUID form, so it stays in the folder.
        const QString name = QString::fromUtf8(bytes);
        if (JournalFormat::isRaceUuid(name) && (name.size() != 36 || name.contains(QLatin1Char('/'))))
            std::abort();
        break;
    }
    case 5:
        HostReplies::readFrame(QString::fromUtf8(bytes), {QStringLiteral("a"), QString()});
        break;
    }
    return 0;
}
