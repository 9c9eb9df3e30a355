/*
 * Keeps one receipt printer current and sends slips and the test print to its socket. The saved
 * selection is read at start; a new address, port, print type or chosen device is put into the
 * selection, written to the settings file and then applied to the devices. Discovery sorts what it
 * finds into a paired and an unpaired list, whose rows can become the current printer. A timer
 * rebuilds the current connection until a watched Bluetooth printer reports that it is alive.
 * Pointers and lists have to be moved before retire is called, because retire spares whatever they
 * still refer to.
 */
#include "mprintdevicemanager.h"

#include "datafolder.h"
#include "mlistmodel.h"
#include "morderprinter.h"
#include "printinglog.h"

// A macro rather than a function, so that Q_FUNC_INFO and __LINE__ name the place that logs.
#define PRINT_MANAGER_LOG qCWarning(lcPrinting).noquote() << "mprintdevicemanager" << Q_FUNC_INFO << __LINE__

namespace {

QString settingsPath()
{
    return DataFolder::filePath(QLatin1String(DataFolder::settingsFile));
}

} // namespace

MPrintDeviceManager::MPrintDeviceManager(QObject *parent) : QObject(parent)
{
    localBluetooth = new QBluetoothLocalDevice(this);
    discoveryAgent = new QBluetoothDeviceDiscoveryAgent(this);
    connect(localBluetooth, &QBluetoothLocalDevice::hostModeStateChanged, this,
            &MPrintDeviceManager::localDeviceStatusChanged);
    connect(discoveryAgent, &QBluetoothDeviceDiscoveryAgent::finished, this,
            &MPrintDeviceManager::discoverIsActiveChanged);
    // Without this the screens' busy indicator would run on after a failed discovery.
    connect(discoveryAgent,
            QOverload<QBluetoothDeviceDiscoveryAgent::Error>::of(&QBluetoothDeviceDiscoveryAgent::error),
            this, [this](QBluetoothDeviceDiscoveryAgent::Error error) {
                qCDebug(lcPrinting).noquote()
                    << "Bluetooth discovery failed:" << error << discoveryAgent->errorString();
                emit discoverIsActiveChanged();
            });
    connect(discoveryAgent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
            &MPrintDeviceManager::newDeviceDiscovered);
    connect(localBluetooth, &QBluetoothLocalDevice::pairingFinished, this,
            &MPrintDeviceManager::devicePaired);
    connect(localBluetooth, &QBluetoothLocalDevice::error, this, [](QBluetoothLocalDevice::Error error) {
        qCDebug(lcPrinting) << "Bluetooth adapter error:" << error;
    });
    // Pairing confirmations and PIN displays stay unanswered: the operator confirms on the printer.

    remoteModel = new MListModel(this);
    remoteModel->setList(&remoteList);
    remoteModel->resetAll();
    pairedModel = new MListModel(this);
    pairedModel->setList(&pairedList);
    pairedModel->resetAll();

    // This builds the saved printers but connects none of them, hence the separate connectDevice
    // below.
    readSelectDevice();
    if (current)
        current->connectDevice();

    connect(&restartTimer, &QTimer::timeout, this, &MPrintDeviceManager::restartBluetoothPrint);
    // The timer repeats. It runs from the start, whether or not the first connection succeeds, and
    // is stopped by deviceAlive.
    restartTimer.start(5000);
}

MPrintDeviceManager::~MPrintDeviceManager()
{
    // The child printers are deleted by the QObject base class, after the members of this class
    // are gone. With the timer stopped and the watch cut here, no rebuild can begin during that
    // teardown.
    restartTimer.stop();
    disconnect(currentWatch);
}

QString MPrintDeviceManager::localDevice() const
{
    return localBluetooth->isValid() ? localBluetooth->name() : QString();
}

int MPrintDeviceManager::localDeviceStatus() const
{
    // Without an adapter the result is 0, the same number as HostPoweredOff, so the screens see a
    // missing adapter as one that is switched off.
    return localBluetooth->isValid() ? int(localBluetooth->hostMode()) : 0;
}

bool MPrintDeviceManager::discoverIsActive() const
{
    return discoveryAgent->isActive();
}

QString MPrintDeviceManager::normalAddress(const QString &address)
{
    // A text that does not parse gives a null address and is returned unchanged;
    // "aa:bb:cc:dd:ee:ff" comes back as "AA:BB:CC:DD:EE:FF".
    const QBluetoothAddress parsed(address);
    return parsed.isNull() ? address : parsed.toString();
}

