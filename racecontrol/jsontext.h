#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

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

// A JSON array of stored compact texts.
inline QByteArray array(const QList<QByteArray> &texts)
{
    return '[' + texts.join(',') + ']';
}

// A JSON object of stored compact texts under their keys (UUIDs and other plain texts).
inline QByteArray members(const QList<QPair<QString, QByteArray>> &textsByKey)
{
    QList<QByteArray> members;
    members.reserve(textsByKey.size());
    for (const auto &member : textsByKey)
        members.append(value(member.first) + ':' + member.second);
    return '{' + members.join(',') + '}';
}

} // namespace JsonText
