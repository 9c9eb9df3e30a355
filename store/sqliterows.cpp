/*
 * Steps a prepared SQLite statement and turns its columns into Qt values. A caller binds the
 * parameters first, then loops on next() and reads the columns of the current row before stepping
 * again. The object keeps nothing but the statement pointer, so two readers on one statement would
 * disturb each other's position and bindings.
 */
#include "sqliterows.h"

#include <sqlite3.h>

SqliteRows::SqliteRows(sqlite3_stmt *statement) : m_statement(statement)
{
    // SQLite refuses to bind on a statement that is still being stepped, so the reset comes first.
    // It keeps old bindings, hence the separate clearing: a parameter left unbound reads as NULL,
    // not as the last query's value.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

SqliteRows::~SqliteRows()
{
    sqlite3_reset(m_statement);
}

QSqlError SqliteRows::lastError(sqlite3 *db)
{
    // The extended code goes in as decimal text: a plain SQLITE_BUSY gives "5".
    return QSqlError(QStringLiteral("Unable to fetch row"), QString::fromUtf8(sqlite3_errmsg(db)),
                     QSqlError::StatementError, QString::number(sqlite3_extended_errcode(db)));
}

bool SqliteRows::bindText(int parameter, const QString &text, QSqlError *failure)
{
    int rc = SQLITE_OK;
    if (text.isNull()) {
        rc = sqlite3_bind_null(m_statement, parameter);
    } else {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes: utf8 is gone after this block, before the
        // first step.
        rc = sqlite3_bind_text(m_statement, parameter, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
    }
    if (rc == SQLITE_OK)
        return true;
    *failure = lastError(sqlite3_db_handle(m_statement));
    return false;
}

bool SqliteRows::next(QSqlError *failure)
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    // At the end of the rows *failure stays untouched, so the caller must pass in an empty error
    // to tell the two apart.
    if (rc != SQLITE_DONE)
        *failure = lastError(sqlite3_db_handle(m_statement));
    return false;
}

int SqliteRows::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

QLatin1String SqliteRows::columnName(int column) const
{
    return QLatin1String(sqlite3_column_name(m_statement, column));
}

bool SqliteRows::isNull(int column) const
{
    return column < 0 || sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

QJsonValue SqliteRows::json(int column) const
{
    if (column < 0)
        return QString();
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_NULL:
        return QString();
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(m_statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, column);
    case SQLITE_BLOB: {
        // As a byte array turned into text: up to its first zero byte.
        const QByteArray bytes(static_cast<const char *>(sqlite3_column_blob(m_statement, column)),
                               sqlite3_column_bytes(m_statement, column));
        return QString::fromUtf8(bytes.constData());
    }
    default:
        return text(column);
    }
}

QString SqliteRows::text(int column) const
{
    if (column < 0)
        return QString();
    const auto *characters = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    if (!characters)
        return QString();
    // The length is asked after the text, when it counts the UTF-8 bytes; a zero byte inside the
    // text is kept.
    return QString::fromUtf8(characters, sqlite3_column_bytes(m_statement, column));
}

qint64 SqliteRows::integer(int column) const
{
    return column < 0 ? 0 : qint64(sqlite3_column_int64(m_statement, column));
}
