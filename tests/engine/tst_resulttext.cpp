/*
 * Checks the conversions between raw numbers and what is shown or stored: times, speeds and flags
 * to text, state and kind codes to names, timestamp differences to 32-bit milliseconds, and hits
 * to and from JSON. The functions are called directly, with no model or thread. What ties the
 * cases together is the MissingValue marker, the smallest int, which arithmetic must never produce
 * by accident and which is formatted as "- - -".
 */
#include "hit.h"
#include "resultstate.h"
#include "resulttext.h"
#include "runkind.h"
#include "testharness.h"

#include <QJsonDocument>
#include <limits>

using ResultText::MissingValue;

class TestResultText : public QObject
{
    Q_OBJECT

private slots:
    void timeText_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("text");
        // Below a minute the text has two-digit seconds and no minutes; from 60000 ms on, the
        // minutes appear without padding. For 754321 that is 12 * 60000 = 720000 with 34321 left,
        // hence 12:34.321.
        QTest::newRow("missing") << int(MissingValue) << "- - -";
        QTest::newRow("zero") << 0 << "00.000";
        QTest::newRow("seconds") << 7125 << "07.125";
        QTest::newRow("just under a minute") << 59999 << "59.999";
        QTest::newRow("one minute") << 60000 << "1:00.000";
        QTest::newRow("minutes") << 62500 << "1:02.500";
        QTest::newRow("minutes and ms") << 61005 << "1:01.005";
        QTest::newRow("many minutes") << 754321 << "12:34.321";
        // The sign has to be taken from the whole value: -35 / 1000 is 0 in integer division, so
        // the seconds alone would lose it.
        QTest::newRow("negative ms") << -35 << "-00.035";
        QTest::newRow("negative minutes") << -61005 << "-1:01.005";
        QTest::newRow("largest") << std::numeric_limits<int>::max() << "35791:23.647";
        // MissingValue itself is taken by the marker, so the lowest real time is one above it and
        // mirrors the largest one.
        QTest::newRow("smallest measured") << int(MissingValue) + 1 << "-35791:23.647";
    }
    void timeText()
    {
        QFETCH(int, ms);
        QFETCH(QString, text);
        QCOMPARE(ResultText::formatResultTime(ms), text);
    }

    void speedAndFlagTexts()
    {
        // Speeds are whole tenths: 3124 is 312.4. A value below ten still gets its leading zero.
        QCOMPARE(ResultText::formatSpeed(3124), QStringLiteral("312.4"));
        QCOMPARE(ResultText::formatSpeed(2880), QStringLiteral("288.0"));
        QCOMPARE(ResultText::formatSpeed(5), QStringLiteral("0.5"));
        QCOMPARE(ResultText::formatSpeed(MissingValue), QStringLiteral("- - -"));
        QCOMPARE(ResultText::formatFlag(1), QStringLiteral("FOUL!"));
        QCOMPARE(ResultText::formatFlag(0), QStringLiteral("- - -"));
        QCOMPARE(ResultText::formatFlag(MissingValue), QStringLiteral("- - -"));
    }

    void stateAndKindNames()
    {
        const QStringList names{"notStarted", "notFinished", "finished",   "win",     "loose",
                                "foulStart",  "breakOut",    "wrongStart", "disqual", "techFail"};
        // The position in the list is the numeric code, so inserting or moving a name here means a
        // changed code. Codes on either side of the range, -1 and 10, give an empty name.
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(ResultState::name(i), names.at(i));
        QVERIFY(ResultState::name(-1).isEmpty());
        QVERIFY(ResultState::name(10).isEmpty());
        QCOMPARE(RunKind::name(0), QStringLiteral("practice"));
        QCOMPARE(RunKind::name(1), QStringLiteral("qualify"));
        QCOMPARE(RunKind::name(2), QStringLiteral("final"));
        QVERIFY(RunKind::name(3).isEmpty());
    }

    void timeArithmeticNeverWraps()
    {
        QCOMPARE(ResultText::timeDifference(1781341206812, 1781341200412), 6400);
        QCOMPARE(ResultText::timeDifference(1781341200377, 1781341200412), -35);
        // Spans beyond the 32-bit range are clamped, and never land on the missing marker.
        QCOMPARE(ResultText::timeDifference(1781341200000, 0), std::numeric_limits<qint32>::max());
        QCOMPARE(ResultText::timeDifference(0, 1781341200000), int(MissingValue) + 1);
        // This difference does not even fit into 64 bits, so clamping the result of a plain
        // subtraction would come too late.
        QCOMPARE(ResultText::timeDifference(std::numeric_limits<qint64>::max(),
                                            std::numeric_limits<qint64>::min()),
                 std::numeric_limits<qint32>::max());
        QCOMPARE(ResultText::timeDifference(std::numeric_limits<qint64>::min(), 1), int(MissingValue) + 1);
        // The marker's own number, taken as a measured time, is moved up by one so that it still
        // reads as a time.
        QCOMPARE(ResultText::clampTime(qint64(MissingValue)), int(MissingValue) + 1);
    }

    void hitJson()
    {
        // An id of 0 is a stored hit and is written out; -1 means not stored, and the key is left
        // out. QJsonObject sorts its keys, so the compact text can be compared byte for byte
        // whatever the order of assignment.
        Hit stored;
        stored.dbId = 0;
        stored.nodeId = 2;
        stored.signalId = 2;
        stored.hitTimestamp = 1781341206901;
        stored.isUsed = true;
        QCOMPARE(
            QJsonDocument(stored.toJson()).toJson(QJsonDocument::Compact),
            QByteArray(R"({"dbId":0,"hitTimestamp":1781341206901,"isUsed":true,"nodeId":2,"signalId":2})"));

        Hit unstored = stored;
        unstored.dbId = -1;
        unstored.isUsed = false;
        QCOMPARE(QJsonDocument(unstored.toJson()).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"hitTimestamp":1781341206901,"isUsed":false,"nodeId":2,"signalId":2})"));

        const Hit read =
            Hit::fromJson(QJsonDocument::fromJson(R"({"nodeId":5,"hitTimestamp":1781341202262})").object());
        // Keys that are absent fall back to the values of an unstored, unused hit with signal 0.
        QCOMPARE(read.dbId, -1);
        QCOMPARE(read.nodeId, 5);
        QCOMPARE(read.signalId, 0);
        QCOMPARE(read.hitTimestamp, qint64(1781341202262));
        QCOMPARE(read.isUsed, false);

        // Garbage where a timestamp belongs reads as "not set", never as a wild number.
        QCOMPARE(Hit::fromJson(QJsonDocument::fromJson(R"({"hitTimestamp":"12"})").object()).hitTimestamp,
                 qint64(0));
        QCOMPARE(Hit::fromJson(QJsonDocument::fromJson(R"({"hitTimestamp":1e300})").object()).hitTimestamp,
                 qint64(0));
    }
};

MIVARO_TEST_MAIN(TestResultText)
#include "tst_resulttext.moc"
