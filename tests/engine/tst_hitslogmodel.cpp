/*
 * Checks a list model that turns JSON hit records into rows with a sensor name, a local-time text
 * and a used flag. The tests build records, hand them over through setSrcData() and read the rows
 * back through data(), each on a model of its own, so they share nothing but T0 and hit(). The
 * last test reaches the same list through a QML binding, which needs the type registered before
 * the component is built.
 */
#include "hitslogmodel.h"
#include "testharness.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <memory>

namespace {

// Tests add small offsets to this base, so T0 + 412 must read 12:00:00.412. The expected texts are
// local times and hold only when the process runs at UTC+3.
const qint64 T0 = 1781341200000; // 13.06.2026 12:00:00.000 in Moscow

QJsonObject hit(int nodeId, int signalId, qint64 timestamp, bool isUsed)
{
    // Timestamps near 1.78e12 lie well below 2^53, so a JSON number keeps the exact millisecond
    // even when it is held as a double.
    return QJsonObject{
        {"nodeId", nodeId}, {"signalId", signalId}, {"hitTimestamp", timestamp}, {"isUsed", isUsed}};
}

} // namespace

// Qt Test runs a slot once for each row of its _data twin, so a new sensor or time case is a new
// row, not a new test.
class TestHitsLogModel : public QObject
{
    Q_OBJECT

private slots:
    void sensorNames_data();
    void sensorNames();
    void roles();
    void timestampTexts_data();
    void timestampTexts();
    void replacingTheList();
    void outOfRangeQueries();
    void asQmlType();
};

void TestHitsLogModel::sensorNames_data()
{
    QTest::addColumn<int>("nodeId");
    QTest::addColumn<int>("signalId");
    QTest::addColumn<QString>("name");
    // One line names a group of signals of one node. Nodes 1 and 2 are named by signal, with an
    // empty name for signals such as 14; nodes 4, 5 and 12 keep one name for the signals tried,
    // even -1; nodes 3, 6 and -1 have none.
    const struct
    {
        int nodeId;
        QVector<int> signalIds;
        const char *name;
    } table[] = {
        {1, {0, 2}, "Старт"},
        {1, {1, 3}, "Stage"},
        {1, {4, 5}, "Prestage"},
        {1, {6, 7, 8}, "Светофор"},
        {1, {9}, "Желт. сигн."},
        {1, {10, 11}, "КомбСтарт"},
        {1, {12, 13}, "Stage Open"},
        {1, {15}, "Unlock"},
        {1, {30, 31}, "Наруш. ст."},
        {1, {14, 16, 29, 32, -1}, ""},
        {2, {0, 2}, "Финиш"},
        {2, {1, 3}, "Финиш/Зона"},
        {2, {4, 5}, "Финиш/неполн."},
        {2, {6, 7, -1}, ""},
        {4, {0, 2, 7, 99, -1}, "Скорость"},
        {5, {0, 2, 3, -1}, "60 футов"},
        {12, {0, 2, 5, -1}, "1/8 Мили"},
        {3, {0, 9}, ""},
        {6, {0}, ""},
        {-1, {-1, 0}, ""},
    };
    for (const auto &row : table) {
        // Flattens the groups: {1, {0, 2}} becomes "node 1 signal 0" and "node 1 signal 2", so a
        // failure names the exact pair.
        for (int signalId : row.signalIds)
            QTest::addRow("node %d signal %d", row.nodeId, signalId)
                << row.nodeId << signalId << QString::fromUtf8(row.name);
    }
}

void TestHitsLogModel::sensorNames()
{
    QFETCH(int, nodeId);
    QFETCH(int, signalId);
    QFETCH(QString, name);
    QCOMPARE(HitsLogModel::sensorName(nodeId, signalId), name);

    // The same name through the model's "sensor" role.
    HitsLogModel model;
    model.setSrcData(QJsonArray{hit(nodeId, signalId, T0, false)});
    QCOMPARE(model.data(model.index(0), HitsLogModel::SensorRole).toString(), name);
}

void TestHitsLogModel::roles()
{
    HitsLogModel model;
    const QHash<int, QByteArray> roles = model.roleNames();
    QCOMPARE(roles.size(), 3);
    // The numbers start at Qt::UserRole, 256. They are written out so that reordering the role
    // enum fails here, although code using the enumerators would still compile.
    QCOMPARE(roles.value(256), QByteArray("sensor"));
    QCOMPARE(roles.value(257), QByteArray("timestamp"));
    QCOMPARE(roles.value(258), QByteArray("use_it"));

    // Created while the model is still empty, so that it watches the signals setSrcData() sends.
    // In QtTest mode a broken model rule fails the test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A lane's hits as the run document lists them; a record without ids counts as node -1.
    model.setSrcData(QJsonArray{hit(1, 6, T0, true), hit(1, 0, T0 + 412, true), hit(5, 0, T0 + 2262, false),
                                QJsonObject{{"hitTimestamp", T0 + 3000}}});
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.data(model.index(0), 256).toString(), QString::fromUtf8("Светофор"));
    QCOMPARE(model.data(model.index(1), 257).toString(), QStringLiteral("13.06.26 12:00:00.412"));
    QCOMPARE(model.data(model.index(1), 258), QVariant(true));
    QCOMPARE(model.data(model.index(2), 256).toString(), QString::fromUtf8("60 футов"));
    QCOMPARE(model.data(model.index(2), 258), QVariant(false));
    // Row 3 has neither ids nor isUsed: the sensor stays unnamed and the missing flag reads as
    // false.
    QCOMPARE(model.data(model.index(3), 256).toString(), QString());
    QCOMPARE(model.data(model.index(3), 258), QVariant(false));
    // Roles outside the table give nothing.
    QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
    // 259 is the first number after the last role.
    QVERIFY(!model.data(model.index(0), 259).isValid());
}

