#pragma once

#include <QList>
#include <QSslCertificate>
#include <QStringList>

// The certificate authorities a program trusts for https and wss: the system's
// roots plus the program's own. The one place that changes the default TLS
// configuration; both programs call it at start-up.
namespace CaCertificates {

// The PEM certificates of the given files or resources; one that cannot be read
// contributes none (a debug line names it).
QList<QSslCertificate> readPem(const QStringList &paths);

} // namespace CaCertificates

// Makes the default TLS configuration trust every system root and `extra`.
// Setting the list ends Qt's loading of the system roots on demand, so the system
// roots are put in explicitly; verification stays as it is.
void installCaCertificates(const QList<QSslCertificate> &extra);
