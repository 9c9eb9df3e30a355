/*
 * Builds paths by joining the documents folder, the program name and a file name; nothing is
 * created on disk.
 */
#include "datafolder.h"

#include <QStandardPaths>

namespace DataFolder {

QString path(const QString &program)
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/') + program;
}

QString filePath(const QString &name, const QString &program)
{
    return path(program) + QLatin1Char('/') + name;
}

} // namespace DataFolder
