// The race-control server's HTTP requests: form bodies as they arrive, request
// objects with an accepted key on every path, and uploaded journal items, all
// against one store holding a race with registrations and pending pairs. Every
// answer must be a JSON object with "status", and the store must never fail.
#include "fuzzsupport.h"

#include "apikeys.h"
#include "jsontext.h"
#include "raceimport.h"
#include "racestore.h"
#include "requesthandlers.h"

#include <formbody.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>

namespace {

// Built once in LLVMFuzzerInitialize and kept for the whole process. The store is not reset
// between inputs, so what one request writes is there for the next, and a failure may need the
// earlier inputs to show again.
RaceStore *store = nullptr;
ApiKeys *keys = nullptr;
RequestHandlers *handlers = nullptr;

const QString raceUuid = QStringLiteral("11111111-1111-4111-8111-111111111111");
// Order and length matter: the selector is taken modulo 7, and uploaded journal items go to index
// 5 by number. A path added or moved here needs both places changed.
const char *const paths[] = {"/racecontrol/getraceslist.php",
                             "/racecontrol/loadrace.php",
                             "/racecontrol/pullupdates.php",
                             "/racecontrol/seeklog.php",
                             "/raceprocessing/getfinalbracketpair.php",
                             "/journals/process_tarsel_journal.php",
                             "/elsewhere.php"};

// The references agree with each other: the pending pair of class "c1" names the same two
// registration UUIDs and start numbers that regItems holds, under the same race UUID as raceUuid
// above. Keep them in step when editing, or the requests no longer meet a complete pair.
const char *const baseline = R"({"races":{"11111111-1111-4111-8111-111111111111":{
  "raceUuid":"11111111-1111-4111-8111-111111111111","raceName":"Гонка","startDate":"2026-05-01","raceState":1,
  "pendingFinals":{"11111111-1111-4111-8111-111111111111":{"c1":{"className":"Стрит","pairs":[
    {"roundIndex":0,"roundCaption":"1/4","finalPairData":{"raceUuid":"11111111-1111-4111-8111-111111111111",
     "classUuid":"c1","roundIndex":0,"pairIndex":0,"racers":[
       {"regUuid":"00000000-0000-4000-8000-000000000001","startNum":"1"},
       {"regUuid":"00000000-0000-4000-8000-000000000002","startNum":"2"}]}}]}}}}},
 "regItems":{"11111111-1111-4111-8111-111111111111":{
  "00000000-0000-4000-8000-000000000001":{"regUuid":"00000000-0000-4000-8000-000000000001","startNum":"1",
    "racer":{"racerUuid":"r1","lastName":"Иванов","firstName":"Иван"}},
  "00000000-0000-4000-8000-000000000002":{"regUuid":"00000000-0000-4000-8000-000000000002","startNum":"2",
    "racer":{"racerUuid":"r2","lastName":"Петров"},"car":{"carBrand":"Lada"}}}}})";

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::startApplication(argc, argv);
    // Set before ApiKeys::load runs. It is the same text that modes 1 and 2 put under "apiKey", so
    // the three places must change together.
    qputenv("RACECONTROL_API_KEYS", "fuzz-key");
    keys = new ApiKeys(ApiKeys::load(QString()));
    store = new RaceStore(QStringLiteral("fuzz"));
    QList<RaceImport::ImportedRace> races;
    QString error;
    int lines = 0;
    // The order is needed: the store must be open and the text parsed into races before they can
    // be stored. A failure in the setup stops the process before any input runs.
    if (!store->open(QStringLiteral(":memory:")) || !RaceImport::read(baseline, &races, &error) ||
        !RaceImport::store(*store, races, &lines, &error))
        __builtin_trap();
    handlers = new RequestHandlers(*store, *keys);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // One byte chooses both path and mode, and values 0 to 20 cover all 21 pairs. For example 16
    // gives path 16 % 7 = 2, pullupdates.php, and mode 16 / 7 % 3 = 2; 255 gives path 3 and mode
    // 0.
    const uint8_t selector = data[0];
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), int(size - 1));
    QString path = QLatin1String(paths[selector % 7]);
    QByteArray body = rest;
    const int mode = (selector / 7) % 3;
    // Mode 0 sends the bytes untouched as the form body. The other modes parse them as JSON, and
    // if the top-level type is not the one the mode wants, the raw bytes are still sent to the
    // selected path.
    if (mode > 0) {
        if (FuzzSupport::repeatsKey(rest))
            return 0;
        const QJsonDocument document = QJsonDocument::fromJson(rest);
        if (mode == 1 && document.isObject()) {
            QJsonObject param = document.object();
            // insert replaces an "apiKey" the input may carry, so the request always has the
            // accepted key.
            param.insert(QStringLiteral("apiKey"), QStringLiteral("fuzz-key"));
            body = FormBody::jsonParamBody(param);
        } else if (mode == 2 && document.isArray()) {
            // The selected path is overridden, since only the items come from the input. logSize
            // stays 10 whatever the array's length, so the announced size and the real number of
            // items may differ.
            path = QLatin1String(paths[5]);
            body = FormBody::jsonParamBody({{QStringLiteral("apiKey"), QStringLiteral("fuzz-key")},
                                            {QStringLiteral("raceUuid"), raceUuid},
                                            {QStringLiteral("logPos"), 0},
                                            {QStringLiteral("logSize"), 10},
                                            {QStringLiteral("logItems"), document.array()}});
        }
    }
    const RequestHandlers::Reply reply = handlers->handle(path, body);
    // Only 500 counts as a failure of the server itself; other error statuses are proper answers
    // to a bad request.
    if (reply.status == 500)
        __builtin_trap();
    // A body that is not JSON, or is not an object, becomes an empty object here, so the missing
    // "status" below catches that case too.
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    if (!answer.value(QLatin1String("status")).isString())
        __builtin_trap();
    // The rule runs one way: 200 requires "ok", while other statuses may carry any string.
    if (reply.status == 200 && answer.value(QLatin1String("status")).toString() != QLatin1String("ok"))
        __builtin_trap();
    return 0;
}
