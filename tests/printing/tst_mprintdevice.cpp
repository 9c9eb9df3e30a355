// One printer connection: its properties, the Bluetooth path as it goes on a
// machine without an adapter, and TCP against printer-sim on loopback.
#include "mprintdevice.h"
#include "printingtestsupport.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>

using PrintingTest::PrinterSimProcess;
using PrintingTest::ToleratedMessages;

namespace {

// Patterns for the log lines of MPrintDevice. Tests append them after noAdapterWarnings() and ask
// for their counts by position, where 4 is the first one appended, so the order of appending
// matters.
const char *tcpConnectedLine =
    "^mprintdevice .*tcpSocketConnected.* -------------------------------QTcpSocket::connected";
const char *tcpDisconnectedLine =
    "^mprintdevice .*tcpSocketDisconnected.* ==============================QAbstractSocket::Disconnected";
const char *tcpErrorLine =
    "^mprintdevice .*tcpSocketError.* ==============================QAbstractSocket::SocketError";
const char *bluetoothErrorLine = "^mprintdevice .*bluetoothSocketError.* EEEEEEEEEEEEEEEEEEEEEEE SocketError";

// Without a parent the caller owns the device: the tests hold it in a scoped pointer or hand it to
// deleteWhenSent().
MPrintDevice *networkPrinter(const QHostAddress &address, quint16 port, QObject *parent = nullptr)
{
    auto *device = new MPrintDevice(parent);
    device->setDeviceType(MPrintDevice::tcpType);
    device->setIpAddress(address.toString());
    device->setPort(port);
    return device;
}

// A valid stream of 6 MB, more than loopback's socket buffers take at once: one
// raster image of 100 x 60,000 bytes and a feed.
QByteArray largeSlip()
{
    // Sizes are low byte first: 6400 is 100 bytes a row and 60ea is 0xea60 = 60,000 rows. With 10
    // bytes before the dots and 9 after them, the stream is 6,000,019 bytes long.
    QByteArray bytes = QByteArray::fromHex("1b40"
                                           "1d7630006400"
                                           "60ea");
    bytes += QByteArray(100 * 60000, '\x55');
    bytes += QByteArray::fromHex("0a"
                                 "1d50000a1b4a050a");
    return bytes;
}

} // namespace

