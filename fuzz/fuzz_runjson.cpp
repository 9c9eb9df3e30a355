// Loading a run document into a run model: "lastrun.json" read by a fresh
// model when its thread starts, and loadRunJson on an archive model as the run
// log calls it, followed by the run document built from what was loaded.
#include "dragrunmodel.h"
#include "fuzzsupport.h"

#include <QFile>
#include <QJsonDocument>

#include <cstdint>

namespace {

DragRunModel *archive = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::startApplication(argc, argv);
    archive = new DragRunModel(1);
    FuzzSupport::waitFor(archive);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    if (FuzzSupport::repeatsKey(bytes))
        return 0;
    {
        QFile file(FuzzSupport::dataFolder() + QStringLiteral("/lastrun.json"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            __builtin_trap();
    }
    {
        DragRunModel current(0);
        FuzzSupport::waitFor(&current);
        QMetaObject::invokeMethod(
            &current, [&current] { current.runResultsJson(false); }, Qt::BlockingQueuedConnection);
    }

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return 0;
    const QJsonObject run = document.object();
    QMetaObject::invokeMethod(
        archive,
        [&run] {
            archive->loadRunJson(run, false);
            archive->runResultsJson(true);
            archive->loadRunJson(run, true);
            archive->runResultsJson(false);
        },
        Qt::BlockingQueuedConnection);
    return 0;
}
