/*
 * Makes the printing classes creatable from QML, after the built-in resources they may need have
 * been registered.
 */
#include "printingqmltypes.h"

#include "mlistmodel.h"
#include "mprintdevice.h"
#include "mprintdevicemanager.h"

#include <QQmlEngine>

#include <mutex>

void initPrintingResources()
{
    // The flag lets the first call register the resources; later or concurrent calls return
    // without repeating it.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(printing); });
}

void registerPrintingQmlTypes()
{
    initPrintingResources();
    const char *module = "com.pelnar.bluetooth";
    qmlRegisterType<MPrintDeviceManager>(module, 1, 0, "MPrintDeviceManager");
    qmlRegisterType<MPrintDevice>(module, 1, 0, "MPrintDevice");
    qmlRegisterType<MListModel>(module, 1, 0, "MListModel");
}
