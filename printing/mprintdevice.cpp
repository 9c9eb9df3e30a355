/*
 * Holds one printer's identity and its connection, over Bluetooth or TCP as deviceType says.
 * connectDevice() only starts an attempt; the socket signals finish it later, and their handlers
 * update isConnected and socketConnectState and notify observers. Jobs are written straight to the
 * device returned by socket(). To drop a printer without losing buffered bytes, deleteWhenSent()
 * closes both sockets and the object deletes itself once both are unconnected.
 */
#include "mprintdevice.h"

#include "loopbackguard.h"
#include "printinglog.h"

#include <QBluetoothAddress>
#include <QBluetoothUuid>
#include <QTimer>

struct MPrintDevicePrivate
{
    // While this is valid, the getters for name, address and uuid read from it and ignore the
    // three texts below.
    QBluetoothDeviceInfo deviceInfo;
    QString deviceName;
    QString address;
    QString uuid;
    QString ipAddress;
    quint16 port = 0;
    bool isPaired = false;
    bool isConnected = false;
    bool isCurrentDevice = false;
    int deviceType = MPrintDevice::bluetoothType;
    MPrintDevice::SOCKETSTATE socketConnectState = MPrintDevice::Unconnect;
    QBluetoothSocket *bluetoothSocket = nullptr;
    QTcpSocket *tcpSocket = nullptr;
    QTimer deathTimer;
    // Set once by deleteWhenSent() and not cleared again, as the deletion cannot be called off.
    bool deleting = false;
};

// A macro rather than a function, so that Q_FUNC_INFO and __LINE__ name the handler that logs.
#define PRINT_DEVICE_LOG qCWarning(lcPrinting).noquote() << "mprintdevice" << Q_FUNC_INFO << __LINE__

MPrintDevice::MPrintDevice(QObject *parent) : QObject(parent), d(new MPrintDevicePrivate)
{
    // Both sockets exist from the start, whatever the type, so the type can change later and no
    // method has to check them for null. As children of this object they are destroyed with it.
    d->bluetoothSocket = new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol, this);
    d->tcpSocket = new QTcpSocket(this);
    connect(d->bluetoothSocket, &QBluetoothSocket::connected, this, &MPrintDevice::bluetoothSocketConnected);
    connect(d->bluetoothSocket, QOverload<QBluetoothSocket::SocketError>::of(&QBluetoothSocket::error), this,
            &MPrintDevice::bluetoothSocketError);
    connect(d->bluetoothSocket, &QBluetoothSocket::disconnected, this,
            &MPrintDevice::bluetoothSocketDisconnected);
    connect(d->tcpSocket, &QTcpSocket::connected, this, &MPrintDevice::tcpSocketConnected);
    connect(d->tcpSocket, &QAbstractSocket::errorOccurred, this, &MPrintDevice::tcpSocketError);
    connect(d->tcpSocket, &QTcpSocket::disconnected, this, &MPrintDevice::tcpSocketDisconnected);
    d->deathTimer.setInterval(5000);
    connect(&d->deathTimer, &QTimer::timeout, this, &MPrintDevice::deviceDied);
}

MPrintDevice::~MPrintDevice() = default;

QString MPrintDevice::deviceName() const
{
    // A name given to setDeviceName() shows only while there is no valid Bluetooth info; address()
    // and uuid() follow the same rule.
    return d->deviceInfo.isValid() ? d->deviceInfo.name() : d->deviceName;
}

void MPrintDevice::setDeviceName(const QString &name)
{
    d->deviceName = name;
}

QString MPrintDevice::address() const
{
    return d->deviceInfo.isValid() ? d->deviceInfo.address().toString() : d->address;
}

void MPrintDevice::setAddress(const QString &address)
{
    d->address = address;
}

QString MPrintDevice::uuid() const
{
    return d->deviceInfo.isValid() ? d->deviceInfo.deviceUuid().toString() : d->uuid;
}

void MPrintDevice::setUuid(const QString &uuid)
{
    d->uuid = uuid;
}

bool MPrintDevice::isPaired() const
{
    return d->isPaired;
}

void MPrintDevice::setIsPaired(bool paired)
{
    d->isPaired = paired;
    // Signals even when the value is unchanged, as do the setters for connected, current and
    // socket state; setIpAddress() and setPort() signal real changes only.
    emit isPairedChanged();
}

