/*
 * Tests JsonShape, a fixed list of keys that turns a row of values into a JSON object by position.
 * A row of the wrong length must produce a warning and still give an object with exactly the
 * shape's keys.
 */
#include "jsonshape.h"
#include "testharness.h"

#include <QJsonDocument>

class TestJsonShape : public QObject
{
    Q_OBJECT

private slots:
    void valuesLandOnTheirKeys()
    {
        const JsonShape shape{"runUuid", "etValue", "left"};
        const QJsonObject made = shape.make({QStringLiteral("a-1"), 9000, QJsonObject{{"num", "12"}}});
        const QJsonObject expected{
            {"runUuid", "a-1"}, {"etValue", 9000}, {"left", QJsonObject{{"num", "12"}}}};
        QCOMPARE(made, expected);
        // The shape is copied, never changed by a row.
        QCOMPARE(shape.make({1, 2, 3}).value("runUuid"), QJsonValue(1));
    }

    // A wrong count is the caller's fault: a warning, and nothing written past the keys.
    void wrongCountIsReportedAndBounded()
    {
        const JsonShape shape{"a", "b"};
        // The expected warning has to be registered before the call that causes it. Qt Test also
        // fails the test if the warning never arrives.
        QTest::ignoreMessage(QtWarningMsg, "DatabaseProvider: a row of 3 values for a shape of 2 keys; the "
                                           "keys beyond stay empty");
        QCOMPARE(shape.make({1, 2, 3}), (QJsonObject{{"a", 1}, {"b", 2}}));
        QTest::ignoreMessage(QtWarningMsg, "DatabaseProvider: a row of 1 values for a shape of 2 keys; the "
                                           "keys beyond stay empty");
        // The key without a value is still present and holds null, since a default QJsonValue is
        // null. In the longer row above, the third value is dropped.
        QCOMPARE(shape.make({1}), (QJsonObject{{"a", 1}, {"b", QJsonValue()}}));
    }
};

MIVARO_TEST_MAIN(TestJsonShape)
#include "tst_jsonshape.moc"
