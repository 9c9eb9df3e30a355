// The race import file: checked whole, then stored over a race already there,
// twice. A file taken once must, taken again, change nothing and write no line.
#include "fuzzsupport.h"

#include "raceimport.h"
#include "racestore.h"

#include <cstdint>

namespace {

// Two registrations that share racer "r1" but differ in shape: the first has classesList and no
// car, the second a car and no classesList. Every input is stored over this race, so the text must
// stay acceptable to RaceImport::read, or each run traps before its own bytes are tried.
const char *const stored = R"({"races":{"11111111-1111-4111-8111-111111111111":{
  "raceUuid":"11111111-1111-4111-8111-111111111111","raceName":"Гонка","startDate":"2026-05-01","raceState":1,
  "pendingFinals":{}}},
 "regItems":{"11111111-1111-4111-8111-111111111111":{
  "00000000-0000-4000-8000-000000000001":{"regUuid":"00000000-0000-4000-8000-000000000001","startNum":"1",
    "classesList":["Стрит"],"racer":{"racerUuid":"r1","lastName":"Иванов","firstName":"Иван","city":"Тверь"}},
  "00000000-0000-4000-8000-000000000002":{"regUuid":"00000000-0000-4000-8000-000000000002","startNum":"2",
    "racer":{"racerUuid":"r1","lastName":"Иванов","firstName":"Иван","city":"Тверь"},"car":{"carBrand":"Lada"}}}}})";

// The && keeps a file that read refuses from reaching the store; lines then keeps the value it
// had. The error text is dropped, as callers need only success or failure.
bool importInto(RaceStore &store, const QByteArray &bytes, int *lines)
{
    QList<RaceImport::ImportedRace> races;
    QString error;
    return RaceImport::read(bytes, &races, &error) && RaceImport::store(store, races, lines, &error);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    if (FuzzSupport::repeatsKey(bytes))
        return 0;
    // A new in-memory store for each input, so the outcome depends on these bytes alone and a
    // failure repeats from a single input.
    RaceStore store(QStringLiteral("fuzz-import"));
    int lines = 0;
    if (!store.open(QStringLiteral(":memory:")) || !importInto(store, stored, &lines))
        __builtin_trap();
    QList<RaceImport::ImportedRace> races;
    QString fault;
    // Refusing a file is a valid outcome, but only with a message; an empty one counts as a
    // failure.
    if (!RaceImport::read(bytes, &races, &fault)) {
        if (fault.isEmpty())
            __builtin_trap();
        return 0;
    }
    // Whatever read accepts must also be storable over the baseline. How many lines this first
    // pass writes is left open.
    if (!RaceImport::store(store, races, &lines, &fault))
        __builtin_trap();
    // lines still holds the first pass's count here, so the check relies on store assigning the
    // number and not adding to it.
    if (!importInto(store, bytes, &lines) || lines != 0)
        __builtin_trap();
    return 0;
}
