// printer-sim's reading of a printer's byte stream, fed in chunks of a size the
// first byte chooses: the same commands and error as when read whole, offsets in
// order, every raster's bits as long as its header says, nothing after an error.
#include "escposstream.h"

#include <cstdint>
#include <cstdlib>

namespace {

QString summary(const QVector<SimEscPos::Command> &commands, const SimEscPos::EscPosStream &stream)
{
    QString text;
    for (const SimEscPos::Command &command : commands)
        text += QString::number(command.offset) + QLatin1Char(' ') +
                SimEscPos::EscPosStream::describe(command) + QLatin1Char('\n');
    return text + stream.error() + QString::number(stream.errorOffset());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int chunk = data[0] + 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));

    SimEscPos::EscPosStream whole;
    const QVector<SimEscPos::Command> all = whole.feed(bytes);

    SimEscPos::EscPosStream chunked;
    QVector<SimEscPos::Command> pieces;
    qint64 lastOffset = -1;
    for (int at = 0; at < bytes.size(); at += chunk) {
        const bool failedBefore = chunked.failed();
        const QVector<SimEscPos::Command> got = chunked.feed(bytes.mid(at, chunk));
        if (failedBefore && !got.isEmpty())
            std::abort();
        for (const SimEscPos::Command &command : got) {
            if (command.offset <= lastOffset || command.offset >= at + chunk)
                std::abort();
            if (command.kind == SimEscPos::Command::Raster &&
                command.bits.size() != qint64(command.bytesPerRow) * command.rows)
                std::abort();
            lastOffset = command.offset;
        }
        pieces += got;
    }
    if (summary(all, whole) != summary(pieces, chunked))
        std::abort();
    if (whole.failed() && (whole.errorOffset() < 0 || whole.errorOffset() >= bytes.size()))
        std::abort();
    return 0;
}
