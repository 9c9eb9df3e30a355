/*
 * Gathers extra PEM certificates and merges them with the system's roots into the process-wide
 * default TLS configuration. readPem only collects what the paths hold; installCaCertificates
 * makes the change and takes whatever list it is given.
 */
#include "cacertificates.h"

#include "commonlog.h"

#include <QFile>
#include <QSslConfiguration>

namespace CaCertificates {

QList<QSslCertificate> readPem(const QStringList &paths)
{
    QList<QSslCertificate> certificates;
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qCDebug(lcCommon).noquote()
                << "CA certificate" << path << "cannot be read:" << file.errorString();
            continue;
        }
        const QList<QSslCertificate> read = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
        if (read.isEmpty())
            qCDebug(lcCommon).noquote() << "CA certificate" << path << "holds no PEM certificate";
        certificates += read;
    }
    return certificates;
}

} // namespace CaCertificates

void installCaCertificates(const QList<QSslCertificate> &extra)
{
    QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
    for (const QSslCertificate &certificate : extra) {
        // The check runs against the growing list, so a certificate given twice in extra is also
        // added once.
        if (!certificate.isNull() && !authorities.contains(certificate))
            authorities.append(certificate);
    }
    // Starting from the current default keeps its other TLS settings; only the authority list is
    // replaced.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
}
