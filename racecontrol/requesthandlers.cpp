/*
 * Answers requests with an HTTP status and a JSON body. handle() decodes the form, checks the key,
 * finds the route and tests the field types, so a handler can read the fields its route declares
 * without testing their types again. The handlers work on the RaceStore, and only journal()
 * writes, in one transaction. Pending final pairs are worked out at each request from the race's
 * pendingFinals and the pairs already finished, so storing a run is enough to change them. Large
 * answers are joined from stored JSON texts instead of being parsed and written again.
 */
#include "requesthandlers.h"

#include "finalpairs.h"
#include "jsontext.h"
#include "racestore.h"
#include "regrecord.h"
#include "serverruns.h"

#include <formbody.h>

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The JSON types a route can ask of a field. Integer is apart from the rest because JSON itself
// knows only numbers, so it needs a test of the value.
enum class FieldType { Text, Integer, Boolean, Array, Object };

bool hasType(const QJsonValue &value, FieldType type)
{
    switch (type) {
    case FieldType::Text:
        return value.isString();
    case FieldType::Integer:
        return JsonText::isInteger(value);
    case FieldType::Boolean:
        return value.isBool();
    case FieldType::Array:
        return value.isArray();
    case FieldType::Object:
        return value.isObject();
    }
    return false;
}

// An optional field may be left out, but when present it must have the right type. An explicit
// null counts as present and is refused.
struct Field
{
    const char *name;
    FieldType type;
    bool required;
};

} // namespace

RequestHandlers::RequestHandlers(RaceStore &store, const ApiKeys &keys) : store(store), keys(keys) {}

RequestHandlers::Reply RequestHandlers::error(int status, const char *code, const QString &message,
                                              const QJsonObject &extra)
{
    // The extra members go in first, so status, code and message win if a key occurs twice.
    QJsonObject body = extra;
    body.insert(QStringLiteral("status"), QStringLiteral("error"));
    body.insert(QStringLiteral("code"), QLatin1String(code));
    body.insert(QStringLiteral("message"), message);
    return Reply{status, JsonText::compact(body)};
}

// Reads the store's last error, so it is to be called before another statement can fail and
// replace that text. The promise that nothing was stored rests on the caller rolling back an open
// transaction.
RequestHandlers::Reply RequestHandlers::storeFailure()
{
    // The reason goes to the operator's log; the answer names no table or statement.
    qWarning().noquote() << "racecontrol: store failure:" << store.lastError();
    return error(500, "storeFailure",
                 QStringLiteral("the server could not store or read the data; nothing was stored"));
}

RequestHandlers::Reply RequestHandlers::handle(const QString &path, const QByteArray &formBody)
{
    // The size is that of the still encoded body, tested before decoding so that an oversized
    // request costs no parsing.
    if (formBody.size() > maxBodySize)
        return error(413, "bodyTooLarge", QStringLiteral("the request body is over 4 MiB"));
    const QJsonDocument document =
        QJsonDocument::fromJson(FormBody::decode(formBody).value(QStringLiteral("jsonParam")).toUtf8());
    // Text that does not parse gives a null document, which is not an object either, so this one
    // test covers broken JSON as well as an array.
    if (!document.isObject())
        return error(400, "badJsonParam", QStringLiteral("the form field jsonParam is not a JSON object"));
    const QJsonObject param = document.object();
    const QJsonValue apiKey = param.value(QLatin1String("apiKey"));
    // The key is checked before the path, so a request without an accepted key gets 403 for known
    // and unknown paths alike. A key that is not a text is refused without asking `keys`.
    if (!apiKey.isString() || !keys.accepts(apiKey.toString()))
        return error(403, "accessDenied", QStringLiteral("the API key is not accepted"));

    // A route's place in the list is its case number in the switch below. A route put in the
    // middle shifts those after it, so both places must be changed together.
    struct Route
    {
        const char *path;
        QList<Field> fields;
    };
    // Static, so the table is built on the first request and then shared by later ones.
    static const QList<Route> routes = {
        {"/racecontrol/getraceslist.php", {{"hideArchiveRaces", FieldType::Boolean, false}}},
        {"/racecontrol/loadrace.php", {{"racesList", FieldType::Array, true}}},
        {"/racecontrol/pullupdates.php", {{"raceUuid", FieldType::Text, true}}},
        {"/racecontrol/seeklog.php",
         {{"raceUuid", FieldType::Text, true}, {"logPos", FieldType::Integer, true}}},
        {"/raceprocessing/getfinalbracketpair.php",
         {{"racer1", FieldType::Object, false},
          {"racer2", FieldType::Object, false},
          {"raceUuid", FieldType::Text, false},
          {"racesList", FieldType::Array, false}}},
        {"/journals/process_tarsel_journal.php",
         {{"raceUuid", FieldType::Text, true},
          {"logPos", FieldType::Integer, true},
          {"logSize", FieldType::Integer, true},
          {"logItems", FieldType::Array, true}}},
    };
    int routeIndex = -1;
    for (int i = 0; i < routes.size(); ++i) {
        // The whole path must match, case included; a trailing slash or an added query makes it
        // unknown.
        if (path == QLatin1String(routes.at(i).path))
            routeIndex = i;
    }
    if (routeIndex < 0)
        return error(404, "unknownPath", QStringLiteral("no such request"));
    // Stops at the first bad field and names it in the answer. Fields the route does not list are
    // let through, and runUuid and requestTs reach finalBracketPair() that way.
    for (const Field &field : routes.at(routeIndex).fields) {
        const QJsonValue value = param.value(QLatin1String(field.name));
        if ((value.isUndefined() && field.required) || (!value.isUndefined() && !hasType(value, field.type)))
            return error(400, "badField",
                         QStringLiteral("the field %1 is missing or of a wrong type").arg(field.name),
                         {{QStringLiteral("field"), QLatin1String(field.name)}});
    }
    // Cases 2 and 3 share one handler: pullupdates reads the log from its start, seeklog from the
    // given logPos. The default is index 5, the journal.
    switch (routeIndex) {
    case 0:
        return racesList(param);
    case 1:
        return loadRace(param);
    case 2:
        return updates(param, true);
    case 3:
        return updates(param, false);
    case 4:
        return finalBracketPair(param);
    default:
        return journal(param);
    }
}

