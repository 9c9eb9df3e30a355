/*
 * Checks that CaCertificates::readPem gathers the certificates it can read from a list of paths,
 * in list order, and passes over a path that does not exist and a file without a certificate.
 */
#include "cacertificates.h"
#include "testharness.h"
#include "testracecontrolserver.h"

#include <QFile>
#include <QTemporaryDir>

class TestCaCertificates : public QObject
{
    Q_OBJECT

private slots:
    void readPemSkipsWhatCannotBeRead()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const TestCertificates made = TestCertificates::make(folder.path(), MivaroTest::loopbackAddress(0));
        QVERIFY2(made.error.isEmpty(), qPrintable(made.error));
        QFile notPem(folder.path() + QStringLiteral("/notpem.txt"));
        QVERIFY(notPem.open(QIODevice::WriteOnly));
        notPem.write("not a certificate\n");
        notPem.close();

        const QList<QSslCertificate> read = CaCertificates::readPem(
            {folder.path() + QStringLiteral("/ca.pem"), folder.path() + QStringLiteral("/missing.pem"),
             notPem.fileName(), folder.path() + QStringLiteral("/server.pem")});
        // Order and count are compared too, so the two unreadable paths in the middle may leave
        // neither a gap nor a null certificate.
        QCOMPARE(read, (QList<QSslCertificate>{made.authority, made.server}));
        QVERIFY(CaCertificates::readPem({}).isEmpty());
    }
};

MIVARO_TEST_MAIN(TestCaCertificates)
#include "tst_cacertificates.moc"
