#pragma once

#include <QHash>
#include <QHostAddress>

// Keeps the log lines about rejected datagrams to one a second per sender, so that a
// flood from outside does not become a flood of log lines. The time is passed in
// (monotonic ms), which keeps it a plain value the receive paths and tests drive.
class RejectedSenderLog
{
public:
    // A datagram from sender was rejected at nowMs. True when a line is due now; then
    // *folded is how many rejections of that sender went unlogged since its last line.
    bool note(const QHostAddress &sender, qint64 nowMs, int *folded);

    static constexpr qint64 intervalMs = 1000;
    // Senders remembered at most; beyond it those without a line in the last
    // interval are forgotten, and while it stays full every sender shares one entry.
    static constexpr int maxSenders = 256;

private:
    struct Entry
    {
        qint64 lastLineAt = 0;
        int folded = 0;
    };
    QHash<quint32, Entry> m_entries;
};
