/*
 * Reads a certificate chain and its private key from two files and builds a server's TLS
 * configuration from them. The result is assigned only after both have been read, so a failure
 * leaves the caller's configuration as it was.
 */
#include "tlsfiles.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

namespace TlsFiles {

bool load(const QString &certPath, const QString &keyPath, QSslConfiguration *out, QString *error)
{
    QFile certFile(certPath);
    if (!certFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the certificate %1: %2").arg(certPath, certFile.errorString());
        return false;
    }
    // A file may hold several certificates. Their order is kept, so the server's own comes first
    // and the intermediates follow.
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    if (chain.isEmpty() || chain.first().isNull()) {
        *error = QStringLiteral("no PEM certificate in %1").arg(certPath);
        return false;
    }
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the key %1: %2").arg(keyPath, keyFile.errorString());
        return false;
    }
    // Read once and kept, because each algorithm tried below needs the same bytes from the start.
    const QByteArray keyBytes = keyFile.readAll();
    QSslKey key;
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        key = QSslKey(keyBytes, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            break;
    }
    if (key.isNull()) {
        *error = QStringLiteral("no PEM private key in %1").arg(keyPath);
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    // Clients are not asked for a certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    *out = configuration;
    return true;
}

} // namespace TlsFiles