// Loads the race, or fills `failure` with the answer to send: 500 when the store failed, 404 when
// the race is not there. On false the caller returns `failure` as it is.
bool RequestHandlers::raceKnown(const QString &raceUuid, QJsonObject *race, Reply *failure)
{
    bool found = false;
    if (!store.race(raceUuid, race, &found)) {
        *failure = storeFailure();
        return false;
    }
    if (!found) {
        *failure = error(404, "unknownRace", QStringLiteral("no such race"),
                         {{QStringLiteral("raceUuid"), raceUuid}});
        return false;
    }
    return true;
}

RequestHandlers::Reply RequestHandlers::racesList(const QJsonObject &param)
{
    // A missing field reads as false, so all races are listed unless the client asks otherwise.
    const bool hideArchive = param.value(QLatin1String("hideArchiveRaces")).toBool();
    QList<RaceStore::StoredRace> races;
    if (!store.races(&races))
        return storeFailure();
    QJsonArray items;
    for (const RaceStore::StoredRace &race : races) {
        if (hideArchive && race.raceState == 2)
            continue;
        // The stored race is parsed only for its name. If it has none, the value is undefined and
        // QJsonObject leaves the key out.
        const QJsonObject object = QJsonDocument::fromJson(race.raceJson).object();
        items.append(QJsonObject{{QStringLiteral("raceUuid"), race.raceUuid},
                                 {QStringLiteral("raceName"), object.value(QLatin1String("raceName"))},
                                 {QStringLiteral("startDate"), race.startDate},
                                 {QStringLiteral("raceState"), race.raceState}});
    }
    return Reply{200, JsonText::compact({{QStringLiteral("status"), QStringLiteral("ok")},
                                         {QStringLiteral("code"), QStringLiteral("racesList")},
                                         {QStringLiteral("racesList"), items}})};
}

