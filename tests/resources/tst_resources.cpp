/*
 * Checks the embedded fonts, certificate, window icon and controls settings by loading them
 * through the same Qt classes that would use them, instead of comparing bytes. The first slot
 * registers the resources, and the others then read ":/" paths independently of each other. Fonts
 * and certificate go through a helper that yields an empty array for a missing resource, which
 * then shows up as a failed check of the content.
 */
#include "mivaroresources.h"
#include "testharness.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainterPath>
#include <QRawFont>
#include <QSettings>
#include <QSslCertificate>
#include <QtTest>

// The program's resources as the running program reads them from the qrc.
class TstResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void appFontIsRobotoCondensedWithItsNotice();
    void iconFontHoldsSevenDistinctPictograms();
    void isrgRootIsTheOnlyCertificate();
    void windowIconIsASquareImage();
    void controlsStyleIsMaterialLight();
};

// An unreadable path gives an empty array and no failure of its own; the caller's checks must
// catch it.
static QByteArray readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// QtTest runs this slot before the others, which need the resources registered.
void TstResources::initTestCase()
{
    MivaroResources::init();
}

void TstResources::appFontIsRobotoCondensedWithItsNotice()
{
    // The id is -1 when the data can't be loaded as a font, which includes the empty array of a
    // missing resource.
    const int id = QFontDatabase::addApplicationFontFromData(readResource(QStringLiteral(":/fonts/appFont")));
    QVERIFY(id >= 0);
    QCOMPARE(QFontDatabase::applicationFontFamilies(id).value(0), QStringLiteral("Roboto Condensed"));
    QCOMPARE(QFontDatabase().styles(QStringLiteral("Roboto Condensed")).contains(QStringLiteral("Regular")),
             true);

    const QByteArray notice = readResource(QStringLiteral(":/fonts/appFont.NOTICE"));
    QVERIFY(notice.contains("Apache-2.0"));
    QVERIFY(notice.contains("Google"));
}

void TstResources::iconFontHoldsSevenDistinctPictograms()
{
    const QByteArray data = readResource(QStringLiteral(":/fonts/MivaroIcons"));
    const int id = QFontDatabase::addApplicationFontFromData(data);
    QVERIFY(id >= 0);
    QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList{QStringLiteral("MivaroIcons")});

    // A raw font is built from these bytes alone, so a character that is missing can't be supplied
    // by a fallback font, as could happen with QFont.
    QRawFont font(data, 64);
    QVERIFY(font.isValid());
    QCOMPARE(font.familyName(), QStringLiteral("MivaroIcons"));
    QList<QPainterPath> shapes;
    for (char c = '0'; c <= '6'; ++c) {
        QVERIFY2(font.supportsCharacter(QChar::fromLatin1(c)), &c);
        const QVector<quint32> glyphs = font.glyphIndexesForString(QString(QChar::fromLatin1(c)));
        QCOMPARE(glyphs.size(), 1);
        const QPainterPath shape = font.pathForGlyph(glyphs.first());
        // At a pixel size of 64 the outline must be over 20 wide and high, so an empty or tiny
        // glyph doesn't pass.
        QVERIFY2(shape.boundingRect().width() > 20 && shape.boundingRect().height() > 20, &c);
        // Compares with the shapes of the earlier digits only, which covers each pair once: 21
        // comparisons for seven glyphs.
        for (const QPainterPath &other : qAsConst(shapes))
            QVERIFY2(other != shape, &c);
        shapes.append(shape);
    }
    // Samples just outside the range and among letters, to show that the font holds no ordinary
    // text glyphs there.
    for (const char c : {'7', '9', 'A', 'a'})
        QVERIFY2(!font.supportsCharacter(QChar::fromLatin1(c)), &c);
}

void TstResources::isrgRootIsTheOnlyCertificate()
{
    const QList<QSslCertificate> certificates =
        QSslCertificate::fromData(readResource(QStringLiteral(":/isrgrootx1")), QSsl::Pem);
    QCOMPARE(certificates.size(), 1);
    QCOMPARE(certificates.first().subjectInfo(QSslCertificate::CommonName),
             QStringList{QStringLiteral("ISRG Root X1")});
    // Subject and issuer carry the same name, as expected of a root certificate.
    QCOMPARE(certificates.first().issuerInfo(QSslCertificate::CommonName),
             QStringList{QStringLiteral("ISRG Root X1")});
    // The intermediate of old programs expired in 2025; it is not shipped.
    QVERIFY(!QFile::exists(QStringLiteral(":/letsencryptr3")));
}

void TstResources::windowIconIsASquareImage()
{
    const QImage icon(QStringLiteral(":/icons/appIcon"));
    QCOMPARE(icon.size(), QSize(256, 256));
    QVERIFY(icon.hasAlphaChannel());
    // The corner must be fully transparent and the centre fully opaque, so an alpha channel that
    // is present but unused fails.
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(icon.pixel(128, 128)), 255);
}

void TstResources::controlsStyleIsMaterialLight()
{
    // In the INI format a section and its key are joined by a slash, so "Controls/Style" is Style
    // under [Controls].
    QSettings conf(QStringLiteral(":/qtquickcontrols2.conf"), QSettings::IniFormat);
    QCOMPARE(conf.value(QStringLiteral("Controls/Style")).toString(), QStringLiteral("Material"));
    QCOMPARE(conf.value(QStringLiteral("Material/Theme")).toString(), QStringLiteral("Light"));
}

MIVARO_TEST_MAIN_APP(QGuiApplication, TstResources)
#include "tst_resources.moc"