int MPrintDeviceManager::indexOfAddress(const QList<MPrintDevice *> &list, const QString &address)
{
    // Both sides are normalized, so letter case does not matter. The first match wins, and -1
    // means that no row has the address.
    const QString wanted = normalAddress(address);
    for (int k = 0; k < list.size(); ++k) {
        if (normalAddress(list.at(k)->address()) == wanted)
            return k;
    }
    return -1;
}

void MPrintDeviceManager::readSelectDevice()
{
    selection = PrinterSelection::read(settingsPath());
    savedName = selection.bluetoothName;
    emit savedBluetoothNameChanged(savedName);
    // Builds only the device of the selected print type, and none if its address is missing. The
    // two checks below fill the gaps, so that setPrintType has a device to switch to for either
    // type.
    reloadSelectedDevice();
    if (!wifi)
        wifi = newNetworkDevice();
    if (!bluetooth)
        bluetooth = newBluetoothDevice();
    PRINT_MANAGER_LOG << selection.describe();
}

void MPrintDeviceManager::writeSelectDevice()
{
    selection.write(settingsPath());
    PRINT_MANAGER_LOG << settingsPath() << selection.describe();
}

MPrintDevice *MPrintDeviceManager::newBluetoothDevice()
{
    // The manager as parent marks the device as ours, which retire requires before it deletes one.
    // The device is filled from the selection, so the selection must be up to date before this
    // call; connecting is left to the caller.
    auto *device = new MPrintDevice(this);
    watchBluetoothDevice(device);
    device->setDeviceType(MPrintDevice::bluetoothType);
    device->setDeviceName(selection.bluetoothName);
    device->setAddress(selection.bluetoothAddress);
    device->setUuid(selection.bluetoothUuid);
    return device;
}

MPrintDevice *MPrintDeviceManager::newNetworkDevice()
{
    // No watch is set here: deviceAlive and deviceDied of a network printer reach neither the
    // restart timer nor currentDeviceDied.
    auto *device = new MPrintDevice(this);
    device->setDeviceType(MPrintDevice::tcpType);
    device->setIpAddress(selection.ipAddress);
    device->setPort(selection.port);
    return device;
}

void MPrintDeviceManager::watchBluetoothDevice(MPrintDevice *device)
{
    // A device picked from a list can be chosen more than once. UniqueConnection keeps a second
    // choice from doubling the connection, which would run the slot twice for one signal.
    connect(device, &MPrintDevice::deviceDied, this, &MPrintDeviceManager::currentDeviceDied,
            Qt::UniqueConnection);
    connect(device, &MPrintDevice::deviceAlive, this, &MPrintDeviceManager::stopRestartTimer,
            Qt::UniqueConnection);
}

void MPrintDeviceManager::makeCurrent(MPrintDevice *device)
{
    if (device == current)
        return;
    // The old watch has to go before the pointer moves. Otherwise the later deletion of a replaced
    // printer would look like the loss of the current one and start another reload.
    disconnect(currentWatch);
    current = device;
    if (device)
        currentWatch =
            connect(device, &QObject::destroyed, this, &MPrintDeviceManager::currentDeviceDestroyed);
}

void MPrintDeviceManager::retire(MPrintDevice *device)
{
    // Devices with another parent are not ours to delete. The rest of the test covers each place
    // that may still hold the pointer, so one device can be current, saved and a list row at once
    // and is deleted only after it has left them all.
    if (!device || device->parent() != this || device == current || device == wifi || device == bluetooth ||
        remoteList.contains(device) || pairedList.contains(device))
        return;
    // Deletion may come later than this call, because the device first sends what is already
    // written.
    device->deleteWhenSent();
}

