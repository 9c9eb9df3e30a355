/*
 * Checks both directions of FormBody: jsonParamBody turns a JSON object into one percent-encoded
 * jsonParam field, and decode turns a form body back into a map of names and values. The round
 * trip feeds the first into the second with characters that have a meaning in forms, while the
 * decoding rows use bodies written by hand.
 */
#include "formbody.h"
#include "testharness.h"

#include <QJsonDocument>

class TestFormBody : public QObject
{
    Q_OBJECT

private slots:
    void bodyBytes()
    {
        // Worked out by hand: every byte outside the unreserved set is %XX, "+" included.
        const QJsonObject param{{QStringLiteral("a"), QStringLiteral("x+y %41")}};
        // The blank becomes %20 and not "+", and the percent sign becomes %25, so the literal text
        // %41 travels as %2541 and is not decoded to "A".
        QCOMPARE(FormBody::jsonParamBody(param), QByteArray("jsonParam=%7B%22a%22%3A%22x%2By%20%2541%22%7D"));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plus") << QStringLiteral("A+B");
        QTest::newRow("ampersand and equals") << QStringLiteral("a&b=c");
        QTest::newRow("literal escape") << QStringLiteral("%41");
        QTest::newRow("cyrillic") << QStringLiteral("Гонщик №1");
        QTest::newRow("blank") << QStringLiteral("two words");
    }

    void roundTrip()
    {
        QFETCH(QString, value);
        // A number this big can be written with an exponent, whose plus sign would come back as a
        // blank if it were left unescaped.
        const QJsonObject param{{QStringLiteral("name"), value}, {QStringLiteral("big"), 1.5e+20}};
        const QMap<QString, QString> fields = FormBody::decode(FormBody::jsonParamBody(param));
        QCOMPARE(fields.keys(), QStringList{QStringLiteral("jsonParam")});
        const QJsonDocument doc = QJsonDocument::fromJson(fields.value(QStringLiteral("jsonParam")).toUtf8());
        QVERIFY(doc.isObject());
        QCOMPARE(doc.object(), param);
    }

    void decodesAsAForm_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("plus is a blank") << QByteArray("jsonParam=a+b") << "jsonParam"
                                         << "a b";
        // Plus signs have to become blanks before escapes are decoded; the other way round, the
        // "+" from %2B would be lost as well.
        QTest::newRow("escape after plus") << QByteArray("x=%2B+%2B") << "x"
                                           << "+ +";
        QTest::newRow("first of a repeated name") << QByteArray("x=1&x=2") << "x"
                                                  << "1";
        QTest::newRow("no value") << QByteArray("x&y=2") << "x"
                                  << "";
        // Neither %G1 nor the lone % at the end is followed by two hex digits, so both stay as
        // text.
        QTest::newRow("bad escape kept") << QByteArray("x=%G1%") << "x"
                                         << "%G1%";
        QTest::newRow("utf-8") << QByteArray("x=%D0%96") << "x" << QStringLiteral("Ж");
    }

    void decodesAsAForm()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, name);
        QFETCH(QString, value);
        const QMap<QString, QString> fields = FormBody::decode(body);
        // A missing name also yields an empty value, so the "no value" row needs this check to
        // mean anything.
        QVERIFY(fields.contains(name));
        QCOMPARE(fields.value(name), value);
    }
};

MIVARO_TEST_MAIN(TestFormBody)
#include "tst_formbody.moc"