void TestHitsLogModel::timestampTexts_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QString>("text");
    QTest::newRow("controller time") << hit(2, 0, T0 + 6812, true) << "13.06.26 12:00:06.812";
    // This is T0 minus 43,200,001 ms, one millisecond more than twelve hours before noon, so the
    // date must fall back a day.
    QTest::newRow("before midnight") << hit(2, 0, 1781297999999, true) << "12.06.26 23:59:59.999";
    // Without a time the record is shown at the epoch, local time.
    QTest::newRow("no timestamp") << QJsonObject{{"nodeId", 2}} << "01.01.70 03:00:00.000";
    // Text in place of a number counts as 0, like a missing time, and the epoch reads 03:00 at
    // UTC+3.
    QTest::newRow("not a number") << QJsonObject{{"hitTimestamp", "soon"}} << "01.01.70 03:00:00.000";
    // A number that has no 64-bit value gives an empty text instead of the epoch. Converting such
    // a double straight to an integer is undefined in C++.
    QTest::newRow("beyond 64 bits") << QJsonObject{{"hitTimestamp", 1e300}} << QString();
    QTest::newRow("not a number at all") << QJsonObject{{"hitTimestamp", qQNaN()}} << QString();
}

void TestHitsLogModel::timestampTexts()
{
    QFETCH(QJsonObject, record);
    QFETCH(QString, text);
    HitsLogModel model;
    model.setSrcData(QJsonArray{record});
    QCOMPARE(model.data(model.index(0), HitsLogModel::TimestampRole).toString(), text);
}

void TestHitsLogModel::replacingTheList()
{
    HitsLogModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(&model, &HitsLogModel::srcDataChanged);

    const QJsonArray three{hit(1, 0, T0, true), hit(2, 0, T0 + 100, true), hit(4, 0, T0 + 200, false)};
    model.setSrcData(three);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.getSrcData(), three);
    QCOMPARE(model.property("srcData").toJsonArray(), three);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.last().first().toJsonArray(), three);

    // Shorter and longer lists replace the old one whole; views see the new rows.
    model.setSrcData(QJsonArray{hit(12, 0, T0 + 50, true)});
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0), HitsLogModel::SensorRole).toString(), QString::fromUtf8("1/8 Мили"));
    // setProperty() returns true only for a declared property; an unknown name would become a
    // dynamic property and return false.
    QVERIFY(model.setProperty("srcData", three));
    QCOMPARE(model.rowCount(), 3);

    model.setSrcData(QJsonArray());
    QCOMPARE(model.rowCount(), 0);
    // One signal per replacement: three rows, one row, three rows through the property, then the
    // empty list.
    QCOMPARE(changed.size(), 4);
}

void TestHitsLogModel::outOfRangeQueries()
{
    HitsLogModel model;
    model.setSrcData(QJsonArray{hit(1, 0, T0, true)});
    QVERIFY(!model.data(QModelIndex(), HitsLogModel::SensorRole).isValid());
    // Row 1 is just past the only row, so index() gives an invalid index and data() must answer
    // with an invalid QVariant.
    QVERIFY(!model.data(model.index(1), HitsLogModel::SensorRole).isValid());
    QVERIFY(!model.index(0, 1).isValid());
    // A hit row has no children.
    QCOMPARE(model.rowCount(model.index(0)), 0);
}

void TestHitsLogModel::asQmlType()
{
    // As start-up registers it, filled from a full run document the way the hits log window does.
    QVERIFY(qmlRegisterType<HitsLogModel>("HitsLogModel", 0, 1, "HitsLogModel") >= 0);
    // Declared before the component and the object, so it is destroyed after both.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The import name and version must match the registration above. The binding hands srcData a
    // JavaScript array, which has to arrive as a QJsonArray.
    component.setData("import QtQml 2.12\n"
                      "import HitsLogModel 0.1\n"
                      "HitsLogModel {\n"
                      "    property var runDocument: ({isFull: true, left: {hitsList: [\n"
                      "        {nodeId: 1, signalId: 0, hitTimestamp: 1781341200412, isUsed: true},\n"
                      "        {nodeId: 2, signalId: 0, hitTimestamp: 1781341206812, isUsed: false}]}})\n"
                      "    srcData: runDocument.left.hitsList\n"
                      "}\n",
                      QUrl());
    // create() returns null on an error and otherwise leaves the object to the caller, hence the
    // owning pointer and the errorString() in the check.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *model = qobject_cast<HitsLogModel *>(object.get());
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->data(model->index(0), HitsLogModel::SensorRole).toString(), QString::fromUtf8("Старт"));
    QCOMPARE(model->data(model->index(1), HitsLogModel::TimestampRole).toString(),
             QStringLiteral("13.06.26 12:00:06.812"));
    QCOMPARE(model->data(model->index(1), HitsLogModel::UseItRole), QVariant(false));
    // getSrcData is callable from QML as well.
    QJsonArray fromQml;
    QVERIFY(QMetaObject::invokeMethod(model, "getSrcData", Q_RETURN_ARG(QJsonArray, fromQml)));
    QCOMPARE(fromQml.size(), 2);
}

MIVARO_TEST_MAIN(TestHitsLogModel)

#include "tst_hitslogmodel.moc"
