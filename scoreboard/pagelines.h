#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A page is its prefix followed by its lines joined with 0D 0A, no break at the end.
inline QByteArray joinPageLines(const QByteArray &prefix, const QList<QByteArray> &lines)
{
    QByteArray command = prefix;
    for (int k = 0; k < lines.size(); ++k) {
        if (k > 0)
            command += "\r\n";
        command += lines.at(k);
    }
    return command;
}

inline QByteArray blanks(int count)
{
    return QByteArray(count, ' ');
}