// Either all the races asked for are answered or none: one unknown UUID makes the whole request a
// 404. An empty list gives an answer with three empty objects.
RequestHandlers::Reply RequestHandlers::loadRace(const QJsonObject &param)
{
    const QJsonArray asked = param.value(QLatin1String("racesList")).toArray();
    // All entries are checked before the first race is read, so a bad one at the end costs no
    // database work.
    for (const QJsonValue &uuid : asked) {
        if (!uuid.isString())
            return error(400, "badField",
                         QStringLiteral("the field racesList holds a value that is not a text"),
                         {{QStringLiteral("field"), QStringLiteral("racesList")}});
    }
    struct Loaded
    {
        QString raceUuid;
        QByteArray registrations;
        QList<QByteArray> runs;
    };
    QJsonObject races;
    QList<Loaded> loaded;
    int size = 0;
    for (const QJsonValue &uuid : asked) {
        const QString raceUuid = uuid.toString();
        // A UUID asked twice is loaded once. A second entry in `loaded` would write the same key
        // twice into regItems and runs, which are joined by hand.
        if (races.contains(raceUuid))
            continue;
        QJsonObject race;
        Reply failure;
        if (!raceKnown(raceUuid, &race, &failure))
            return failure;
        // The finished pairs come from the small indexed column, so the runs read below need not
        // be parsed to find them.
        QSet<QString> finished;
        Loaded entry{raceUuid, {}, {}};
        if (!store.finishedPairs(raceUuid, &finished) ||
            !store.registrationsJson(raceUuid, &entry.registrations) || !store.runs(raceUuid, &entry.runs))
            return storeFailure();
        // Only a race that has the key gets it replaced; the others go out without one.
        if (race.contains(QLatin1String("pendingFinals")))
            race.insert(QStringLiteral("pendingFinals"),
                        FinalPairs::pending(race.value(QLatin1String("pendingFinals")).toObject(), finished));
        races.insert(raceUuid, race);
        size += entry.registrations.size();
        // One more byte for each run allows for the comma after it.
        for (const QByteArray &run : qAsConst(entry.runs))
            size += run.size() + 1;
        loaded.append(entry);
    }
    // One buffer for the whole answer: stored runs and registrations are copied
    // into it once, as stored, never re-parsed.
    QByteArray out = JsonText::compact({{QStringLiteral("status"), QStringLiteral("ok")},
                                        {QStringLiteral("code"), QStringLiteral("raceLoaded")},
                                        {QStringLiteral("races"), races}});
    // 128 bytes per race, and once more for the rest, leave room for the UUID written twice, its
    // quotes and the brackets: two races add 3 * 128 = 384. It is only an estimate; the array
    // still grows if it falls short.
    out.reserve(out.size() + size + 128 * (loaded.size() + 1));
    // Takes off the closing brace of the finished object so that further members can follow. The
    // last append puts it back.
    out.chop(1);
    out.append(",\"regItems\":{");
    for (int i = 0; i < loaded.size(); ++i) {
        // The comma goes before each entry but the first, so a single race and an empty list both
        // give valid JSON.
        out.append(i > 0 ? "," : "");
        out.append(JsonText::quoted(loaded.at(i).raceUuid) + ':');
        out.append(loaded.at(i).registrations);
    }
    // Closes regItems and opens runs, which lists the races in the same order.
    out.append("},\"runs\":{");
    for (int i = 0; i < loaded.size(); ++i) {
        out.append(i > 0 ? "," : "");
        out.append(JsonText::quoted(loaded.at(i).raceUuid) + ':');
        JsonText::appendArray(out, loaded.at(i).runs);
    }
    // The first brace closes runs, the second the answer itself.
    out.append("}}");
    return Reply{200, out};
}

RequestHandlers::Reply RequestHandlers::updates(const QJsonObject &param, bool fromStart)
{
    const QString raceUuid = param.value(QLatin1String("raceUuid")).toString();
    // The position is the last one the client already has, and reading starts after it. 0 stands
    // before the first line, as positions begin at 1.
    const qint64 after = fromStart ? 0 : qint64(param.value(QLatin1String("logPos")).toDouble());
    QJsonObject race;
    Reply failure;
    // The race's content is not used; this only makes an unknown race a 404 instead of an answer
    // without updates.
    if (!raceKnown(raceUuid, &race, &failure))
        return failure;
    QList<QPair<qint64, QByteArray>> lines;
    if (!store.updateLines(raceUuid, after, updateLinesPerAnswer, &lines))
        return storeFailure();
    QJsonObject head{{QStringLiteral("status"), QStringLiteral("ok")},
                     {QStringLiteral("raceUuid"), raceUuid}};
    if (lines.isEmpty()) {
        // The client asks again after every "logUpdates"; this answer ends the chain.
        head.insert(QStringLiteral("code"), QStringLiteral("noUpdates"));
        // The client's own position is sent back, so an answer without lines does not move it.
        head.insert(QStringLiteral("logPos"),
                    fromStart ? QJsonValue(0) : param.value(QLatin1String("logPos")));
        return Reply{200, JsonText::compact(head)};
    }
    head.insert(QStringLiteral("code"), QStringLiteral("logUpdates"));
    head.insert(QStringLiteral("logPos"), double(lines.last().first));
    QList<QByteArray> texts;
    for (const auto &line : lines)
        texts.append(line.second);
    QByteArray out = JsonText::compact(head);
    // The stored lines are added as texts: the closing brace is cut off, the array appended, and
    // the brace set again.
    out.chop(1);
    out.append(",\"updateLines\":");
    JsonText::appendArray(out, texts);
    out.append('}');
    return Reply{200, out};
}

