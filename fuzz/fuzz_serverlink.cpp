// What the server link reads from outside: reply bodies of the race-control
// server, WebSocket frames, the "cookies.bin" file and the server address of the
// settings; and the live run update built from whatever run document arrives.
#include "cookiejar.h"
#include "fuzzsupport.h"
#include "hostrequest.h"
#include "serveraddress.h"
#include "socketframes.h"

#include <QFile>
#include <QJsonDocument>
#include <QNetworkCookie>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    switch (data[0] % 5) {
    case 0:
        // An HTTP reply body.
        if (!FuzzSupport::repeatsKey(bytes)) {
            if (const auto reply = HostRequest::parseReply(bytes))
                HostRequest::finalBracketPairRequest(*reply);
        }
        break;
    case 1:
        // A WebSocket text frame.
        if (!FuzzSupport::repeatsKey(bytes))
            SocketFrames::isPrintAcknowledgement(QString::fromUtf8(bytes));
        break;
    case 2: {
        // "cookies.bin" as a crash or another program may have left it.
        {
            QFile file(DataFolder::filePath(QLatin1String(DataFolder::cookiesFile)));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
                __builtin_trap();
        }
        CookieJar jar;
        QNetworkCookie::parseCookies(CookieJar::serialize(
            jar.cookiesForUrl(QUrl(QStringLiteral("https://127.0.0.1:8000/racecontrol/loadrace.php")))));
        break;
    }
    case 3: {
        // A run document, whatever its keys hold.
        if (FuzzSupport::repeatsKey(bytes))
            break;
        const QJsonObject run = QJsonDocument::fromJson(bytes).object();
        for (const QJsonObject &frame :
             SocketFrames::currentRunUpdates(run, QStringLiteral("k"), QStringLiteral("l")))
            SocketFrames::text(frame);
        HostRequest::finalBracketPairRequest(run);
        break;
    }
    default: {
        const QString url =
            ServerAddress::webSocketUrl(QString::fromUtf8(bytes), QStringLiteral("ws://kept:3709"));
        if (url.isEmpty())
            __builtin_trap();
        break;
    }
    }
    return 0;
}
