#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

// The race-control server's request body: one form field "jsonParam" holding the
// request as compact JSON. Both programs and the server program share these, so a
// name with a "+" or a number like 1.5e+20 arrives as it was sent.
namespace FormBody {

// "jsonParam=" followed by the percent-encoded compact JSON of `param`: every byte
// outside A-Z a-z 0-9 - . _ ~ is %XX, so "+" and "%" survive any form decoder.
QByteArray jsonParamBody(const QJsonObject &param);

// Decodes an application/x-www-form-urlencoded body as an HTML form does: fields
// split at "&", name and value at the first "=", "+" read as a blank, then %XX
// bytes, the result read as UTF-8. A repeated name keeps its first value; a
// malformed %-escape is kept as it stands.
QMap<QString, QString> decode(const QByteArray &body);

// One decoded form value ("+" is a blank, then %XX, as UTF-8).
QString decodeValue(const QByteArray &encoded);

} // namespace FormBody