RequestHandlers::Reply RequestHandlers::finalBracketPair(const QJsonObject &param)
{
    QStringList raceUuids;
    const QString raceUuid = param.value(QLatin1String("raceUuid")).toString();
    // A race named by raceUuid takes precedence, and racesList is then not read. With neither, the
    // answer is still "ok" with no suggestions.
    if (!raceUuid.isEmpty()) {
        raceUuids << raceUuid;
    } else {
        for (const QJsonValue &uuid : param.value(QLatin1String("racesList")).toArray()) {
            // Entries that are not texts are passed over here, unlike in loadRace(), and a
            // repeated UUID is taken once so that its pairs are not suggested twice.
            if (uuid.isString() && !raceUuids.contains(uuid.toString()))
                raceUuids << uuid.toString();
        }
    }
    // runUuid and requestTs are handed on as the JSON values they came as, whatever their type.
    FinalPairs::SuggestionRequest request{
        FinalPairs::AskedRacer::fromJson(param.value(QLatin1String("racer1"))),
        FinalPairs::AskedRacer::fromJson(param.value(QLatin1String("racer2"))),
        param.value(QLatin1String("runUuid")), param.value(QLatin1String("requestTs"))};
    QJsonArray suggestions;
    for (const QString &uuid : raceUuids) {
        QJsonObject race;
        bool found = false;
        if (!store.race(uuid, &race, &found))
            return storeFailure();
        if (!found) {
            // Only a race asked by name must be known; the list may hold others' races.
            if (uuid == raceUuid)
                return error(404, "unknownRace", QStringLiteral("no such race"),
                             {{QStringLiteral("raceUuid"), uuid}});
            continue;
        }
        QSet<QString> finished;
        QList<QPair<QString, QByteArray>> registrations;
        if (!store.finishedPairs(uuid, &finished) || !store.registrations(uuid, &registrations))
            return storeFailure();
        // Indexed once per race, so that each lookup by the callback below need not search the
        // list.
        QHash<QString, QByteArray> byRegUuid;
        for (const auto &registration : registrations)
            byRegUuid.insert(registration.first, registration.second);
        const QJsonObject pending =
            FinalPairs::pending(race.value(QLatin1String("pendingFinals")).toObject(), finished);
        // Keeps the part before the first "<br>": "Cup<br>Round 2" gives "Cup", and a name without
        // one stays whole.
        const QString raceName =
            race.value(QLatin1String("raceName")).toString().section(QStringLiteral("<br>"), 0, 0);
        // The callback turns a registration UUID into its flat item. Registrations are parsed only
        // when it is called for them, so those in no suggested pair cost nothing more.
        const QJsonArray pairs =
            FinalPairs::suggestions(pending, raceName, request, [&](const QString &regUuid) {
                const auto it = byRegUuid.constFind(regUuid);
                // A pair may name a registration that the race no longer holds; the callback then
                // returns an empty object.
                if (it == byRegUuid.constEnd())
                    return QJsonObject();
                return RegRecord::fromServerItem(QJsonDocument::fromJson(it.value()).object(), uuid)
                    .toItemJson();
            });
        for (const QJsonValue &suggestion : pairs)
            suggestions.append(suggestion);
    }
    QJsonObject answer{{QStringLiteral("status"), QStringLiteral("ok")},
                       {QStringLiteral("code"), QStringLiteral("finalBracketPair")},
                       {QStringLiteral("suggestions"), suggestions}};
    // Sent back unchanged so the client can match the answer to its question. A key that was not
    // sent is not added.
    for (const char *echoed : {"runUuid", "requestTs"}) {
        if (param.contains(QLatin1String(echoed)))
            answer.insert(QLatin1String(echoed), param.value(QLatin1String(echoed)));
    }
    return Reply{200, JsonText::compact(answer)};
}

