#pragma once

#include "datafolder.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QSet>
#include <QVector>

#include <cctype>

// What every fuzz target shares: one application object for the process, a
// data folder in the temporary home scripts/fuzz gives it, and quiet logs.
namespace FuzzSupport {

inline void startApplication(int *argc, char ***argv)
{
    // The product logs every odd input; a fuzz run would drown in it.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    new QCoreApplication(*argc, *argv);
    QDir().mkpath(DataFolder::filePath(QLatin1String(DataFolder::logsFolder)));
}

inline QString dataFolder()
{
    return DataFolder::path();
}

// Returns once the worker's thread has handled everything queued for it so far.
inline void waitFor(QObject *worker)
{
    QMetaObject::invokeMethod(
        worker, [] {}, Qt::BlockingQueuedConnection);
}

// Qt 5.15's JSON parser loses the first value of a key that an object repeats
// ({"a":{},"a":{}}): a library fault, a few bytes per such document, that the
// leak check would report on every one. Such texts are left out; a key with an
// escape in it counts as repeated, since its decoded form is not known here.
inline bool repeatsKey(const QByteArray &text)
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

} // namespace FuzzSupport
