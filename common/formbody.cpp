/*
 * Encodes a JSON object as a form field and decodes form bodies into name and value pairs. decode
 * splits the raw bytes first and only then hands each part to decodeValue, so an escaped "%26"
 * inside a value does not split it. Unescaped bytes are read as UTF-8 at the end, since one
 * character may span several escapes.
 */
#include "formbody.h"

#include <QJsonDocument>
#include <QUrl>

namespace FormBody {

QByteArray jsonParamBody(const QJsonObject &param)
{
    return QByteArrayLiteral("jsonParam=") +
           QUrl::toPercentEncoding(QString::fromUtf8(QJsonDocument(param).toJson(QJsonDocument::Compact)));
}

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

QString decodeValue(const QByteArray &encoded)
{
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (int i = 0; i < encoded.size(); ++i) {
        const char c = encoded.at(i);
        if (c == '+') {
            bytes.append(' ');
        } else if (c == '%' && i + 2 < encoded.size() && hexValue(encoded.at(i + 1)) >= 0 &&
                   hexValue(encoded.at(i + 2)) >= 0) {
            // "%2B" gives 2 * 16 + 11 = 43, a "+", which is appended as it is and so does not
            // become a blank.
            bytes.append(char(hexValue(encoded.at(i + 1)) * 16 + hexValue(encoded.at(i + 2))));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    return QString::fromUtf8(bytes);
}

QMap<QString, QString> decode(const QByteArray &body)
{
    QMap<QString, QString> fields;
    for (const QByteArray &field : body.split('&')) {
        if (field.isEmpty())
            continue;
        // A field without "=" is kept as a name with a null value.
        const int eq = field.indexOf('=');
        const QString name = decodeValue(eq < 0 ? field : field.left(eq));
        const QString value = eq < 0 ? QString() : decodeValue(field.mid(eq + 1));
        if (!fields.contains(name))
            fields.insert(name, value);
    }
    return fields;
}

} // namespace FormBody
