// Start-watcher datagrams as the link reads them (UTF-8 up to the first zero byte),
// turned into the screens' event: any text gives the five keys, all texts.
#include "tarselsysteminterface.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    const QString state = QString::fromUtf8(text, int(strnlen(text, size)));
    const QJsonObject event = TarselSystemInterface::startWatcherEvent(state);
    for (const char *key : {"laneId", "state", "direction", "action", "num"}) {
        if (!event.value(QLatin1String(key)).isString())
            std::abort();
    }
    for (const QChar c : event.value(QLatin1String("num")).toString()) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            std::abort();
    }
    return 0;
}
