/*
 * Declares the printer service with the state its parts share: the saved selection, three guarded
 * pointers to devices and two lists of discovered ones. Screens read this state through properties
 * and change it through setters and invokable methods, which notify by signal. The private methods
 * split the replacement of a printer into building, watching, making current and retiring. Devices
 * that the manager creates are its children, so they go with it at the latest.
 */
#pragma once

#include "mprintdevice.h"
#include "printerselection.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class MListModel;

// The receipt-printing service of the screens: Bluetooth discovery and pairing,
// the choice of a Bluetooth or network printer kept in "settings.ini", the
// current printer connection (rebuilt every 5 s until a Bluetooth printer
// connects) and the printing of slips and the test logo.
class MPrintDeviceManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString localDevice READ localDevice CONSTANT)
    Q_PROPERTY(int localDeviceStatus READ localDeviceStatus NOTIFY localDeviceStatusChanged)
    Q_PROPERTY(bool discoverIsActive READ discoverIsActive NOTIFY discoverIsActiveChanged)
    Q_PROPERTY(int printType READ printType WRITE setPrintType NOTIFY printTypeChanged)
    Q_PROPERTY(int receiptsType READ receiptsType WRITE setReceiptsType NOTIFY receiptsTypeChanged)
    Q_PROPERTY(ushort port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(QString ipAddress READ ipAddress WRITE setIpAddress NOTIFY ipAddressChanged)
    Q_PROPERTY(QString bluetoothName READ bluetoothName WRITE setBluetoothName NOTIFY bluetoothNameChanged)
    Q_PROPERTY(
        MPrintDevice *currentDevice READ currentDevice WRITE setCurrentDevice NOTIFY currentDeviceChanged)
    Q_PROPERTY(MPrintDevice *wifiDevice READ wifiDevice WRITE setWifiDevice NOTIFY wifiDeviceChanged)
    Q_PROPERTY(MPrintDevice *bluetoothDevice READ bluetoothDevice WRITE setBluetoothDevice NOTIFY
                   bluetoothDeviceChanged)
    Q_PROPERTY(QString savedBluetoothName READ savedBluetoothName WRITE setSavedBluetoothName NOTIFY
                   savedBluetoothNameChanged)

public:
    explicit MPrintDeviceManager(QObject *parent = nullptr);
    ~MPrintDeviceManager() override;

    QString localDevice() const;
    int localDeviceStatus() const;
    bool discoverIsActive() const;
    // Holds whatever number the settings file contains. With a value other than the Bluetooth or
    // network type no saved printer is made current.
    int printType() const { return selection.printType; }
    void setPrintType(int type);
    int receiptsType() const { return selection.receiptsType; }
    void setReceiptsType(int type);
    ushort port() const { return selection.port; }
    void setPort(ushort port);
    QString ipAddress() const { return selection.ipAddress; }
    void setIpAddress(const QString &address);
    QString bluetoothName() const { return selection.bluetoothName; }
    void setBluetoothName(const QString &) {}
    // May be null, when no usable printer is saved or the print type is unknown. It can be the
    // same object as wifiDevice or bluetoothDevice, or a row of one of the lists.
    MPrintDevice *currentDevice() const { return current; }
    void setCurrentDevice(MPrintDevice *device);
    MPrintDevice *wifiDevice() const { return wifi; }
    void setWifiDevice(MPrintDevice *) {}
    MPrintDevice *bluetoothDevice() const { return bluetooth; }
    void setBluetoothDevice(MPrintDevice *) {}
    // Can differ from bluetoothName: setSavedBluetoothName changes this text alone.
    QString savedBluetoothName() const { return savedName; }
    void setSavedBluetoothName(const QString &name);

    Q_INVOKABLE void switchLocalDeviceHostmodel();
    Q_INVOKABLE void startDiscoverDevice();
    Q_INVOKABLE void stopDiscoverDevice();
    Q_INVOKABLE void pairingToRemote(MPrintDevice *device);
    Q_INVOKABLE void connectPrinterWithSocket(MPrintDevice *device);
    Q_INVOKABLE void printTest();
    Q_INVOKABLE void printSlip(const QImage &img, int count, int printWidth = 384);
    Q_INVOKABLE void resetBluetoothPrint();
    // The model has the manager as its parent, so QML does not take ownership of the returned
    // object.
    Q_INVOKABLE MListModel *remoteDevice() const { return remoteModel; }
    Q_INVOKABLE MListModel *pairedDevice() const { return pairedModel; }

    // The form Qt writes a Bluetooth address in, so that "aa:bb:..." typed into
    // settings.ini matches the discovered "AA:BB:..."; other texts stay as they are.
    static QString normalAddress(const QString &address);

signals:
    void localDeviceStatusChanged();
    void discoverIsActiveChanged();
    void remoteDeviceChanged();
    void pairedDeviceChanged();
    void printTypeChanged();
    void receiptsTypeChanged();
    void portChanged();
    void ipAddressChanged();
    void bluetoothNameChanged();
    void currentDeviceChanged();
    void wifiDeviceChanged();
    void bluetoothDeviceChanged();
    void savedBluetoothNameChanged(QString name);

public slots:
    void newDeviceDiscovered(const QBluetoothDeviceInfo &deviceInfo);
    void devicePaired(const QBluetoothAddress &address, QBluetoothLocalDevice::Pairing pairing);

protected:
    // Where the adapter answers and takes pairings; tests of the paired
    // branches stand in for it, since no adapter answers here.
    virtual QBluetoothLocalDevice::Pairing pairingStatus(const QBluetoothAddress &address) const;
    // The answer does not come back from this call but through pairingFinished, which leads to
    // devicePaired.
    virtual void requestPairing(const QBluetoothAddress &address, QBluetoothLocalDevice::Pairing pairing);

private slots:
    void restartBluetoothPrint();
    void stopRestartTimer();
    void currentDeviceDied();
    void currentDeviceDestroyed();

private:
    void readSelectDevice();
    void writeSelectDevice();
    // Does not connect the new device; each caller does so afterwards, if there is a current one.
    void reloadSelectedDevice();
    MPrintDevice *newBluetoothDevice();
    MPrintDevice *newNetworkDevice();
    void watchBluetoothDevice(MPrintDevice *device);
    // The one place that changes current, so that the pointer and its watch stay in step.
    void makeCurrent(MPrintDevice *device);
    // Deletes a device of ours, once it has sent everything, when nothing refers to it any more.
    void retire(MPrintDevice *device);
    void rebuildNetworkDevice();
    static int indexOfAddress(const QList<MPrintDevice *> &list, const QString &address);

    // The working copy of the settings file. New devices are filled from it, so it has to be
    // changed before one is built.
    PrinterSelection selection;
    QString savedName;
    // Running means that connections are still being rebuilt; it stops once a watched Bluetooth
    // printer is alive.
    QTimer restartTimer;
    QBluetoothLocalDevice *localBluetooth = nullptr;
    QBluetoothDeviceDiscoveryAgent *discoveryAgent = nullptr;
    // The models hold pointers to these two lists. Rows are added and taken through the models,
    // and a device in either list is never deleted by retire.
    QList<MPrintDevice *> remoteList;
    QList<MPrintDevice *> pairedList;
    MListModel *remoteModel = nullptr;
    MListModel *pairedModel = nullptr;
    // Guarded pointers, because a device can be deleted elsewhere; they then turn null instead of
    // dangling. For current, the destroyed signal also triggers the fallback to the saved printer.
    QPointer<MPrintDevice> current;
    QPointer<MPrintDevice> wifi;
    QPointer<MPrintDevice> bluetooth;
    // The destroyed connection of the current device, kept so that it can be cut when another
    // takes over.
    QMetaObject::Connection currentWatch;
};
