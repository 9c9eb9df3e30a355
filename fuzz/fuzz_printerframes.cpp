// WebSocket frames as the ticket printing program reads them: a print request
// found by the worker, and what the facade hands on from it. The count handed on
// is always a whole number of 0..10, and only a run with both lanes is handed on.
#include "fuzzsupport.h"

#include "printerframes.h"

#include <QJsonDocument>

#include <cstdint>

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
    const std::optional<QJsonObject> frame = PrinterFrames::printRequest(QString::fromUtf8(bytes));
    if (!frame)
        return 0;
    if (frame->value(QLatin1String("action")).toString() != QLatin1String("printTicket"))
        __builtin_trap();
    bool clamped = false;
    const int count = PrinterFrames::printCount(frame->value(QLatin1String("printCount")), &clamped);
    if (count < 0 || count > PrinterFrames::maxPrintCount)
        __builtin_trap();
    const QJsonValue runData = frame->value(QLatin1String("data"));
    if (PrinterFrames::hasLanes(runData.toObject()) &&
        (!runData.toObject().value(QLatin1String("left")).isObject() ||
         !runData.toObject().value(QLatin1String("right")).isObject()))
        __builtin_trap();
    // The acknowledgement carries the key as it was set, whatever the frame held.
    const QByteArray ack =
        PrinterFrames::text(PrinterFrames::acknowledgement(QString::fromUtf8(bytes.left(64))));
    if (!QJsonDocument::fromJson(ack).isObject())
        __builtin_trap();
    return 0;
}