bool MPrintDevice::isConnected() const
{
    return d->isConnected;
}

void MPrintDevice::setIsConnected(bool connected)
{
    d->isConnected = connected;
    emit isConnectedChanged();
}

bool MPrintDevice::isCurrentDevice() const
{
    return d->isCurrentDevice;
}

void MPrintDevice::setIsCurrentDevice(bool current)
{
    d->isCurrentDevice = current;
    emit isCurrentDeviceChanged();
}

MPrintDevice::SOCKETSTATE MPrintDevice::socketConnectState() const
{
    return d->socketConnectState;
}

void MPrintDevice::setSocketConnectState(SOCKETSTATE state)
{
    d->socketConnectState = state;
    emit socketConnectStateChanged();
}

uchar MPrintDevice::majorDeviceClass() const
{
    // Comes from the Bluetooth info alone, so it says nothing about a printer set up by texts or
    // IP address.
    return uchar(d->deviceInfo.majorDeviceClass());
}

uchar MPrintDevice::minorDeviceClass() const
{
    return uchar(d->deviceInfo.minorDeviceClass());
}

QString MPrintDevice::ipAddress() const
{
    return d->ipAddress;
}

void MPrintDevice::setIpAddress(const QString &ipAddress)
{
    if (d->ipAddress == ipAddress)
        return;
    d->ipAddress = ipAddress;
    emit ipAddressChanged();
}

ushort MPrintDevice::port() const
{
    return d->port;
}

void MPrintDevice::setPort(ushort port)
{
    if (d->port == port)
        return;
    d->port = port;
    emit portChanged();
}

int MPrintDevice::deviceType() const
{
    return d->deviceType;
}

void MPrintDevice::setDeviceType(int type)
{
    if (d->deviceType != type)
        d->deviceType = type;
}

void MPrintDevice::setDeviceInfo(const QBluetoothDeviceInfo &info)
{
    // Switches what deviceName(), address() and uuid() return, without a signal.
    d->deviceInfo = info;
}

void MPrintDevice::connectDevice()
{
    if (d->deviceType == tcpType) {
        // Only an idle or a connected socket is acted on. A call while an attempt or a close is
        // under way does nothing, so repeated calls do not disturb it.
        const QAbstractSocket::SocketState state = d->tcpSocket->state();
        if (state == QAbstractSocket::UnconnectedState) {
            // A refused host leaves the state as it was, since Connecting is not announced until
            // this check has passed.
            if (!LoopbackGuard::permitsHost(d->ipAddress, d->port, "receipt printer"))
                return;
            // Announced before the attempt starts: should the socket report an error from inside
            // the call, the Unconnect set by the handler stays the last word.
            setSocketConnectState(Connecting);
            d->tcpSocket->connectToHost(d->ipAddress, d->port, QIODevice::ReadWrite);
        } else if (state == QAbstractSocket::ConnectedState) {
            // An open socket will not emit connected again, so the state is announced from here
            // for a caller waiting on the signals.
            setIsConnected(true);
            setSocketConnectState(Connected);
        }
    } else if (d->deviceType == bluetoothType) {
        // Without valid Bluetooth info, a printer known only by the text from setAddress() can
        // still be reached.
        const QBluetoothAddress target =
            d->deviceInfo.isValid() ? d->deviceInfo.address() : QBluetoothAddress(d->address);
        const QBluetoothSocket::SocketState state = d->bluetoothSocket->state();
        if (state == QBluetoothSocket::UnconnectedState) {
            setSocketConnectState(Connecting);
            d->bluetoothSocket->connectToService(target, QBluetoothUuid(QBluetoothUuid::SerialPort),
                                                 QIODevice::ReadWrite);
        } else if (state == QBluetoothSocket::ConnectedState) {
            setIsConnected(true);
            setSocketConnectState(Connected);
        }
    }
}

void MPrintDevice::disconnectDevice()
{
    // Closes only an established connection of the current type; an attempt still in progress is
    // left alone.
    if (d->deviceType == tcpType && d->tcpSocket->state() == QAbstractSocket::ConnectedState)
        d->tcpSocket->disconnectFromHost();
    else if (d->deviceType == bluetoothType &&
             d->bluetoothSocket->state() == QBluetoothSocket::ConnectedState)
        d->bluetoothSocket->disconnectFromService();
}