// Replaces the saved device of the selected type with a fresh one and makes it current, without
// connecting it. If the type is neither Bluetooth nor network, or its address is empty, the
// current printer stays as it was and no signal is sent.
void MPrintDeviceManager::reloadSelectedDevice()
{
    MPrintDevice *previous = current;
    if (selection.printType == PrinterSelection::bluetoothPrint) {
        // Either the address or the uuid is enough to try a Bluetooth printer; only when both are
        // empty is there nothing to build.
        if (selection.bluetoothAddress.isEmpty() && selection.bluetoothUuid.isEmpty())
            return;
        MPrintDevice *replaced = bluetooth;
        bluetooth = newBluetoothDevice();
        makeCurrent(bluetooth);
        // By now both bluetooth and current point to the new device, so retire no longer spares
        // the old one unless it is a list row.
        retire(replaced);
    } else if (selection.printType == PrinterSelection::networkPrint) {
        if (selection.ipAddress.isEmpty())
            return;
        MPrintDevice *replaced = wifi;
        wifi = newNetworkDevice();
        makeCurrent(wifi);
        retire(replaced);
    } else {
        return;
    }
    // The previous printer may be another one than the device replaced above, such as a discovered
    // row; a row stays alive through its list.
    retire(previous);
    emit currentDeviceChanged();
}

void MPrintDeviceManager::setCurrentDevice(MPrintDevice *device)
{
    if (!device)
        return;
    // The old printer's flags are cleared before the new one's are set. When the same device is
    // chosen again, it is therefore reset first and marked current and connected anew below.
    if (current) {
        current->setIsConnected(false);
        current->setIsCurrentDevice(false);
        current->setSocketConnectState(MPrintDevice::Unconnect);
    }
    if (device->deviceType() != MPrintDevice::bluetoothType) {
        selection.ipAddress = device->ipAddress();
        selection.port = device->port();
        emit ipAddressChanged();
        // The print type follows the chosen device, but only from one of the two known types to
        // the other; a different value is kept.
        if (selection.printType == PrinterSelection::bluetoothPrint) {
            selection.printType = PrinterSelection::networkPrint;
            emit printTypeChanged();
        }
    } else {
        selection.bluetoothName = device->deviceName();
        selection.bluetoothAddress = device->address();
        selection.bluetoothUuid = device->uuid();
        // Discovered devices are created without a watch. It is added here, when one is chosen, so
        // that its connection can stop the restart timer and its loss can start it.
        watchBluetoothDevice(device);
        savedName = selection.bluetoothName;
        emit savedBluetoothNameChanged(savedName);
        emit bluetoothNameChanged();
        if (selection.printType == PrinterSelection::networkPrint) {
            selection.printType = PrinterSelection::bluetoothPrint;
            emit printTypeChanged();
        }
    }
    writeSelectDevice();
    MPrintDevice *previous = current;
    makeCurrent(device);
    device->setIsCurrentDevice(true);
    device->connectDevice();
    emit currentDeviceChanged();
    // Comes last, when current already points to the new device. If the same device was chosen
    // again it is still current, and retire leaves it alone.
    retire(previous);
}

void MPrintDeviceManager::setIpAddress(const QString &address)
{
    if (address == selection.ipAddress)
        return;
    selection.ipAddress = address;
    emit ipAddressChanged();
    writeSelectDevice();
    // The new device takes its address from the selection, so the rebuild must follow the
    // assignment above.
    rebuildNetworkDevice();
}

void MPrintDeviceManager::setPort(ushort port)
{
    if (port == selection.port)
        return;
    selection.port = port;
    emit portChanged();
    writeSelectDevice();
    rebuildNetworkDevice();
}

// Address and port are given to a network device when it is built, so a change of either means a
// new device. It is connected only if the old one was current; otherwise it waits until the print
// type or the choice changes.
void MPrintDeviceManager::rebuildNetworkDevice()
{
    MPrintDevice *replaced = wifi;
    if (replaced) {
        replaced->setIsConnected(false);
        replaced->disconnectDevice();
    }
    wifi = newNetworkDevice();
    if (replaced && replaced == current) {
        makeCurrent(wifi);
        wifi->connectDevice();
        wifi->setIsCurrentDevice(true);
        emit currentDeviceChanged();
    }
    // Has to follow the swap of wifi and current, or retire would find the old device still in use
    // and keep it.
    retire(replaced);
    emit wifiDeviceChanged();
}

void MPrintDeviceManager::setPrintType(int type)
{
    if (type == selection.printType)
        return;
    selection.printType = type;
    emit printTypeChanged();
    writeSelectDevice();
    MPrintDevice *previous = current;
    // Switching only moves the current pointer between the two saved devices, which both stay
    // alive. Any other type leaves no current printer, and then printSlip and printTest do
    // nothing.
    if (type == PrinterSelection::bluetoothPrint)
        makeCurrent(bluetooth);
    else if (type == PrinterSelection::networkPrint)
        makeCurrent(wifi);
    else
        makeCurrent(nullptr);
    if (current)
        current->connectDevice();
    emit currentDeviceChanged();
    retire(previous);
}

