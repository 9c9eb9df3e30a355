#pragma once

#include "datafolder.h"

#include <QNetworkCookieJar>
#include <QString>

// The race-control server's cookies kept across program runs in "cookies.bin" of
// the data folder: loaded when the jar is made, saved when it is destroyed. The
// file holds one Set-Cookie line per cookie, session cookies included; since
// those are credentials it is readable by its owner only.
class CookieJar : public QNetworkCookieJar
{
    Q_OBJECT

public:
    // `program` names the data folder (the timing program's by default).
    explicit CookieJar(const QString &program = QLatin1String(DataFolder::timingProgram));
    ~CookieJar() override;

    // One line per cookie, each its full Set-Cookie form and "\n".
    static QByteArray serialize(const QList<QNetworkCookie> &cookies);

private:
    QString filePath;
};
