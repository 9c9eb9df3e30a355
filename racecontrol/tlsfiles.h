#pragma once

#include <QSslConfiguration>
#include <QString>

namespace TlsFiles {

// The server side of TLS from a PEM certificate and a PEM key (RSA or EC: a key
// read as the wrong algorithm is null). False with the reason when either fails.
bool load(const QString &certPath, const QString &keyPath, QSslConfiguration *out, QString *error);

} // namespace TlsFiles
