#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The byte stream a receipt printer receives, read strictly as the commands it
// understands: ESC @, ESC a n, ESC ! n, GS P x y, ESC J n, LF and GS v 0 with its
// header and data. Any other byte sequence is an error at its offset. Written
// from the command layouts, independently of the console's encoder.
namespace SimEscPos {

struct Command
{
    enum Kind { Init, Align, PrintMode, MotionUnits, Feed, LineFeed, Raster };

    Kind kind = Init;
    qint64 offset = 0; // of the command's first byte in the stream
    int value = 0;     // align n, print mode n, feed n, motion unit x
    int value2 = 0;    // motion unit y
    int bytesPerRow = 0;
    int rows = 0;
    QByteArray bits; // raster data, rows top to bottom, most significant bit leftmost, 1 black
};

class EscPosStream
{
public:
    // The largest raster accepted, in data bytes (a printer's image memory).
    static constexpr qint64 maxRasterBytes = 16 * 1024 * 1024;

    // Takes the next bytes of the stream and returns the commands they
    // complete. After an error nothing more is read.
    QVector<Command> feed(const QByteArray &bytes);

    bool failed() const { return !errorText.isEmpty(); }
    QString error() const { return errorText; }
    qint64 errorOffset() const { return errorAt; }
    // Bytes of a command not yet complete.
    int pendingBytes() const { return pending.size(); }
    // Offset of the next byte to come.
    qint64 offset() const { return consumed + pending.size(); }

    static QString describe(const Command &command);

private:
    // One command at the front of the bytes: its length, 0 while incomplete, -1 on an error.
    int parseOne(const char *data, int size, Command *command);
    void fail(qint64 at, const QString &text);

    QByteArray pending;
    qint64 consumed = 0;
    QString errorText;
    qint64 errorAt = -1;
};

} // namespace SimEscPos
