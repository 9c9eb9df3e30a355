/*
 * Registers the screens' resources and the style singleton with Qt.
 */
#include "mivaroqml.h"

#include <QQmlEngine>
#include <QUrl>

// Q_INIT_RESOURCE does not work inside a namespace, hence this helper at file scope.
static void initQmlLibrary()
{
    Q_INIT_RESOURCE(qml);
}

namespace MivaroQml {

void init()
{
    initQmlLibrary();
}

void registerStyle()
{
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/Style.qml")), "AppStyle", 1, 0, "AppStyle");
}

} // namespace MivaroQml