QIODevice *MPrintDevice::socket() const
{
    // The socket stays owned by this object, so callers must not delete it or keep it beyond the
    // device's life.
    if (d->deviceType == bluetoothType)
        return d->bluetoothSocket;
    if (d->deviceType == tcpType)
        return d->tcpSocket;
    return nullptr;
}

bool MPrintDevice::hasUnsentBytes() const
{
    // Asks both sockets, not just the current type's, because the type may have changed while
    // bytes were still waiting.
    return d->tcpSocket->bytesToWrite() > 0 || d->bluetoothSocket->bytesToWrite() > 0;
}

void MPrintDevice::deleteWhenSent()
{
    // A second call would connect the signals below twice and close the sockets again.
    if (d->deleting)
        return;
    d->deleting = true;
    // Keeps deviceDied from being emitted for a printer that is already on its way out.
    d->deathTimer.stop();
    // Connected before the sockets are closed, so a change of state during the closing calls is
    // not missed.
    connect(d->tcpSocket, &QAbstractSocket::stateChanged, this, &MPrintDevice::deleteIfIdle);
    connect(d->bluetoothSocket, &QBluetoothSocket::stateChanged, this, &MPrintDevice::deleteIfIdle);
    // Both wait for the bytes still buffered before they close.
    if (d->tcpSocket->state() != QAbstractSocket::UnconnectedState)
        d->tcpSocket->disconnectFromHost();
    if (d->bluetoothSocket->state() != QBluetoothSocket::UnconnectedState)
        d->bluetoothSocket->disconnectFromService();
    // Covers sockets that were idle already and so send no further stateChanged; without it such a
    // device would never be deleted.
    deleteIfIdle();
}

void MPrintDevice::deleteIfIdle()
{
    // Both have to be idle: if TCP is closed while Bluetooth still sends, this does nothing until
    // Bluetooth changes state. deleteLater() is needed because the call can come from a signal of
    // a socket this object owns.
    if (d->tcpSocket->state() == QAbstractSocket::UnconnectedState &&
        d->bluetoothSocket->state() == QBluetoothSocket::UnconnectedState)
        deleteLater();
}

void MPrintDevice::bluetoothSocketConnected()
{
    PRINT_DEVICE_LOG << "XXXXXXXXXXXXXXXXXXXX QBluetoothSocket::connected";
    // Set before the socket state, so whoever reacts to socketConnectStateChanged already finds
    // isConnected() true.
    setIsConnected(true);
    setSocketConnectState(Connected);
    emit deviceAlive();
}

void MPrintDevice::bluetoothSocketError(QBluetoothSocket::SocketError error)
{
    PRINT_DEVICE_LOG << "EEEEEEEEEEEEEEEEEEEEEEE SocketError" << error << d->address;
    setSocketConnectState(Unconnect);
    // Starting a running timer restarts it: errors at 0 and 3 seconds put the first deviceDied at
    // 8 seconds, not 5.
    d->deathTimer.start(5000);
}

void MPrintDevice::bluetoothSocketDisconnected()
{
    PRINT_DEVICE_LOG << "EEEEEEEEEEEEEEEEEEEEEEE disconnected" << d->bluetoothSocket->state();
    setIsConnected(false);
    setSocketConnectState(Unconnect);
}

void MPrintDevice::tcpSocketConnected()
{
    PRINT_DEVICE_LOG << "-------------------------------QTcpSocket::connected" << d->port;
    setIsConnected(true);
    setSocketConnectState(Connected);
}

void MPrintDevice::tcpSocketError(QAbstractSocket::SocketError error)
{
    PRINT_DEVICE_LOG << "==============================QAbstractSocket::SocketError" << error << d->ipAddress
                     << d->port;
    // A refused connection gives an error but no disconnected signal, so without this the state
    // would stay at Connecting.
    setSocketConnectState(Unconnect);
}

void MPrintDevice::tcpSocketDisconnected()
{
    PRINT_DEVICE_LOG << "==============================QAbstractSocket::Disconnected" << d->ipAddress
                     << d->port;
    setIsConnected(false);
    setSocketConnectState(Unconnect);
}
