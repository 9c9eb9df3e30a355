#pragma once

#include <QBluetoothDeviceInfo>
#include <QBluetoothSocket>
#include <QObject>
#include <QScopedPointer>
#include <QString>
#include <QTcpSocket>

class QIODevice;
struct MPrintDevicePrivate;

// One receipt printer: a Bluetooth device reached over RFCOMM (Serial Port
// service) or a network printer reached over TCP. It opens and closes the
// connection, hands its socket to the ESC/POS writer and reports the state.
class MPrintDevice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString deviceName READ deviceName WRITE setDeviceName NOTIFY deviceNameChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(QString uuid READ uuid WRITE setUuid NOTIFY uuidChanged)
    Q_PROPERTY(bool isPaired READ isPaired WRITE setIsPaired NOTIFY isPairedChanged)
    Q_PROPERTY(bool isConnected READ isConnected WRITE setIsConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(
        bool isCurrentDevice READ isCurrentDevice WRITE setIsCurrentDevice NOTIFY isCurrentDeviceChanged)
    Q_PROPERTY(SOCKETSTATE socketConnectState READ socketConnectState WRITE setSocketConnectState NOTIFY
                   socketConnectStateChanged)
    Q_PROPERTY(uchar majorDeviceClass READ majorDeviceClass CONSTANT)
    Q_PROPERTY(uchar minorDeviceClass READ minorDeviceClass CONSTANT)
    Q_PROPERTY(QString ipAddress READ ipAddress WRITE setIpAddress NOTIFY ipAddressChanged)
    Q_PROPERTY(ushort port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(int deviceType READ deviceType WRITE setDeviceType NOTIFY deviceTypeChanged)

public:
    enum SOCKETSTATE { Unconnect = 0, Connected = 1, Connecting = 2, Unknow = 3 };
    Q_ENUM(SOCKETSTATE)

    // Device types: a Bluetooth printer or a network one.
    static constexpr int bluetoothType = 0;
    static constexpr int tcpType = 1;

    explicit MPrintDevice(QObject *parent = nullptr);
    ~MPrintDevice() override;

    QString deviceName() const;
    void setDeviceName(const QString &name);
    QString address() const;
    void setAddress(const QString &address);
    QString uuid() const;
    void setUuid(const QString &uuid);
    bool isPaired() const;
    void setIsPaired(bool paired);
    bool isConnected() const;
    void setIsConnected(bool connected);
    bool isCurrentDevice() const;
    void setIsCurrentDevice(bool current);
    SOCKETSTATE socketConnectState() const;
    void setSocketConnectState(SOCKETSTATE state);
    uchar majorDeviceClass() const;
    uchar minorDeviceClass() const;
    QString ipAddress() const;
    void setIpAddress(const QString &ipAddress);
    ushort port() const;
    void setPort(ushort port);
    int deviceType() const;
    void setDeviceType(int type);

    void setDeviceInfo(const QBluetoothDeviceInfo &info);

    void connectDevice();
    void disconnectDevice();
    // The connection to write to: the RFCOMM socket for a Bluetooth printer, the
    // TCP socket for a network one, none for other types.
    QIODevice *socket() const;

    // Bytes handed to the socket that it has not yet passed on.
    bool hasUnsentBytes() const;
    // Closes the connection once everything written has gone out, then deletes
    // the device, so that a replaced printer never cuts a slip short.
    void deleteWhenSent();

signals:
    void deviceNameChanged();
    void addressChanged();
    void uuidChanged();
    void isPairedChanged();
    void isConnectedChanged();
    void isCurrentDeviceChanged();
    void socketConnectStateChanged();
    void ipAddressChanged();
    void portChanged();
    void deviceTypeChanged();
    void deviceDied();
    void deviceAlive();

public slots:
    void bluetoothSocketConnected();
    void bluetoothSocketError(QBluetoothSocket::SocketError error);
    void bluetoothSocketDisconnected();
    void tcpSocketConnected();
    void tcpSocketError(QAbstractSocket::SocketError error);
    void tcpSocketDisconnected();

private:
    void deleteIfIdle();

    QScopedPointer<MPrintDevicePrivate> d;
};
