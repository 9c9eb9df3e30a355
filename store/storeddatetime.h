#pragma once

#include <QDateTime>
#include <QString>

// The date-time texts of the store's DATETIME columns. The store writes them as
// "yyyy-MM-ddThh:mm:ss.zzzZ"; a text without zone designator is UTC as well.
// That form is read by hand (loading a run reads one per hit, and QDateTime's
// own parse costs more than the rest of the hit); anything else goes through
// QDateTime's ISO parse, so every text reads as it always has.
namespace StoredDateTime {

// The UTC date-time of the text; invalid when the text is not one.
QDateTime utc(const QString &text);

// The same as milliseconds since the epoch; false for a text that is not a date-time.
bool utcMsecs(const QString &text, qint64 *msecs);

// The local date-time of msecs as "yyyy-MM-ddThh:mm:ss.zzz", as QDateTime gives it;
// formatted by hand from 1970 to 2038, since a race's runs each need one.
QString localIsoText(qint64 msecs);

} // namespace StoredDateTime
