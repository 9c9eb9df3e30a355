// Loading a run document into a run model: "lastrun.json" read by a fresh
// model when its thread starts, and loadRunJson on an archive model as the run
// log calls it, followed by the run document built from what was loaded.
#include "dragrunmodel.h"
#include "fuzzsupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QSet>
#include <QVector>

#include <cctype>

#include <cstdint>

namespace {

DragRunModel *archive = nullptr;

// Qt 5.15's JSON parser loses the first value of a key that an object repeats
// ({"a":{},"a":{}}): a library fault, a few bytes per such document, that the
// leak check would report on every one. Such texts are left out; a key with an
// escape in it counts as repeated, since its decoded form is not known here.
bool repeatsKey(const QByteArray &text)
{
    struct Level
    {
        bool isObject;
        QSet<QByteArray> keys;
    };
    QVector<Level> levels;
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const char c = text.at(i);
        if (c == '"') {
            int end = i + 1;
            bool escaped = false;
            while (end < size && text.at(end) != '"') {
                if (text.at(end) == '\\') {
                    escaped = true;
                    ++end;
                }
                ++end;
            }
            int next = end + 1;
            while (next < size && std::isspace(static_cast<unsigned char>(text.at(next))))
                ++next;
            if (!levels.isEmpty() && levels.last().isObject && next < size && text.at(next) == ':') {
                const QByteArray key = text.mid(i + 1, end - i - 1);
                if (escaped || levels.last().keys.contains(key))
                    return true;
                levels.last().keys.insert(key);
            }
            i = end;
        } else if (c == '{' || c == '[') {
            levels.append(Level{c == '{', {}});
        } else if ((c == '}' || c == ']') && !levels.isEmpty()) {
            levels.removeLast();
        }
    }
    return false;
}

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
    if (repeatsKey(bytes))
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
