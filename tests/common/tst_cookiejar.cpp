/*
 * Exercises CookieJar against a real cookies.bin: cookies put into one jar must reach the file as
 * text lines and be offered again by the next jar that reads it. Where a test checks what a jar
 * wrote, an inner block destroys that jar first, so everything it saves up to the end of its life
 * counts. The data folder is the state the tests share, and init() empties it before each of them.
 */
#include "cookiejar.h"
#include "testharness.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkCookie>

namespace {

QString cookiesPath()
{
    return MivaroTest::dataFolder() + QStringLiteral("/cookies.bin");
}

QByteArray readCookies()
{
    QFile file(cookiesPath());
    // The marker keeps a missing file apart from an empty one; emptyJarLeavesAnEmptyFile relies on
    // it, as both would otherwise read as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeCookies(const QByteArray &bytes)
{
    QFile file(cookiesPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QNetworkCookie cookie(const QByteArray &name, const QByteArray &value, const QDateTime &expires = {})
{
    QNetworkCookie made(name, value);
    made.setDomain(QStringLiteral("127.0.0.1"));
    made.setPath(QStringLiteral("/"));
    // Without a valid date the cookie stays a session cookie, one with no expiry.
    if (expires.isValid())
        made.setExpirationDate(expires);
    return made;
}

// The cookies the jar offers for a request to the server.
QList<QNetworkCookie> offered(const QNetworkCookieJar &jar)
{
    return jar.cookiesForUrl(QUrl(QStringLiteral("http://127.0.0.1:8000/racecontrol/loadrace.php")));
}

// Read and write for the owner (Qt reports the owner's bits twice on Unix), none for anyone else.
const QFile::Permissions ownerOnly =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

} // namespace

class TestCookieJar : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // QtTest runs init() before each test function and each data row, so no cookies.bin is
        // left over from the one before.
        QDir(MivaroTest::dataFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(MivaroTest::dataFolder()));
    }

    void savedLinesAndOwnerOnlyMode()
    {
        const QDateTime expires(QDate(2037, 1, 2), QTime(3, 4, 5), Qt::UTC);
        {
            CookieJar jar;
            QNetworkCookie session = cookie("PHPSESSID", "abc123");
            session.setHttpOnly(true);
            // The value holds an equals sign itself: in the saved line "remember=x=y" the first
            // one ends the name and the second belongs to the value.
            QNetworkCookie persistent = cookie("remember", "x=y", expires);
            persistent.setSecure(true);
            QVERIFY(jar.insertCookie(session));
            QVERIFY(jar.insertCookie(persistent));
        }
        QCOMPARE(readCookies(),
                 QByteArray("PHPSESSID=abc123; HttpOnly; domain=127.0.0.1; path=/\n"
                            "remember=x=y; secure; expires=Fri, 02-Jan-2037 03:04:05 GMT; domain=127.0.0.1; "
                            "path=/\n"));
        QCOMPARE(QFile::permissions(cookiesPath()), ownerOnly);

        // The next jar holds both, session cookie included; the secure one only goes over https.
        CookieJar next;
        // Both cookies match the host and path, so the http scheme alone keeps the secure one
        // back; the https request below gets two.
        QCOMPARE(offered(next).size(), 1);
        QCOMPARE(offered(next).first().value(), QByteArray("abc123"));
        QCOMPARE(next.cookiesForUrl(QUrl(QStringLiteral("https://127.0.0.1/"))).size(), 2);
    }

    void modeTightenedOnAnOldFile()
    {
        writeCookies("a=1; domain=127.0.0.1; path=/\n");
        // Group and others may read the file at first. The jar is then created and destroyed with
        // no cookie changed, so the mode must be tightened even when the contents stay the same.
        QVERIFY(QFile::setPermissions(cookiesPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                         QFile::ReadOther));
        {
            CookieJar jar;
        }
        QCOMPARE(QFile::permissions(cookiesPath()), ownerOnly);
        QCOMPARE(readCookies(), QByteArray("a=1; domain=127.0.0.1; path=/\n"));
    }

    void expiredCookieLoadedButNotOffered()
    {
        writeCookies("old=1; expires=Thu, 01-Jan-2015 00:00:00 GMT; domain=127.0.0.1; path=/\n"
                     "fresh=2; expires=Fri, 02-Jan-2037 03:04:05 GMT; domain=127.0.0.1; path=/\n");
        CookieJar jar;
        const QList<QNetworkCookie> cookies = offered(jar);
        QCOMPARE(cookies.size(), 1);
        QCOMPARE(cookies.first().name(), QByteArray("fresh"));
    }

    void emptyJarLeavesAnEmptyFile()
    {
        {
            CookieJar jar;
        }
        QCOMPARE(readCookies(), QByteArray());
    }

    void emptyAndMalformedFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("empty") << QByteArray() << QStringList();
        // Separators with no name before them must not turn into a cookie with an empty name,
        // which would show up in the list of names.
        QTest::newRow("garbage") << QByteArray("\x01\x02;;;=\n\n") << QStringList();
        QTest::newRow("one good line among bad ones")
            << QByteArray("good=1; domain=127.0.0.1; path=/\n; ; =\n") << QStringList{"good"};
    }

    void emptyAndMalformedFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, names);
        writeCookies(file);
        CookieJar jar;
        QStringList found;
        for (const QNetworkCookie &each : offered(jar))
            found.append(QString::fromLatin1(each.name()));
        QCOMPARE(found, names);
    }

    void unwritableFolderKeepsNothingAndSaysSo()
    {
        QVERIFY(QDir(MivaroTest::dataFolder()).removeRecursively());
        // Must be set up before the jar exists; QtTest also fails the test if the announced
        // warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cookies cannot be saved to .*cookies.bin"));
        {
            CookieJar jar;
        }
        // The jar must not create the missing folder to get its file written.
        QVERIFY(!QFile::exists(cookiesPath()));
    }

    void ticketPrinterFolder()
    {
        const QString folder = QDir::homePath() + QStringLiteral("/Documents/MivaroTicketPrinter");
        QVERIFY(QDir().mkpath(folder));
        {
            CookieJar jar(QStringLiteral("MivaroTicketPrinter"));
            QVERIFY(jar.insertCookie(cookie("t", "1")));
        }
        // A jar given a name uses that folder under Documents, and the check after this one shows
        // that it leaves the default data folder alone.
        QVERIFY(QFile::exists(folder + QStringLiteral("/cookies.bin")));
        QVERIFY(!QFile::exists(cookiesPath()));
    }
};

MIVARO_TEST_MAIN(TestCookieJar)
#include "tst_cookiejar.moc"
