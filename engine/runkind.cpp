/*
 * Turns a run kind's index into its lowercase name, 1 giving "qualify", for example.
 */
#include "runkind.h"

QString RunKind::name(int index)
{
    switch (index) {
    case Practice:
        return QStringLiteral("practice");
    case Qualify:
        return QStringLiteral("qualify");
    case Final:
        return QStringLiteral("final");
    }
    return QString();
}
