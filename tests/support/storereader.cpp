/*
 * Gives tests their own SQLite connection to the store's file, apart from the store's own. A
 * Reader keeps just a connection name and looks the connection up in Qt's registry for each query.
 * A failed open or read ends the test process through qFatal, while exec() reports failure as
 * false.
 */
#include "storereader.h"

#include "testharness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace StoreTest {

QString databasePath()
{
    return MivaroTest::dataFolder() + QStringLiteral("/tarseldatabase.sqlite");
}

void removeDatabase()
{
    // QFile::remove does not delete a folder, so one standing at the database's path is removed
    // with its contents first.
    if (QFileInfo(databasePath()).isDir())
        QDir(databasePath()).removeRecursively();
    QFile::remove(databasePath());
    QFile::remove(databasePath() + QStringLiteral("-journal"));
}

// The random name keeps several readers apart: addDatabase with a name already in use would
// replace that connection.
Reader::Reader(const QString &path)
    : m_name(QStringLiteral("reader-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(path);
    if (!db.open())
        qFatal("reader cannot open %s", qPrintable(path));
}

Reader::~Reader()
{
    // false looks the connection up without opening it. The temporary handle is gone before
    // removeDatabase, which warns about handles still in use.
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

QList<QVariantList> Reader::rows(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        qFatal("reader: %s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    QList<QVariantList> result;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << (query.value(i).isNull() ? QVariant() : query.value(i)); // NULL reads as QVariant()
        result << row;
    }
    return result;
}

QVariant Reader::scalar(const QString &sql, const QVariantList &values) const
{
    const QList<QVariantList> result = rows(sql, values);
    // No row gives the same invalid QVariant as a NULL cell.
    return result.isEmpty() || result.first().isEmpty() ? QVariant() : result.first().first();
}

bool Reader::exec(const QString &sql) const
{
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    return query.exec(sql);
}

} // namespace StoreTest