void MPrintDeviceManager::setReceiptsType(int type)
{
    if (type == selection.receiptsType)
        return;
    selection.receiptsType = type;
    emit receiptsTypeChanged();
    writeSelectDevice();
}

void MPrintDeviceManager::setSavedBluetoothName(const QString &name)
{
    if (name == savedName)
        return;
    // Changes the shown name only: the selection and the settings file keep theirs, and the next
    // choice of a Bluetooth printer overwrites this one.
    savedName = name;
    emit savedBluetoothNameChanged(savedName);
}

// Runs on each timer round and at once when the current Bluetooth printer is lost. It closes the
// connection, builds a new device from the selection and connects that.
void MPrintDeviceManager::restartBluetoothPrint()
{
    qCDebug(lcPrinting) << "Restarting bluetooth!";
    if (current) {
        // Closing now would cut the slip still being sent; the next round rebuilds it.
        if (current->hasUnsentBytes()) {
            qCDebug(lcPrinting) << "the printer is still being sent a slip; its connection is rebuilt later";
        } else {
            current->disconnectDevice();
            // If the selection has no usable address, this changes nothing and the same device is
            // simply connected again below.
            reloadSelectedDevice();
            if (current)
                current->connectDevice();
        }
    }
    // Starting a running timer begins its interval anew, so the next attempt comes 5 seconds after
    // this one, also when a lost connection rather than the timer led here. It also revives a
    // timer that stopRestartTimer had stopped.
    restartTimer.start(5000);
}

void MPrintDeviceManager::stopRestartTimer()
{
    // From here on only a deviceDied accepted by currentDeviceDied gets the timer going again.
    restartTimer.stop();
}

void MPrintDeviceManager::currentDeviceDied()
{
    // The slot is shared by all watched Bluetooth devices, and sender() tells which one reported.
    auto *device = qobject_cast<MPrintDevice *>(sender());
    // Pulses of a replaced printer, or of one that has connected since, change nothing.
    if (!device || device != current || device->socketConnectState() == MPrintDevice::Connected)
        return;
    restartBluetoothPrint();
}

void MPrintDeviceManager::currentDeviceDestroyed()
{
    // The printer was deleted elsewhere (a list row removed): fall back to the saved one.
    qCDebug(lcPrinting) << "the current printer was deleted; the saved printer is taken again";
    // The connection ended with its sender, and current is already null because QPointer is
    // cleared before destroyed is emitted. If nothing usable is saved, no printer is current
    // afterwards.
    currentWatch = {};
    reloadSelectedDevice();
    if (current)
        current->connectDevice();
    emit currentDeviceChanged();
}

void MPrintDeviceManager::resetBluetoothPrint()
{
    // Acts only while a Bluetooth printer other than the saved device is current, such as a row
    // picked from a list. After a successful reload the two are the same, so a second call does
    // nothing.
    if (selection.printType != PrinterSelection::bluetoothPrint || bluetooth == current)
        return;
    if (bluetooth)
        bluetooth->disconnectDevice();
    if (current)
        current->disconnectDevice();
    reloadSelectedDevice();
    if (current)
        current->connectDevice();
}

void MPrintDeviceManager::startDiscoverDevice()
{
    discoveryAgent->stop();
    // The rows are copied and the lists emptied before retire runs, since it keeps every device
    // that it still finds in a list.
    const QList<MPrintDevice *> previous = remoteList + pairedList;
    pairedList.clear();
    remoteList.clear();
    pairedModel->resetAll();
    remoteModel->resetAll();
    // The current printer and the saved ones stay; retire leaves them alone.
    for (MPrintDevice *device : previous)
        retire(device);
    // RFCOMM belongs to classic Bluetooth, so low-energy devices are not searched for. The agent
    // has no signal for a started search, hence the emit below.
    discoveryAgent->start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
    emit discoverIsActiveChanged();
}

void MPrintDeviceManager::stopDiscoverDevice()
{
    discoveryAgent->stop();
    // A stopped search ends with canceled instead of finished, and canceled is not connected here,
    // so the change is announced by hand.
    emit discoverIsActiveChanged();
}

