/*
 * Limits log lines with a table holding the time of each sender's last line and the rejections
 * counted since. note finds or makes the sender's entry and tells whether a line is due.
 */
#include "rejectedsenderlog.h"

namespace {

// The key of every sender while the table is full.
constexpr quint32 sharedKey = 0;

} // namespace

bool RejectedSenderLog::note(const QHostAddress &sender, qint64 nowMs, int *folded)
{
    bool isV4 = false;
    quint32 key = sender.toIPv4Address(&isV4);
    if (!isV4)
        key = qHash(sender);
    if (!m_entries.contains(key) && m_entries.size() >= maxSenders) {
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (nowMs - it->lastLineAt >= intervalMs)
                it = m_entries.erase(it);
            else
                ++it;
        }
        // Only senders without an entry fall back to the shared key; those already in the table
        // keep their own.
        if (m_entries.size() >= maxSenders)
            key = sharedKey;
    }
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        m_entries.insert(key, Entry{nowMs, 0});
        *folded = 0;
        return true;
    }
    // With a line at 5000, rejections at 5400 and 5900 are only counted; one at 6000 is due and
    // reports 2. *folded is not written when no line is due.
    if (nowMs - it->lastLineAt < intervalMs) {
        ++it->folded;
        return false;
    }
    *folded = it->folded;
    it->folded = 0;
    it->lastLineAt = nowMs;
    return true;
}
