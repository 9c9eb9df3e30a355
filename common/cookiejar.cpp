/*
 * Restores the cookies in the constructor and writes them back in the destructor; nothing is saved
 * in between. Both use the path fixed at construction. Saving goes through a temporary file that
 * replaces the old one only on commit, so a failed save leaves the earlier cookies in place.
 */
#include "cookiejar.h"

#include "commonlog.h"

#include <QFile>
#include <QNetworkCookie>
#include <QSaveFile>

CookieJar::CookieJar(const QString &program)
    : filePath(DataFolder::filePath(QLatin1String(DataFolder::cookiesFile), program))
{
    QFile file(filePath);
    // A file that cannot be opened, as on a first run, leaves the jar empty without a warning.
    if (!file.open(QIODevice::ReadOnly))
        return;
    setAllCookies(QNetworkCookie::parseCookies(file.readAll()));
}

CookieJar::~CookieJar()
{
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcCommon).noquote()
            << "cookies cannot be saved to" << filePath << ":" << file.errorString();
        return;
    }
    // Session cookies are credentials: the file is the owner's alone, also when new.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray lines = serialize(allCookies());
    if (file.write(lines) != lines.size() || !file.commit())
        qCWarning(lcCommon).noquote()
            << "cookies cannot be saved to" << filePath << ":" << file.errorString();
}

QByteArray CookieJar::serialize(const QList<QNetworkCookie> &cookies)
{
    QByteArray lines;
    for (const QNetworkCookie &cookie : cookies)
        lines += cookie.toRawForm(QNetworkCookie::Full) + '\n';
    return lines;
}
