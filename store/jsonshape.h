#pragma once

#include "storelog.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <initializer_list>
#include <vector>

// The keys of one kind of object the loaders build per row. Copying an object
// made once with these keys and setting its values in place is several times
// quicker than inserting every key anew, and gives the same object. Kept inline:
// it runs once per loaded row.
class JsonShape
{
public:
    JsonShape(std::initializer_list<QString> keys)
    {
        for (const QString &key : keys)
            m_object.insert(key, QJsonValue());
        for (const QString &key : keys)
            m_positions.push_back(int(m_object.constFind(key) - m_object.constBegin()));
    }

    // The values in the order of the keys given to the constructor.
    QJsonObject make(std::initializer_list<QJsonValue> values) const
    {
        // A count that does not match is a fault of the caller; checked in every build, so that
        // no value is written past the shape's keys.
        if (values.size() != m_positions.size())
            qCWarning(lcStore) << "DatabaseProvider: a row of" << values.size() << "values for a shape of"
                               << m_positions.size() << "keys; the keys beyond stay empty";
        QJsonObject object = m_object;
        std::size_t i = 0;
        for (const QJsonValue &value : values) {
            if (i == m_positions.size())
                break;
            (object.begin() + m_positions[i++]).value() = value;
        }
        return object;
    }

private:
    QJsonObject m_object;
    std::vector<int> m_positions;
};
