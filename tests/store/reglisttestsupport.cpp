/*
 * Supplies the store tests with registration data and records what a model signals. Data comes
 * either from JSON fixtures, which raceDocument() merges race by race, or from documentOf() and
 * serverItem(), which build it in memory; updateLine() and updateRegItem() wrap later changes to
 * it. ModelSignalLog listens to one model, keeps a short text for each finished change and only
 * counts the announcements that come before one. The fixture readers report failures through Qt
 * Test, so they belong inside a running test.
 */
#include "reglisttestsupport.h"

#include "testharness.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QtTest>

namespace RegListTest {

namespace {

// A failure is recorded but does not stop the calling test, which goes on with an empty document
// and may fail again further down; the first message is the one to look at.
QJsonDocument readDocument(const QString &name)
{
    QFile file(MivaroTest::testDataPath(QStringLiteral("reglist/") + name));
    if (!file.open(QIODevice::ReadOnly)) {
        // qFail() is called directly because the QFAIL macro contains a bare return, which does
        // not compile in a function that returns a value.
        QTest::qFail(qPrintable(QStringLiteral("cannot open fixture %1").arg(file.fileName())), __FILE__,
                     __LINE__);
        return QJsonDocument();
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        QTest::qFail(qPrintable(QStringLiteral("fixture %1: %2").arg(name, error.errorString())), __FILE__,
                     __LINE__);
    return document;
}

// Both ends are inclusive, so a single inserted row 3 reads "3-3". The parent is not written down,
// so rows below different parents of a tree would look alike.
QString rows(const QModelIndex &, int first, int last)
{
    return QStringLiteral("%1-%2").arg(first).arg(last);
}

} // namespace

// A fixture whose top level is an array gives an empty object here without failing the test;
// readArray() does the same the other way round.
QJsonObject readObject(const QString &name)
{
    return readDocument(name).object();
}

QJsonArray readArray(const QString &name)
{
    return readDocument(name).array();
}

QJsonObject raceDocument(const QJsonObject &reply, const QString &apiKey, const QString &linkId)
{
    QJsonObject races;
    const QJsonObject replyRaces = reply.value(QLatin1String("races")).toObject();
    const QJsonObject replyRegItems = reply.value(QLatin1String("regItems")).toObject();
    const QJsonObject replyRuns = reply.value(QLatin1String("runs")).toObject();
    for (auto it = replyRaces.constBegin(); it != replyRaces.constEnd(); ++it) {
        QJsonObject race = it.value().toObject();
        // Registrations are matched by the race's key in "races". A race with no entry in
        // "regItems" gets an empty object, so the key is there for every race.
        race.insert(QStringLiteral("regItems"), replyRegItems.value(it.key()).toObject());
        // The test is on the reply as a whole: once it has "runs", a race without runs gets an
        // empty array; without it, no race is given the key.
        if (reply.contains(QLatin1String("runs")))
            race.insert(QStringLiteral("runs"), replyRuns.value(it.key()).toArray());
        races.insert(it.key(), race);
    }
    return QJsonObject{{QStringLiteral("races"), races},
                       {QStringLiteral("apiKey"), apiKey},
                       {QStringLiteral("linkId"), linkId}};
}

QJsonObject loadedRaces()
{
    return raceDocument(readObject(QStringLiteral("raceloaded.json")), QStringLiteral("test-key"),
                        QStringLiteral("test-link"));
}

QJsonObject documentOf(const QMap<QString, QJsonArray> &itemsByRace)
{
    QJsonObject races;
    for (auto it = itemsByRace.constBegin(); it != itemsByRace.constEnd(); ++it) {
        QJsonObject regItems;
        // Items are keyed by their regUuid, so of two items with the same one only the later
        // survives.
        for (const QJsonValue &item : it.value())
            regItems.insert(item.toObject().value(QLatin1String("regUuid")).toString(), item);
        races.insert(it.key(), QJsonObject{{QStringLiteral("raceUuid"), it.key()},
                                           {QStringLiteral("regItems"), regItems}});
    }
    return QJsonObject{{QStringLiteral("races"), races}};
}

QJsonObject serverItem(const QString &regUuid, const QString &num, const QString &racerUuid,
                       const QString &carUuid, const QString &lastName, const QString &city)
{
    return QJsonObject{
        {"regUuid", regUuid},
        {"startNum", num},
        {"racer", QJsonObject{{"racerUuid", racerUuid}, {"lastName", lastName}, {"city", city}}},
        {"car", QJsonObject{{"carUuid", carUuid}, {"carBrand", "Lada"}}}};
}

// QLatin1String takes each byte as one character, so the action has to be plain ASCII.
QJsonObject updateLine(const char *action, const QJsonObject &data)
{
    return QJsonObject{{"action", QLatin1String(action)}, {"data", data}};
}

QJsonObject updateRegItem(const QString &regUuid, const QJsonObject &updData)
{
    return updateLine("updateRegItem", QJsonObject{{"regUuid", regUuid}, {"updData", updData}});
}

QStringList displayTexts(const QAbstractItemModel *model)
{
    // The role is looked up by name, which lets the same helper read the list model and the filter
    // model. It becomes -1 when the model has no such role.
    const int displayTextRole = model->roleNames().key(QByteArrayLiteral("displayText"), -1);
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, 0).data(displayTextRole).toString();
    return texts;
}

// The log becomes a child of the model and is deleted with it. A log on the stack must therefore
// go out of scope before its model does, or the model would try to delete it.
ModelSignalLog::ModelSignalLog(QAbstractItemModel *model) : QObject(model)
{
    // Announcements are only counted, so a test can prove that a call did nothing at all by
    // finding a count of 0 as well as no entries.
    const auto aboutTo = [this] { ++m_aboutTo; };
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, aboutTo);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, aboutTo);
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, aboutTo);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, aboutTo);
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, aboutTo);
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_entries << QStringLiteral("reset"); });
    connect(model, &QAbstractItemModel::layoutChanged, this,
            [this] { m_entries << QStringLiteral("layout"); });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &parent, int first, int last) {
                m_entries << QStringLiteral("insert ") + rows(parent, first, last);
            });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                m_entries << QStringLiteral("remove ") + rows(parent, first, last);
            });
    connect(model, &QAbstractItemModel::rowsMoved, this, [this] { m_entries << QStringLiteral("move"); });
    // dataChanged has no announcement signal before it, so it adds an entry without raising the
    // count.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                m_entries << QStringLiteral("data %1-%2").arg(topLeft.row()).arg(bottomRight.row());
            });
}

// Empties the entries and resets the count together, so both cover the time since the last call. A
// test that needs the count has to read it before calling this.
QStringList ModelSignalLog::take()
{
    QStringList entries;
    entries.swap(m_entries);
    m_aboutTo = 0;
    return entries;
}

} // namespace RegListTest
