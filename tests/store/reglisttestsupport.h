#pragma once

#include <QAbstractItemModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

namespace RegListTest {

constexpr const char *raceA = "a1a1a1a1-0000-4000-8000-00000000000a";
constexpr const char *raceB = "b2b2b2b2-0000-4000-8000-00000000000b";

// A JSON file under tests/data/reglist; fails the test (and returns an
// empty value) when it cannot be read.
QJsonObject readObject(const QString &name);
QJsonArray readArray(const QString &name);

// The race document the server link builds from a "raceLoaded" reply: every
// race of "races" with its "regItems" (and "runs" when the reply has them)
// merged in, beside "apiKey" and "linkId".
QJsonObject raceDocument(const QJsonObject &reply, const QString &apiKey = QString(),
                         const QString &linkId = QString());

// The fixture reply of two races as a race document.
QJsonObject loadedRaces();

// A race document of the given server registration items per race UUID.
QJsonObject documentOf(const QMap<QString, QJsonArray> &itemsByRace);

// A server registration item with a car object, and update lines.
QJsonObject serverItem(const QString &regUuid, const QString &num, const QString &racerUuid,
                       const QString &carUuid, const QString &lastName, const QString &city = QString());
QJsonObject updateLine(const char *action, const QJsonObject &data);
QJsonObject updateRegItem(const QString &regUuid, const QJsonObject &updData);

// The "displayText" of every row of a model, in row order.
QStringList displayTexts(const QAbstractItemModel *model);

// Every structural signal of a model, as short texts in arrival order:
// "reset", "layout", "insert R-R", "remove R-R", "move", "data R-R".
class ModelSignalLog : public QObject
{
    Q_OBJECT

public:
    explicit ModelSignalLog(QAbstractItemModel *model);
    // Adds an entry of the test's own, such as a signal of the model's class.
    void note(const QString &entry) { m_entries << entry; }
    QStringList take();
    const QStringList &entries() const { return m_entries; }
    // The announcements before a change (layout, reset, rows) since the last take.
    int aboutToCount() const { return m_aboutTo; }

private:
    QStringList m_entries;
    int m_aboutTo = 0;
};

} // namespace RegListTest
