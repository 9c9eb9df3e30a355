#pragma once

#include <QJsonValue>
#include <QLatin1String>
#include <QSqlError>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// The rows of a read on the store's connection, stepped and read straight from its
// SQLite handle: loading a run is mostly a fixed cost per query and per column, which
// Qt's SQL layer (a QVariant copy of every column of every row) would multiply. Values
// read as the Qt driver gives them: integers, doubles, texts, NULL as empty text.
class SqliteRows
{
public:
    // Resets the statement and binds nothing; the statement stays owned by the caller.
    explicit SqliteRows(sqlite3_stmt *statement);
    // Resets the statement, so that it holds no read lock once the rows are read.
    ~SqliteRows();
    SqliteRows(const SqliteRows &) = delete;
    SqliteRows &operator=(const SqliteRows &) = delete;

    // Binds text (a null QString binds NULL) to the 1-based parameter.
    bool bindText(int parameter, const QString &text, QSqlError *failure);
    // The next row; false at the end, or on a failure, which *failure then names.
    bool next(QSqlError *failure);

    int columnCount() const;
    // Valid while the statement lives.
    QLatin1String columnName(int column) const;

    // A column that is not there (negative) reads like NULL.
    bool isNull(int column) const;
    QJsonValue json(int column) const;
    QString text(int column) const;
    qint64 integer(int column) const;

    // The failure of the connection's last step, with the code the busy retry looks for.
    static QSqlError lastError(sqlite3 *db);

private:
    sqlite3_stmt *m_statement;
};
