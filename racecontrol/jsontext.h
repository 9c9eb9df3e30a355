#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <cmath>

// Compact JSON texts, for answers and frames built partly from stored texts.
namespace JsonText {

inline QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Any value, scalars included.
inline QByteArray value(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// A JSON number that is a whole number a 64-bit integer holds exactly (up to 2^53),
// checked before any conversion, which would be undefined for a huge value.
inline bool isInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::isfinite(number) && std::fabs(number) <= 9007199254740992.0 && std::floor(number) == number;
}

// A text as a JSON string; plain ASCII (UUIDs, the keys of stored objects) is
// quoted as it stands, anything else goes through the JSON writer.
inline QByteArray quoted(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() + 2);
    out.append('"');
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (code < 0x20 || code >= 0x7F || code == '"' || code == '\\')
            return value(text);
        out.append(char(code));
    }
    out.append('"');
    return out;
}

// Appends stored compact texts to `out`, between `open` and `close`, separated by
// commas: an array of values, or an object of "key":value members.
inline void appendJoined(QByteArray &out, char open, const QList<QByteArray> &texts, char close)
{
    out.append(open);
    for (int i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out.append(',');
        out.append(texts.at(i));
    }
    out.append(close);
}

inline void appendArray(QByteArray &out, const QList<QByteArray> &texts)
{
    appendJoined(out, '[', texts, ']');
}

// Appends a JSON object of stored compact texts under their keys to `out`.
inline void appendMembers(QByteArray &out, const QList<QPair<QString, QByteArray>> &textsByKey)
{
    out.append('{');
    for (int i = 0; i < textsByKey.size(); ++i) {
        if (i > 0)
            out.append(',');
        out.append(quoted(textsByKey.at(i).first));
        out.append(':');
        out.append(textsByKey.at(i).second);
    }
    out.append('}');
}

inline QByteArray members(const QList<QPair<QString, QByteArray>> &textsByKey)
{
    QByteArray out;
    appendMembers(out, textsByKey);
    return out;
}

} // namespace JsonText