QBluetoothLocalDevice::Pairing MPrintDeviceManager::pairingStatus(const QBluetoothAddress &address) const
{
    return localBluetooth->pairingStatus(address);
}

void MPrintDeviceManager::requestPairing(const QBluetoothAddress &address,
                                         QBluetoothLocalDevice::Pairing pairing)
{
    localBluetooth->requestPairing(address, pairing);
}

void MPrintDeviceManager::newDeviceDiscovered(const QBluetoothDeviceInfo &deviceInfo)
{
    const QString address = deviceInfo.address().toString();
    const QBluetoothLocalDevice::Pairing status = pairingStatus(deviceInfo.address());
    if (status == QBluetoothLocalDevice::Unpaired) {
        // One search can report the same address repeatedly; only the first report makes a row.
        if (indexOfAddress(remoteList, address) >= 0)
            return;
        auto *device = new MPrintDevice(this);
        device->setDeviceInfo(deviceInfo);
        remoteModel->insert(remoteList.size(), device);
        return;
    }
    if (indexOfAddress(pairedList, address) >= 0)
        return;
    auto *device = new MPrintDevice(this);
    device->setDeviceInfo(deviceInfo);
    pairedModel->insert(pairedList.size(), device);
    // The address found is already in Qt's form, so only the current one needs normalizing. On a
    // match the new row takes over as current, and the old device goes unless it is still a saved
    // one.
    if (current && normalAddress(current->address()) == address) {
        device->setIsCurrentDevice(true);
        MPrintDevice *previous = current;
        makeCurrent(device);
        retire(previous);
    }
}

void MPrintDeviceManager::devicePaired(const QBluetoothAddress &address,
                                       QBluetoothLocalDevice::Pairing pairing)
{
    const QString text = address.toString();
    if (pairing == QBluetoothLocalDevice::Paired || pairing == QBluetoothLocalDevice::AuthorizedPaired) {
        const int row = indexOfAddress(remoteList, text);
        if (row < 0)
            return;
        // The same object moves from one list to the other, so a current printer stays current
        // through pairing. An address that is in neither list is ignored.
        MPrintDevice *device = remoteModel->takeAt(row);
        pairedModel->insert(pairedList.size(), device);
    } else if (pairing == QBluetoothLocalDevice::Unpaired) {
        const int row = indexOfAddress(pairedList, text);
        if (row < 0)
            return;
        MPrintDevice *device = pairedModel->takeAt(row);
        remoteModel->insert(0, device);
    }
}

void MPrintDeviceManager::switchLocalDeviceHostmodel()
{
    if (!localBluetooth->isValid())
        return;
    // Any state but powered off counts as on: a connectable adapter is switched off, and one that
    // is off becomes discoverable.
    if (localBluetooth->hostMode() != QBluetoothLocalDevice::HostPoweredOff)
        localBluetooth->setHostMode(QBluetoothLocalDevice::HostPoweredOff);
    else
        localBluetooth->setHostMode(QBluetoothLocalDevice::HostDiscoverable);
}

void MPrintDeviceManager::pairingToRemote(MPrintDevice *device)
{
    if (!device)
        return;
    const QBluetoothAddress address(device->address());
    // Only asks for the change. The row moves between the lists later, when the adapter reports
    // pairingFinished and devicePaired runs.
    requestPairing(address, pairingStatus(address) != QBluetoothLocalDevice::Paired
                                ? QBluetoothLocalDevice::Paired
                                : QBluetoothLocalDevice::Unpaired);
}

void MPrintDeviceManager::connectPrinterWithSocket(MPrintDevice *device)
{
    if (device)
        device->connectDevice();
}

void MPrintDeviceManager::printSlip(const QImage &img, int count, int printWidth)
{
    qCDebug(lcPrinting) << "Print slip 1";
    if (!current)
        return;
    qCDebug(lcPrinting) << "Print slip 2";
    MOrderPrinter printer;
    // The writer lives for this call only, while the socket belongs to the current device. Bytes
    // still waiting in it are what makes restartBluetoothPrint hold back.
    printer.setDevice(current->socket());
    printer.printSlip(img, count, printWidth);
}

void MPrintDeviceManager::printTest()
{
    if (!current)
        return;
    MOrderPrinter printer;
    printer.setDevice(current->socket());
    printer.printTest();
}
