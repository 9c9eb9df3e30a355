#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The race-control server's HTTP requests and replies, as bytes.
namespace HostRequest {

inline constexpr const char *racesListPath = "/racecontrol/getraceslist.php";
inline constexpr const char *loadRacePath = "/racecontrol/loadrace.php";
inline constexpr const char *pullUpdatesPath = "/racecontrol/pullupdates.php";
inline constexpr const char *seekLogPath = "/racecontrol/seeklog.php";
inline constexpr const char *finalBracketPairPath = "/raceprocessing/getfinalbracketpair.php";

inline constexpr const char *contentType = "application/x-www-form-urlencoded";

// The form body: the request object with "apiKey" and "linkId" put in (replacing
// the caller's keys of those names) as the one field "jsonParam".
QByteArray body(QJsonObject params, const QString &apiKey, const QString &linkId);

// The final pair request for a run document of a final: both lanes' racers, the
// run's races and identity, and the request time the run model stamped on it.
QJsonObject finalBracketPairRequest(const QJsonObject &run);

// A reply body that is a JSON object; anything else is no reply.
std::optional<QJsonObject> parseReply(const QByteArray &body);

} // namespace HostRequest
