// A second program on the store's database file, for the tests that need
// another process: it holds a lock, runs a SQL script, or saves a run through
// its own store so that the tests can kill it or limit its file size.
//
//   store_helper exec <database> <script.sql>
//   store_helper lock <database> immediate|exclusive   (holds the lock until stdin closes)
//   store_helper save <data folder> <run.json>         (prints the store's answer)

#include "databaseprovider.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>

namespace {

int execScript(const char *database, const char *scriptPath)
{
    QFile script(QString::fromLocal8Bit(scriptPath));
    if (!script.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", scriptPath);
        return 2;
    }
    const QByteArray sql = script.readAll();
    sqlite3 *db = nullptr;
    if (sqlite3_open(database, &db) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s: %s\n", database, sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    sqlite3_busy_timeout(db, 10000);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK)
        std::fprintf(stderr, "script failed: %s\n", error ? error : "?");
    sqlite3_free(error);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}

int holdLock(const char *database, const char *mode)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(database, &db) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", database);
        sqlite3_close(db);
        return 1;
    }
    sqlite3_busy_timeout(db, 10000);
    const char *begin = std::strcmp(mode, "exclusive") == 0 ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE";
    if (sqlite3_exec(db, begin, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s failed: %s\n", begin, sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}

int saveRun(int argc, char **argv)
{
    // Under a file-size limit a write must fail with an error, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    QFile file(QString::fromLocal8Bit(argv[3]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[3]);
        return 2;
    }
    const QJsonObject run = QJsonDocument::fromJson(file.readAll()).object();
    DatabaseProvider store(QString::fromLocal8Bit(argv[2]));
    QObject::connect(&store, &DatabaseProvider::transactionComplete, &app, [](QString, QJsonObject data) {
        std::printf("%s\n", QJsonDocument(data).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    std::printf("saving\n");
    std::fflush(stdout);
    QMetaObject::invokeMethod(&store, "saveRun", Q_ARG(QString, QStringLiteral("helper-save")),
                              Q_ARG(QJsonObject, run), Q_ARG(bool, false));
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "exec") == 0)
        return execScript(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "lock") == 0)
        return holdLock(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "save") == 0)
        return saveRun(argc, argv);
    std::fprintf(stderr, "usage: store_helper exec|lock|save ...\n");
    return 2;
}
