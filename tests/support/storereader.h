#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtTest>

namespace StoreTest {

// The store's database file in this test process's data folder, and
// removal of it with its journal.
QString databasePath();
void removeDatabase();

// A second connection to the store's file, as another program would have.
class Reader
{
public:
    explicit Reader(const QString &path = databasePath());
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    QList<QVariantList> rows(const QString &sql, const QVariantList &values = {}) const;
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const;
    bool exec(const QString &sql) const;

private:
    QString m_name;
};

} // namespace StoreTest

// Rows print readably when a comparison of table contents fails.
namespace QTest {
template <>
inline char *toString(const QVariantList &row)
{
    QStringList cells;
    for (const QVariant &cell : row)
        cells << (cell.isNull() ? QStringLiteral("NULL") : cell.toString());
    return qstrdup(("(" + cells.join(QStringLiteral(", ")) + ")").toUtf8().constData());
}
} // namespace QTest