// Takes a batch of journal items: runs are stored, deletion marks set on known runs, and the rest
// kept raw. If the batch changes the pending finals, one update line is added for the clients, in
// the same transaction.
RequestHandlers::Reply RequestHandlers::journal(const QJsonObject &param)
{
    const QString raceUuid = param.value(QLatin1String("raceUuid")).toString();
    const double logPos = param.value(QLatin1String("logPos")).toDouble();
    const double logSize = param.value(QLatin1String("logSize")).toDouble();
    // Equal values pass. A logPos of 5 with a logSize of 3 is refused before anything is read or
    // written.
    if (logPos < 0 || logPos > logSize)
        return error(400, "badField", QStringLiteral("logPos must lie between 0 and logSize"),
                     {{QStringLiteral("field"), QStringLiteral("logPos")}});
    QJsonObject race;
    Reply failure;
    if (!raceKnown(raceUuid, &race, &failure))
        return failure;

    // The write lock is taken before the finished pairs are first read, so no other writer can
    // change them between the two readings compared below.
    if (!store.begin())
        return storeFailure();
    // Ends the request after a failure inside the transaction, undoing the items already stored.
    // Each exit before commit() has to go through it, or the connection would keep its transaction
    // open.
    auto failed = [&] {
        const Reply reply = storeFailure();
        store.rollback();
        return reply;
    };
    const QJsonObject pendingFinals = race.value(QLatin1String("pendingFinals")).toObject();
    QSet<QString> finished;
    if (!store.finishedPairs(raceUuid, &finished))
        return failed();
    const QJsonObject pendingBefore = FinalPairs::pending(pendingFinals, finished);

    int skipped = 0;
    for (const QJsonValue &value : param.value(QLatin1String("logItems")).toArray()) {
        const ServerRuns::JournalItem item = ServerRuns::readItem(value);
        QJsonObject stored;
        bool known = false;
        // Reads on this connection see what the batch has written so far, so a mark that follows
        // its run in one batch finds it. For an unknown run X, the items mark, run, mark give:
        // first kept raw, second stored, third applied, and skippedItems is 1.
        if (item.kind != ServerRuns::ItemKind::Other && !store.run(raceUuid, item.runUuid, &stored, &known))
            return failed();
        bool applied = false;
        if (item.kind == ServerRuns::ItemKind::RunStored) {
            // An earlier mark of a known run is passed along when its run comes again. A run not
            // yet stored passes no value, which differs from a stored 0.
            const std::optional<int> isDeleted =
                known ? std::optional<int>(stored.value(QLatin1String("isDeleted")).toInt()) : std::nullopt;
            if (!store.putRun(raceUuid, item.runUuid, ServerRuns::fromJournalRun(item.data, isDeleted)))
                return failed();
            applied = true;
        } else if (item.kind == ServerRuns::ItemKind::DeletedMark && known) {
            // Only the mark comes from the item; the rest is the run as stored.
            const int isDeleted = item.data.value(QLatin1String("isDeleted")).toInt();
            if (!store.putRun(raceUuid, item.runUuid, ServerRuns::withDeletedMark(stored, isDeleted)))
                return failed();
            applied = true;
        }
        // Left over are items of other kinds and marks for runs not yet known. A resent one is
        // counted again although its row is kept once, so the count is about this request, not the
        // table.
        if (!applied) {
            ++skipped;
            if (!store.keepRawItem(raceUuid, JsonText::value(value)))
                return failed();
        }
    }

    // The set is cleared and read anew, so a pair whose run is no longer finished leaves it as
    // well.
    if (!store.finishedPairs(raceUuid, &finished))
        return failed();
    const QJsonObject pendingAfter = FinalPairs::pending(pendingFinals, finished);
    // A batch that leaves the pending finals as they were adds no line, so clients get no empty
    // news. The line holds the whole new state, not the difference, and commits together with the
    // runs behind it.
    if (pendingAfter != pendingBefore &&
        !store.appendUpdateLine(
            raceUuid, FinalPairs::updateLine(raceUuid, race.value(QLatin1String("raceName")), pendingAfter)))
        return failed();
    // commit() rolls back by itself when it fails, so failed() is not needed here.
    if (!store.commit())
        return storeFailure();
    // The new position is the logSize the client sent, even when items were skipped: those are
    // kept raw, so the client can move past them.
    return Reply{200, JsonText::compact({{QStringLiteral("status"), QStringLiteral("ok")},
                                         {QStringLiteral("code"), QStringLiteral("journalProcessed")},
                                         {QStringLiteral("raceUuid"), raceUuid},
                                         {QStringLiteral("newLogPos"), logSize},
                                         {QStringLiteral("skippedItems"), skipped}})};
}