class TestMPrintDevice : public QObject
{
    Q_OBJECT

private slots:
    void storedAndDiscoveredIdentity()
    {
        ToleratedMessages platform(ToleratedMessages::noAdapterWarnings());
        MPrintDevice device;
        // A new device is of the Bluetooth type and unconnected, which the other tests rely on
        // when they do not set a type.
        QCOMPARE(device.deviceType(), MPrintDevice::bluetoothType);
        QCOMPARE(device.socketConnectState(), MPrintDevice::Unconnect);
        QVERIFY(!device.isPaired() && !device.isConnected() && !device.isCurrentDevice());
        device.setDeviceName(QStringLiteral("Saved printer"));
        device.setAddress(QStringLiteral("00:11:22:33:44:55"));
        device.setUuid(QStringLiteral("{00001101-0000-1000-8000-00805f9b34fb}"));
        QCOMPARE(device.deviceName(), QStringLiteral("Saved printer"));
        QCOMPARE(device.address(), QStringLiteral("00:11:22:33:44:55"));
        QCOMPARE(device.uuid(), QStringLiteral("{00001101-0000-1000-8000-00805f9b34fb}"));
        // The setters store name, address and UUID only; with no discovery data the device class
        // stays 0.
        QCOMPARE(device.majorDeviceClass(), uchar(0));

        QBluetoothDeviceInfo info(
            QBluetoothAddress(QStringLiteral("66:77:88:99:aa:bb")), QStringLiteral("PT-210"),
            quint32(6 << 8 | QBluetoothDeviceInfo::ImagePrinter << 2)); // imaging, printer
        // The discovered identity replaces all three stored values, including the UUID, even
        // though discovery supplies none.
        device.setDeviceInfo(info);
        QCOMPARE(device.deviceName(), QStringLiteral("PT-210"));
        // The address is given in lower case and comes back in upper case, as QBluetoothAddress
        // formats it, so comparisons with stored addresses have to allow for case.
        QCOMPARE(device.address(), QStringLiteral("66:77:88:99:AA:BB"));
        // Linux gives discovered devices no UUID: the null one, in braces.
        QCOMPARE(device.uuid(), QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
        QCOMPARE(device.majorDeviceClass(), uchar(6));
        QCOMPARE(device.minorDeviceClass(), uchar(QBluetoothDeviceInfo::ImagePrinter));
    }

    void propertySignals()
    {
        ToleratedMessages platform(ToleratedMessages::noAdapterWarnings());
        MPrintDevice device;
        QSignalSpy ip(&device, &MPrintDevice::ipAddressChanged);
        QSignalSpy port(&device, &MPrintDevice::portChanged);
        QSignalSpy type(&device, &MPrintDevice::deviceTypeChanged);
        QSignalSpy paired(&device, &MPrintDevice::isPairedChanged);
        QSignalSpy name(&device, &MPrintDevice::deviceNameChanged);
        // IP address and port are each set twice to the same value and may signal only once, so an
        // unchanged value stays silent.
        device.setIpAddress(QStringLiteral("127.0.0.9"));
        device.setIpAddress(QStringLiteral("127.0.0.9"));
        device.setPort(9100);
        device.setPort(9100);
        device.setDeviceType(MPrintDevice::tcpType);
        // The device is already unpaired, yet this setter signals: unlike address and port, it
        // does not compare with the old value.
        device.setIsPaired(false);
        device.setDeviceName(QStringLiteral("x"));
        QCOMPARE(ip.count(), 1);
        QCOMPARE(port.count(), 1);
        // Setting the type sends no signal although the value does change, as the last check of
        // this test shows. The name behaves the same way.
        QCOMPARE(type.count(), 0);
        QCOMPARE(paired.count(), 1);
        QCOMPARE(name.count(), 0);
        QCOMPARE(device.deviceType(), MPrintDevice::tcpType);
    }

    void socketByType()
    {
        ToleratedMessages platform(ToleratedMessages::noAdapterWarnings());
        MPrintDevice device;
        QVERIFY(qobject_cast<QBluetoothSocket *>(device.socket()));
        device.setDeviceType(MPrintDevice::tcpType);
        QVERIFY(qobject_cast<QTcpSocket *>(device.socket()));
        // A type that is neither Bluetooth nor TCP has no socket. Connecting and disconnecting
        // must then return without using the null pointer and leave the state alone.
        device.setDeviceType(5);
        QVERIFY(!device.socket());
        device.connectDevice();
        device.disconnectDevice();
        QCOMPARE(device.socketConnectState(), MPrintDevice::Unconnect);
    }

    // No adapter: the connection fails (here at once, elsewhere maybe later), the
    // state falls back to Unconnect and deviceDied comes every 5 s from then on.
    void bluetoothWithoutAdapter()
    {
        ToleratedMessages lines(ToleratedMessages::noAdapterWarnings() << bluetoothErrorLine);
        MPrintDevice device;
        device.setAddress(QStringLiteral("00:11:22:33:44:55"));
        // The spies are in place before connecting because the failure may arrive inside
        // connectDevice itself.
        QSignalSpy states(&device, &MPrintDevice::socketConnectStateChanged);
        QSignalSpy died(&device, &MPrintDevice::deviceDied);
        QSignalSpy alive(&device, &MPrintDevice::deviceAlive);
        QElapsedTimer clock;
        clock.start();
        device.connectDevice();
        // Two changes are awaited, away from Unconnect and back to it. Checking the state alone
        // would pass too early, since it also starts as Unconnect.
        QTRY_COMPARE_WITH_TIMEOUT(states.count(), 2, 5000);
        QCOMPARE(device.socketConnectState(), MPrintDevice::Unconnect);
        QCOMPARE(lines.count(4), 1);
        QVERIFY(!device.isConnected());
        QVERIFY(died.wait(7000));
        const qint64 first = clock.elapsed();
        // Qt's coarse timers may fire up to 5 % early.
        QVERIFY2(first >= 4700, qPrintable(QString::number(first)));
        QVERIFY(died.wait(7000));
        // The second pulse is measured from the first, so the time the failure took no longer
        // counts and an upper limit is possible. It shows that the timer repeats.
        const qint64 gap = clock.elapsed() - first;
        QVERIFY2(gap >= 4700 && gap < 6500, qPrintable(QString::number(gap)));
        QCOMPARE(alive.count(), 0);
        QVERIFY(!device.socket()->isOpen());
    }

    void tcpConnectPrintDisconnect()
    {
        ToleratedMessages lines(ToleratedMessages::noAdapterWarnings()
                                << tcpConnectedLine << tcpDisconnectedLine);
        PrinterSimProcess sim;
        const QHostAddress address = MivaroTest::loopbackAddress(1);
        QVERIFY(sim.start(address));
        QScopedPointer<MPrintDevice> device(networkPrinter(address, 8266));
        QSignalSpy connected(device.data(), &MPrintDevice::isConnectedChanged);
        device->connectDevice();
        // A TCP connection completes in the event loop, which has not run yet, so Connecting can
        // be seen here. The wait on the next line lets it finish.
        QCOMPARE(device->socketConnectState(), MPrintDevice::Connecting);
        QTRY_COMPARE_WITH_TIMEOUT(device->socketConnectState(), MPrintDevice::Connected, 5000);
        QVERIFY(device->isConnected());
        QCOMPARE(lines.count(4), 1);
        // The simulator is a separate process and its output arrives in its own time, so its lines
        // are polled for rather than compared at once.
        QTRY_COMPARE_WITH_TIMEOUT(sim.count("^connection 1 from"), 1, 5000);

        // Connecting a connected printer only says so again.
        connected.clear();
        QSignalSpy alive(device.data(), &MPrintDevice::deviceAlive);
        device->connectDevice();
        // A repeated connect sends isConnectedChanged once more, so a screen waiting for it still
        // gets its answer, but no deviceAlive.
        QCOMPARE(connected.count(), 1);
        QCOMPARE(alive.count(), 0);

        device->socket()->write(QByteArray::fromHex("1b40"
                                                    "1b6101"));
        // The disconnect directly follows the write, so the socket must send what is pending
        // before it closes. The simulator's total of 5 bytes, 2 for init and 3 for align, shows
        // that nothing was dropped.
        device->disconnectDevice();
        QTRY_COMPARE_WITH_TIMEOUT(device->socketConnectState(), MPrintDevice::Unconnect, 5000);
        QVERIFY(!device->isConnected());
        QCOMPARE(lines.count(5), 1);
        QTRY_COMPARE_WITH_TIMEOUT(sim.count("^1 closed after 5 bytes$"), 1, 5000);
        // The pattern matches either command, so the count of 2 stands for one init and one align.
        QCOMPARE(sim.count("^1 (init|align 1)$"), 2);
        QCOMPARE(sim.quit(), 0);
    }

    void tcpRefusedAndClosed()
    {
        ToleratedMessages lines(ToleratedMessages::noAdapterWarnings()
                                << tcpConnectedLine << tcpDisconnectedLine << tcpErrorLine);
        PrinterSimProcess sim;
        const QHostAddress address = MivaroTest::loopbackAddress(2);
        QVERIFY(sim.start(address));
        sim.send("refuse on");
        // The simulator's answer is awaited before connecting; otherwise the attempt could reach
        // it before it starts refusing.
        QTRY_COMPARE_WITH_TIMEOUT(sim.count("^refusing connections$"), 1, 5000);
        QScopedPointer<MPrintDevice> device(networkPrinter(address, 8266));
        QSignalSpy died(device.data(), &MPrintDevice::deviceDied);
        device->connectDevice();
        // Position 6 is the socket error line, the third pattern appended. Waiting for it matters,
        // because the state checked next was Unconnect before the attempt too.
        QTRY_COMPARE_WITH_TIMEOUT(lines.count(6), 1, 5000);
        QCOMPARE(device->socketConnectState(), MPrintDevice::Unconnect);
        QVERIFY(!device->isConnected());

        sim.send("refuse off");
        QTRY_COMPARE_WITH_TIMEOUT(sim.count("^accepting connections$"), 1, 5000);
        // The same object connects again after a refusal, so a failed attempt must leave its
        // socket usable.
        device->connectDevice();
        QTRY_COMPARE_WITH_TIMEOUT(device->socketConnectState(), MPrintDevice::Connected, 5000);
        // Waiting here makes sure the simulator has the connection before it is told to close it.
        // The number 1 shows that the refused attempt was not counted.
        QTRY_COMPARE_WITH_TIMEOUT(sim.count("^connection 1 from"), 1, 5000);
        sim.send("close");
        QTRY_COMPARE_WITH_TIMEOUT(device->socketConnectState(), MPrintDevice::Unconnect, 5000);
        QVERIFY(!device->isConnected());
        // A network printer's failures never start the Bluetooth death pulses.
        QCOMPARE(died.count(), 0);
        QCOMPARE(sim.quit(), 0);
    }

    // Under the loopback guard the default network printer is never dialled.
    void guardKeepsOutsideAddressesAway()
    {
        ToleratedMessages platform(ToleratedMessages::noAdapterWarnings());
        QTest::ignoreMessage(
            QtDebugMsg,
            QRegularExpression(
                "^loopback-only: dropped receipt printer connection to .?192.168.31.157.?:8266$"));
        MPrintDevice device;
        device.setDeviceType(MPrintDevice::tcpType);
        device.setIpAddress(QStringLiteral("192.168.31.157"));
        device.setPort(8266);
        QSignalSpy states(&device, &MPrintDevice::socketConnectStateChanged);
        device.connectDevice();
        auto *socket = qobject_cast<QTcpSocket *>(device.socket());
        // connectToHost would leave the unconnected state at once, so this shows that it was not
        // called. The second check, after the events have run, covers a start that was only
        // queued.
        QCOMPARE(socket->state(), QAbstractSocket::UnconnectedState);
        QCoreApplication::processEvents();
        QCOMPARE(socket->state(), QAbstractSocket::UnconnectedState);
        // No change at all is allowed, not even a brief Connecting, or a screen would show an
        // attempt that never happens.
        QCOMPARE(states.count(), 0);
        QCOMPARE(device.socketConnectState(), MPrintDevice::Unconnect);
    }

    // A replaced printer is deleted only after the slow printer has every byte.
    void deleteWhenSentKeepsEveryByte()
    {
        ToleratedMessages lines(ToleratedMessages::noAdapterWarnings()
                                << tcpConnectedLine << tcpDisconnectedLine);
        PrinterSimProcess sim;
        const QHostAddress address = MivaroTest::loopbackAddress(3);
        // At 4,000,000 bytes a second the slip takes about 1.5 s, long enough for data to be
        // waiting when the deletion is requested and well within the 20 s limits below.
        QVERIFY(sim.start(address, {"--bytes-per-second", "4000000"}));
        // The device has no parent and is freed by deleteWhenSent; the QPointer turns null at that
        // moment.
        QPointer<MPrintDevice> device = networkPrinter(address, 8266);
        device->connectDevice();
        QTRY_COMPARE_WITH_TIMEOUT(device->socketConnectState(), MPrintDevice::Connected, 5000);
        const QByteArray slip = largeSlip();
        device->socket()->write(slip);
        QCoreApplication::processEvents();
        // Without unsent bytes at this point the test would prove nothing, since the device could
        // then be deleted straight away.
        QVERIFY(device->hasUnsentBytes());
        device->deleteWhenSent();
        // The call itself must not delete the device. Deletion comes later, from the event loop
        // that the next wait runs.
        QVERIFY(device);
        QTRY_VERIFY_WITH_TIMEOUT(!device, 20000);
        // The simulator must have received the full 6,000,019 bytes. The raster line checked next
        // shows that the picture also arrived as one whole image.
        QTRY_COMPARE_WITH_TIMEOUT(sim.count(QStringLiteral("^1 closed after %1 bytes$").arg(slip.size())), 1,
                                  20000);
        QCOMPARE(sim.count("^1 raster 100x60000"), 1);
        QCOMPARE(sim.quit(), 0);
    }
};

MIVARO_TEST_MAIN(TestMPrintDevice)
#include "tst_mprintdevice.moc"
