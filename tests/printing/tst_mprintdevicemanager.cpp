// The printer manager without a network peer: the selection in "settings.ini",
// choosing printers, Bluetooth discovery and pairing (the paired branches through
// the pairing seam), and the current printer outliving the lists it came from.
#include "mlistmodel.h"
#include "mprintdevicemanager.h"
#include "printingtestsupport.h"

#include <QAbstractItemModelTester>
#include <QBluetoothDeviceInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QSignalSpy>

using PrintingTest::ToleratedMessages;

namespace {

// The lines a manager writes, by index in its tolerance list.
enum Line { ReadSelection = 4, WriteSelection, DeviceState, Restart, Slip1, Slip2, Slip3, DiscoveryFailed };

// The four patterns of noAdapterWarnings() are expected first, so these eight take indexes 4 to 11
// and their order must follow the enum Line. Inserting a pattern without a matching enumerator
// would shift every later count. The space after "mprintdevice" keeps the device pattern from
// taking the lines that start with "mprintdevicemanager".
QStringList managerLines()
{
    return ToleratedMessages::noAdapterWarnings() << "^mprintdevicemanager .*readSelectDevice"
                                                  << "^mprintdevicemanager .*writeSelectDevice"
                                                  << "^mprintdevice "
                                                  << "^Restarting bluetooth!$"
                                                  << "^Print slip 1$"
                                                  << "^Print slip 2$"
                                                  << "^print slip 3"
                                                  << "^Bluetooth discovery failed";
}

// The manager with the adapter's pairing answers played by the test.
class PairingManager : public MPrintDeviceManager
{
public:
    // Keys must be spelled as QBluetoothAddress::toString() gives them, in upper case with colons;
    // a lower case key would not be found and the device would count as unpaired.
    QHash<QString, QBluetoothLocalDevice::Pairing> statuses;
    // Pairing requests in the order the manager made them, so a test can check both the address
    // and the direction.
    QList<QPair<QString, QBluetoothLocalDevice::Pairing>> requests;

protected:
    QBluetoothLocalDevice::Pairing pairingStatus(const QBluetoothAddress &address) const override
    {
        // An address the test has not listed answers Unpaired, which sends a discovered device to
        // the remote list.
        return statuses.value(address.toString(), QBluetoothLocalDevice::Unpaired);
    }
    void requestPairing(const QBluetoothAddress &address, QBluetoothLocalDevice::Pairing pairing) override
    {
        // The request is recorded and nothing more happens: no answer follows by itself, so a test
        // calls devicePaired() to play the adapter's reply.
        requests.append({address.toString(), pairing});
    }
};

// Builds what a discovery agent would report for a printer. The class number holds 6 in the major
// field from bit 8 and 0x20 in the minor field from bit 2, so 0x600 | 0x80 = 0x680, which Qt reads
// as an imaging device that prints.
QBluetoothDeviceInfo discovered(const QString &address, const QString &name)
{
    return QBluetoothDeviceInfo(QBluetoothAddress(address), name, quint32(6 << 8 | 0x20 << 2));
}

// Keeps the row order, so comparing the result checks where a row was added as well as which
// devices are there.
QStringList addresses(MListModel *model)
{
    QStringList result;
    for (int row = 0; row < model->count(); ++row)
        result << model->get(row).value<MPrintDevice *>()->address();
    return result;
}

// Leaves the device type at its default, which the manager treats as Bluetooth when the device is
// chosen. The parent owns the device, so callers pass the manager and never delete it themselves.
MPrintDevice *bluetoothPrinter(const QString &name, const QString &address, QObject *parent)
{
    auto *device = new MPrintDevice(parent);
    device->setDeviceName(name);
    device->setAddress(address);
    return device;
}

} // namespace

// Each test that needs a stored selection writes the settings before it builds the manager,
// because the constructor reads them. ToleratedMessages is declared ahead of the manager, so it is
// destroyed after it and still covers lines written while the manager goes down.
class TestMPrintDeviceManager : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and every data row, so no selection saved by
    // one test is read by the next.
    void init() { QFile::remove(PrintingTest::settingsPath()); }

    // With no settings file the manager falls back to its defaults: both candidate printers exist,
    // but none is current.
    void firstStart()
    {
        ToleratedMessages lines(managerLines());
        MPrintDeviceManager manager;
        QCOMPARE(manager.printType(), 1);
        QCOMPARE(manager.receiptsType(), 0);
        // Print type 1 means Bluetooth, and the Bluetooth printer has no address yet, so there is
        // nothing to make current.
        QVERIFY(!manager.currentDevice());
        QVERIFY(manager.wifiDevice());
        QCOMPARE(manager.wifiDevice()->deviceType(), MPrintDevice::tcpType);
        QCOMPARE(manager.wifiDevice()->ipAddress(), QStringLiteral("192.168.31.157"));
        QCOMPARE(manager.wifiDevice()->port(), ushort(8266));
        QVERIFY(manager.bluetoothDevice());
        QCOMPARE(manager.bluetoothDevice()->deviceType(), MPrintDevice::bluetoothType);
        QVERIFY(manager.bluetoothDevice()->address().isEmpty());
        // The manager's own address and port must agree with those of the network printer it
        // built.
        QCOMPARE(manager.ipAddress(), QStringLiteral("192.168.31.157"));
        QCOMPARE(manager.port(), ushort(8266));
        QVERIFY(manager.localDevice().isEmpty());
        QCOMPARE(manager.localDeviceStatus(), 0);
        QCOMPARE(lines.count(ReadSelection), 1);
        // The restart round comes every 5 s and finds nothing to restart.
        QTRY_VERIFY_WITH_TIMEOUT(lines.count(Restart) >= 1, 7000);
        // A restart round must not promote the Bluetooth printer without an address to the current
        // one.
        QVERIFY(!manager.currentDevice());
        // Reading defaults must not store them: the file appears with the first real change, as
        // the next test shows.
        QVERIFY(!QFile::exists(PrintingTest::settingsPath()));
        QCOMPARE(lines.count(WriteSelection), 0);
    }

    // Changing a single value stores the whole selection, so the file holds all seven keys after
    // one setReceiptsType() call.
    void writesBackTheSevenKeys()
    {
        ToleratedMessages lines(managerLines());
        MPrintDeviceManager manager;
        QSignalSpy receipts(&manager, &MPrintDeviceManager::receiptsTypeChanged);
        manager.setReceiptsType(3);
        QCOMPARE(receipts.count(), 1);
        QCOMPARE(lines.count(WriteSelection), 1);
        QSettings ini(PrintingTest::settingsPath(), QSettings::IniFormat);
        QStringList keys = ini.allKeys();
        // The expected list is in alphabetical order, so the keys are sorted to keep the
        // comparison independent of the order QSettings returns.
        keys.sort();
        QCOMPARE(keys, (QStringList{"Bluetooth/BluetoothAddress", "Bluetooth/BluetoothName",
                                    "Bluetooth/BluetoothUuid", "Print/PrintType", "Print/ReceiptsType",
                                    "Wifi/IpAddress", "Wifi/Por"}));
        QCOMPARE(ini.value("Print/PrintType").toInt(), 1);
        QCOMPARE(ini.value("Print/ReceiptsType").toInt(), 3);
        QCOMPARE(ini.value("Wifi/IpAddress").toString(), QStringLiteral("192.168.31.157"));
        QCOMPARE(ini.value("Wifi/Por").toInt(), 8266);
        // Reads the file as plain bytes to pin the key's spelling on disk. The leading newline
        // ties the match to the start of a line, so a longer key that ends in "Por" would not
        // pass.
        QFile raw(PrintingTest::settingsPath());
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY(raw.readAll().contains("\nPor=8266"));
    }

    // Values equal to the stored ones emit nothing and write nothing.
    void equalValuesWriteNothing()
    {
        ToleratedMessages lines(managerLines());
        // A loopback address keeps any connection attempt on this machine.
        const QString printer = MivaroTest::loopbackAddress(4).toString();
        PrintingTest::writeSettings({{"Print/PrintType", 1},
                                     {"Print/ReceiptsType", 2},
                                     {"Wifi/IpAddress", printer},
                                     {"Wifi/Por", 9100}});
        MPrintDeviceManager manager;
        QCOMPARE(manager.ipAddress(), printer);
        QCOMPARE(manager.port(), ushort(9100));
        QCOMPARE(manager.receiptsType(), 2);
        // The manager has already loaded its values, so the file can go. If any setter below
        // writes, the file comes back and the existence check catches it.
        QFile::remove(PrintingTest::settingsPath());
        QSignalSpy ip(&manager, &MPrintDeviceManager::ipAddressChanged);
        QSignalSpy port(&manager, &MPrintDeviceManager::portChanged);
        QSignalSpy type(&manager, &MPrintDeviceManager::printTypeChanged);
        QSignalSpy receipts(&manager, &MPrintDeviceManager::receiptsTypeChanged);
        QSignalSpy wifi(&manager, &MPrintDeviceManager::wifiDeviceChanged);
        manager.setIpAddress(printer);
        manager.setPort(9100);
        manager.setPrintType(1);
        manager.setReceiptsType(2);
        // Counts cannot be negative, so a sum of 0 proves that each of the five signals stayed
        // silent.
        QCOMPARE(ip.count() + port.count() + type.count() + receipts.count() + wifi.count(), 0);
        QVERIFY(!QFile::exists(PrintingTest::settingsPath()));
        QCOMPARE(lines.count(WriteSelection), 0);
    }

    void choosingNetworkPrinterSwitchesToNetwork()
    {
        // The stored settings name no print type, so the manager starts with type 1 and the choice
        // below has to change it to 2.
        ToleratedMessages lines(managerLines());
        PrintingTest::writeSettings({{"Wifi/IpAddress", MivaroTest::loopbackAddress(4).toString()}});
        MPrintDeviceManager manager;
        QSignalSpy type(&manager, &MPrintDeviceManager::printTypeChanged);
        QSignalSpy ip(&manager, &MPrintDeviceManager::ipAddressChanged);
        QSignalSpy current(&manager, &MPrintDeviceManager::currentDeviceChanged);
        // Nothing listens there: the connection is refused, on loopback.
        auto *chosen = new MPrintDevice(&manager);
        chosen->setDeviceType(MPrintDevice::tcpType);
        chosen->setIpAddress(MivaroTest::loopbackAddress(5).toString());
        chosen->setPort(9100);
        // One call has to carry over the print type, the address and the port, and store all
        // three, before it returns: the checks below do not wait for events.
        manager.setCurrentDevice(chosen);
        QCOMPARE(manager.printType(), 2);
        QCOMPARE(type.count(), 1);
        QCOMPARE(ip.count(), 1);
        QCOMPARE(current.count(), 1);
        // The chosen object itself becomes current. Taking over its address must not put a newly
        // built network printer in its place, which is also why currentDeviceChanged is expected
        // once.
        QCOMPARE(manager.currentDevice(), chosen);
        QVERIFY(chosen->isCurrentDevice());
        QCOMPARE(manager.port(), ushort(9100));
        QSettings ini(PrintingTest::settingsPath(), QSettings::IniFormat);
        QCOMPARE(ini.value("Print/PrintType").toInt(), 2);
        QCOMPARE(ini.value("Wifi/IpAddress").toString(), MivaroTest::loopbackAddress(5).toString());
        QCOMPARE(ini.value("Wifi/Por").toInt(), 9100);
        QTRY_COMPARE_WITH_TIMEOUT(chosen->socketConnectState(), MPrintDevice::Unconnect, 5000);
        // Null is ignored: the current printer stays rather than being cleared.
        manager.setCurrentDevice(nullptr);
        QCOMPARE(manager.currentDevice(), chosen);
    }

    void choosingBluetoothPrinterSwitchesToBluetooth()
    {
        // The mirror of the previous case: the manager starts on the network printer, and the
        // choice has to bring the print type back from 2 to 1.
        ToleratedMessages lines(managerLines());
        PrintingTest::writeSettings({{"Print/PrintType", 2},
                                     {"Wifi/IpAddress", MivaroTest::loopbackAddress(6).toString()},
                                     {"Wifi/Por", 9}});
        MPrintDeviceManager manager;
        QCOMPARE(manager.currentDevice(), manager.wifiDevice());
        QSignalSpy type(&manager, &MPrintDeviceManager::printTypeChanged);
        QSignalSpy saved(&manager, &MPrintDeviceManager::savedBluetoothNameChanged);
        QSignalSpy name(&manager, &MPrintDeviceManager::bluetoothNameChanged);
        MPrintDevice *chosen =
            bluetoothPrinter(QStringLiteral("PT-210"), QStringLiteral("00:11:22:33:44:55"), &manager);
        manager.setCurrentDevice(chosen);
        QCOMPARE(manager.printType(), 1);
        QCOMPARE(type.count(), 1);
        // The saved name and the shown name have separate signals, and one choice emits each of
        // them once.
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.first().first().toString(), QStringLiteral("PT-210"));
        QCOMPARE(name.count(), 1);
        QCOMPARE(manager.savedBluetoothName(), QStringLiteral("PT-210"));
        QCOMPARE(manager.bluetoothName(), QStringLiteral("PT-210"));
        // The selection is on disk as soon as setCurrentDevice() returns, whether or not the
        // printer can be reached.
        QSettings ini(PrintingTest::settingsPath(), QSettings::IniFormat);
        QCOMPARE(ini.value("Bluetooth/BluetoothAddress").toString(), QStringLiteral("00:11:22:33:44:55"));
        QCOMPARE(ini.value("Bluetooth/BluetoothName").toString(), QStringLiteral("PT-210"));
        QCOMPARE(ini.value("Print/PrintType").toInt(), 1);
        // Without an adapter the connection fails at once.
        QTRY_COMPARE_WITH_TIMEOUT(chosen->socketConnectState(), MPrintDevice::Unconnect, 5000);
    }

    // The print type decides whether the network printer is current at the start, and so whether
    // its replacement must also change the current printer.
    void newAddressRebuildsNetworkPrinter_data()
    {
        QTest::addColumn<int>("printType");
        QTest::newRow("network printer current") << 2;
        QTest::newRow("Bluetooth print type") << 1;
    }

    // A new address or port makes a new network printer; the current one only
    // when the network printer was current. Nothing listens: refused on loopback.
    void newAddressRebuildsNetworkPrinter()
    {
        QFETCH(int, printType);
        ToleratedMessages lines(managerLines());
        PrintingTest::writeSettings({{"Print/PrintType", printType},
                                     {"Wifi/IpAddress", MivaroTest::loopbackAddress(4).toString()},
                                     {"Wifi/Por", 9}});
        MPrintDeviceManager manager;
        // A QPointer turns null when its object is deleted, which lets the end of the test see
        // that the replaced printer really went.
        const QPointer<MPrintDevice> before = manager.wifiDevice();
        // For type 1 no Bluetooth address is stored, so the current printer is null and the
        // comparison gives false as expected.
        QCOMPARE(manager.currentDevice() == before, printType == 2);
        QSignalSpy ip(&manager, &MPrintDeviceManager::ipAddressChanged);
        QSignalSpy port(&manager, &MPrintDeviceManager::portChanged);
        QSignalSpy wifi(&manager, &MPrintDeviceManager::wifiDeviceChanged);
        QSignalSpy current(&manager, &MPrintDeviceManager::currentDeviceChanged);
        manager.setIpAddress(MivaroTest::loopbackAddress(5).toString());
        manager.setPort(10);
        QCOMPARE(ip.count(), 1);
        QCOMPARE(port.count(), 1);
        // The address and the port are set separately, so there are two rebuilds: the first
        // printer has the new address with port 9, the second the new address with port 10.
        QCOMPARE(wifi.count(), 2);
        // With type 2 the current printer follows both rebuilds and signals twice; with type 1 it
        // is untouched and signals 0 times.
        QCOMPARE(current.count(), printType == 2 ? 2 : 0);
        QCOMPARE(manager.wifiDevice()->ipAddress(), MivaroTest::loopbackAddress(5).toString());
        QCOMPARE(manager.wifiDevice()->port(), ushort(10));
        if (printType == 2) {
            QCOMPARE(manager.currentDevice(), manager.wifiDevice());
            QVERIFY(manager.currentDevice()->isCurrentDevice());
        } else {
            // A new network printer must not become current by itself while the print type is
            // Bluetooth.
            QVERIFY(!manager.currentDevice());
        }
        QSettings ini(PrintingTest::settingsPath(), QSettings::IniFormat);
        QCOMPARE(ini.value("Wifi/IpAddress").toString(), MivaroTest::loopbackAddress(5).toString());
        QCOMPARE(ini.value("Wifi/Por").toInt(), 10);
        // The replaced printers go once their sockets are closed.
        QTRY_VERIFY_WITH_TIMEOUT(!before, 5000);
    }

    // Closing the Bluetooth list rebuilds the saved printer when another is current.
    void resetBluetoothPrint()
    {
        ToleratedMessages lines(managerLines());
        PrintingTest::writeSettings({{"Bluetooth/BluetoothAddress", "00:11:22:AA:BB:CC"}});
        // No print type is stored, so the default of 1 applies and the saved Bluetooth printer is
        // current from the start.
        PairingManager manager;
        QCOMPARE(manager.currentDevice(), manager.bluetoothDevice());
        // The saved printer is already current here, so the current printer is still the saved one
        // afterwards.
        manager.resetBluetoothPrint();
        QCOMPARE(manager.currentDevice(), manager.bluetoothDevice());
        manager.statuses = {{"00:11:22:AA:BB:CC", QBluetoothLocalDevice::Paired}};
        // Finding the saved address among paired devices moves the current printer to the new list
        // row. Two objects now share one address: the row and the saved printer.
        manager.newDeviceDiscovered(discovered("00:11:22:AA:BB:CC", "Saved"));
        MPrintDevice *listed = manager.pairedDevice()->get(0).value<MPrintDevice *>();
        QCOMPARE(manager.currentDevice(), listed);
        // Taken before the reset so that the test can tell the old saved printer from the one
        // built to replace it.
        const QPointer<MPrintDevice> saved = manager.bluetoothDevice();
        QSignalSpy current(&manager, &MPrintDeviceManager::currentDeviceChanged);
        manager.resetBluetoothPrint();
        QCOMPARE(current.count(), 1);
        QCOMPARE(manager.currentDevice(), manager.bluetoothDevice());
        // The address is the same before and after, so only the pointers show that the current
        // printer left the list row.
        QVERIFY(manager.currentDevice() != listed);
        QCOMPARE(manager.currentDevice()->address(), QStringLiteral("00:11:22:AA:BB:CC"));
        // The list row stays; the saved printer it replaced goes.
        QCOMPARE(manager.pairedDevice()->get(0).value<MPrintDevice *>(), listed);
        QTRY_VERIFY_WITH_TIMEOUT(!saved, 5000);
    }

    // Print type 2 with the default address: the guard drops the connection.
    void defaultNetworkPrinterStaysUndialled()
    {
        // The expected message is registered before the print type changes, because Qt Test has to
        // know it before it is written. The test fails if the message never comes, so this also
        // proves that a connection was tried. The optional character on each side of the address
        // allows for quotes.
        ToleratedMessages lines(managerLines());
        QTest::ignoreMessage(
            QtDebugMsg,
            QRegularExpression(
                "^loopback-only: dropped receipt printer connection to .?192.168.31.157.?:8266$"));
        MPrintDeviceManager manager;
        manager.setPrintType(2);
        QCOMPARE(manager.currentDevice(), manager.wifiDevice());
        // Looking at the socket as well as the printer's state shows that nothing is still
        // connecting in the background.
        auto *socket = qobject_cast<QTcpSocket *>(manager.currentDevice()->socket());
        QCOMPARE(socket->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(manager.currentDevice()->socketConnectState(), MPrintDevice::Unconnect);
    }

    // A saved Bluetooth printer on a machine without an adapter: it fails to
    // connect, and every 5 s a new one is built from the settings and tried, one
    // at a time; the ones it replaces are deleted.
    void savedBluetoothPrinterWithoutAdapter()
    {
        ToleratedMessages lines(managerLines());
        PrintingTest::writeSettings(
            {{"Bluetooth/BluetoothAddress", "00:11:22:33:44:55"}, {"Bluetooth/BluetoothName", "PT-210"}});
        MPrintDeviceManager manager;
        QCOMPARE(manager.savedBluetoothName(), QStringLiteral("PT-210"));
        // The printer is built from the settings in the constructor. The pointer is kept to see
        // that a later round deletes this one.
        const QPointer<MPrintDevice> first = manager.currentDevice();
        QVERIFY(first);
        QTRY_COMPARE_WITH_TIMEOUT(first->socketConnectState(), MPrintDevice::Unconnect, 5000);
        // Two rounds 5 s apart fit in the 12 s allowed.
        QTRY_VERIFY_WITH_TIMEOUT(lines.count(Restart) >= 2, 12000);
        // The two waits last 17 s at most, room for three rounds 5 s apart. The limit of 4 leaves
        // one spare and would be passed if each failed printer started rounds of its own.
        QVERIFY2(lines.count(Restart) <= 4, qPrintable(QString::number(lines.count(Restart))));
        QVERIFY(!first);
        QVERIFY(manager.currentDevice());
        QVERIFY(!manager.currentDevice()->isConnected());
        QCOMPARE(manager.currentDevice()->address(), QStringLiteral("00:11:22:33:44:55"));
        // deleteLater() leaves an object among the children until its event is handled, so pending
        // deletions are carried out before counting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A printer left behind by each round would push the number of children past this limit as
        // the rounds go on.
        QVERIFY(manager.findChildren<MPrintDevice *>(QString(), Qt::FindDirectChildrenOnly).size() <= 3);
    }

    void discoveryWithoutAdapter()
    {
        ToleratedMessages lines(managerLines());
        MPrintDeviceManager manager;
        QSignalSpy active(&manager, &MPrintDeviceManager::discoverIsActiveChanged);
        // The spy is connected first, because without an adapter the failure may come inside this
        // very call.
        manager.startDiscoverDevice();
        // One from the start, one from the failure (here at once, elsewhere later).
        QTRY_VERIFY_WITH_TIMEOUT(active.count() >= 2, 5000);
        // A failed discovery must leave the active flag off, or the interface would go on showing
        // a search that has ended.
        QVERIFY(!manager.discoverIsActive());
        QCOMPARE(lines.count(DiscoveryFailed), 1);
        // Discovery has already ended by itself. Stopping it again must be harmless, and the
        // signal count still has to reach three.
        manager.stopDiscoverDevice();
        QVERIFY(active.count() >= 3);
        // With no adapter there is no mode to switch, so the status keeps its value of 0.
        manager.switchLocalDeviceHostmodel();
        QCOMPARE(manager.localDeviceStatus(), 0);
        QCOMPARE(manager.remoteDevice()->count(), 0);
        QCOMPARE(manager.pairedDevice()->count(), 0);
    }

    void pairedBranchesOfDiscovery()
    {
        // Follows devices through both lists: discovery sorts them by pairing status, a request
        // asks for the opposite status, and devicePaired() moves the row once the answer comes.
        ToleratedMessages lines(managerLines());
        // Typed in lower case; the discovered address matches it all the same.
        PrintingTest::writeSettings(
            {{"Bluetooth/BluetoothAddress", "00:11:22:aa:bb:cc"}, {"Bluetooth/BluetoothName", "Saved"}});
        PairingManager manager;
        // Both testers stay attached to the end of the test and check the row signals of every
        // insertion and removal below, reporting a broken model as a test failure.
        QAbstractItemModelTester remoteTester(manager.remoteDevice(),
                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester pairedTester(manager.pairedDevice(),
                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QPointer<MPrintDevice> saved = manager.currentDevice();
        QVERIFY(saved);
        QCOMPARE(saved, manager.bluetoothDevice());
        QSignalSpy current(&manager, &MPrintDeviceManager::currentDeviceChanged);

        // Paired and AuthorizedPaired both have to lead to the paired list. Address 0A is left
        // out, so it counts as unpaired.
        manager.statuses = {{"00:00:00:00:00:0B", QBluetoothLocalDevice::Paired},
                            {"00:00:00:00:00:0C", QBluetoothLocalDevice::AuthorizedPaired},
                            {"00:11:22:AA:BB:CC", QBluetoothLocalDevice::Paired}};
        // The text ends in "0a" here and "0A" in the next call, but both parse to one address, so
        // the second call must not add a row.
        manager.newDeviceDiscovered(discovered("00:00:00:00:00:0a", "A"));
        manager.newDeviceDiscovered(discovered("00:00:00:00:00:0A", "A again"));
        manager.newDeviceDiscovered(discovered("00:00:00:00:00:0B", "B"));
        manager.newDeviceDiscovered(discovered("00:00:00:00:00:0C", "C"));
        // The duplicate check holds for the paired list too: B keeps its single row and its place
        // before C.
        manager.newDeviceDiscovered(discovered("00:00:00:00:00:0B", "B again"));
        QCOMPARE(addresses(manager.remoteDevice()), QStringList{"00:00:00:00:00:0A"});
        QCOMPARE(addresses(manager.pairedDevice()), (QStringList{"00:00:00:00:00:0B", "00:00:00:00:00:0C"}));
        // Being paired is not enough to become current; the address must also be the saved one.
        QVERIFY(!manager.pairedDevice()->get(0).value<MPrintDevice *>()->isCurrentDevice());

        // The saved printer found paired becomes the current device, quietly.
        manager.newDeviceDiscovered(discovered("00:11:22:AA:BB:CC", "Saved"));
        // Row 2 is the newest, after B in row 0 and C in row 1.
        MPrintDevice *found = manager.pairedDevice()->get(2).value<MPrintDevice *>();
        QCOMPARE(manager.currentDevice(), found);
        QVERIFY(found->isCurrentDevice());
        // The printer is the same one to the user, only its object has changed, so no change is
        // signalled.
        QCOMPARE(current.count(), 0);
        // The printer built from the settings is not deleted when the list row takes over.
        QVERIFY(saved);

        // The direction comes from the device's present status: the unpaired A asks for Paired,
        // the paired B asks for Unpaired. The null call is ignored, so three calls leave two
        // requests.
        manager.pairingToRemote(manager.remoteDevice()->get(0).value<MPrintDevice *>());
        manager.pairingToRemote(manager.pairedDevice()->get(0).value<MPrintDevice *>());
        manager.pairingToRemote(nullptr);
        QCOMPARE(manager.requests.size(), 2);
        QCOMPARE(manager.requests.at(0),
                 qMakePair(QStringLiteral("00:00:00:00:00:0A"), QBluetoothLocalDevice::Paired));
        QCOMPARE(manager.requests.at(1),
                 qMakePair(QStringLiteral("00:00:00:00:00:0B"), QBluetoothLocalDevice::Unpaired));

        // The adapter's answer moves A out of the remote list and appends it to the paired one,
        // after the saved printer.
        manager.devicePaired(QBluetoothAddress(QStringLiteral("00:00:00:00:00:0A")),
                             QBluetoothLocalDevice::Paired);
        QCOMPARE(addresses(manager.remoteDevice()), QStringList());
        QCOMPARE(addresses(manager.pairedDevice()).last(), QStringLiteral("00:00:00:00:00:0A"));
        // The opposite move: B leaves row 0 of the paired list, and the remaining rows keep their
        // order.
        manager.devicePaired(QBluetoothAddress(QStringLiteral("00:00:00:00:00:0B")),
                             QBluetoothLocalDevice::Unpaired);
        QCOMPARE(addresses(manager.remoteDevice()), QStringList{"00:00:00:00:00:0B"});
        QCOMPARE(addresses(manager.pairedDevice()),
                 (QStringList{"00:00:00:00:00:0C", "00:11:22:AA:BB:CC", "00:00:00:00:00:0A"}));
        // Address 0F is in neither list, so neither answer may create a row. The total stays at 4:
        // B in the remote list, and C, the saved printer and A in the paired one.
        manager.devicePaired(QBluetoothAddress(QStringLiteral("00:00:00:00:00:0F")),
                             QBluetoothLocalDevice::Paired);
        manager.devicePaired(QBluetoothAddress(QStringLiteral("00:00:00:00:00:0F")),
                             QBluetoothLocalDevice::Unpaired);
        QCOMPARE(manager.remoteDevice()->count() + manager.pairedDevice()->count(), 4);
    }

    // "Обновить" empties the lists; the current printer found in them lives on.
    void currentPrinterOutlivesRefresh()
    {
        ToleratedMessages lines(managerLines());
        PrintingTest::writeSettings({{"Bluetooth/BluetoothAddress", "00:11:22:AA:BB:CC"}});
        PairingManager manager;
        manager.statuses = {{"00:11:22:AA:BB:CC", QBluetoothLocalDevice::Paired}};
        // This device matches the saved address and becomes current; the next one is an ordinary
        // row, kept as a control to show that refreshing does delete rows.
        manager.newDeviceDiscovered(discovered("00:11:22:AA:BB:CC", "Saved"));
        manager.newDeviceDiscovered(discovered("00:00:00:00:00:0A", "Other"));
        const QPointer<MPrintDevice> found = manager.currentDevice();
        const QPointer<MPrintDevice> other = manager.remoteDevice()->get(0).value<MPrintDevice *>();
        QCOMPARE(found, manager.pairedDevice()->get(0).value<MPrintDevice *>());

        // Starting a search empties both lists at once, before any device is found, so the current
        // printer has to be kept aside in the same step.
        manager.startDiscoverDevice();
        QCOMPARE(manager.pairedDevice()->count(), 0);
        QCOMPARE(manager.remoteDevice()->count(), 0);
        // Runs the deletions queued by deleteLater(), so the null checks below see their final
        // result.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!other);
        QVERIFY(found);
        QCOMPARE(manager.currentDevice(), found.data());
        QCOMPARE(manager.currentDevice()->address(), QStringLiteral("00:11:22:AA:BB:CC"));

        // Found again: the new row is current, the one kept aside goes.
        manager.newDeviceDiscovered(discovered("00:11:22:AA:BB:CC", "Saved"));
        QCOMPARE(manager.currentDevice(), manager.pairedDevice()->get(0).value<MPrintDevice *>());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!found);
    }

    // A list row removed with the current printer in it: the saved printer takes its place.
    void currentPrinterRemovedFromList()
    {
        ToleratedMessages lines(managerLines());
        PairingManager manager;
        manager.statuses = {{"00:00:00:00:00:0D", QBluetoothLocalDevice::Paired}};
        manager.newDeviceDiscovered(discovered("00:00:00:00:00:0D", "D"));
        const QPointer<MPrintDevice> chosen = manager.pairedDevice()->get(0).value<MPrintDevice *>();
        // Choosing the row also stores its address as the saved printer, which is what the manager
        // falls back on once the row is gone.
        manager.setCurrentDevice(chosen);
        QCOMPARE(manager.currentDevice(), chosen.data());
        QSignalSpy current(&manager, &MPrintDeviceManager::currentDeviceChanged);
        // The row is taken away through the model, without the manager's own methods, so the
        // manager has to notice the loss of its current printer.
        manager.pairedDevice()->remove(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!chosen);
        QVERIFY(current.count() >= 1);
        QVERIFY(manager.currentDevice());
        QCOMPARE(manager.currentDevice(), manager.bluetoothDevice());
        // The replacement is a different object with the address saved when the row was chosen.
        QCOMPARE(manager.currentDevice()->address(), QStringLiteral("00:00:00:00:00:0D"));
        // Goes through the current printer once more, so a pointer still left to the deleted row
        // would be used here.
        manager.printTest();
    }

    // Death pulses restart the printer only while it is current and not connected.
    void deathPulsesOfOtherPrinters()
    {
        ToleratedMessages lines(managerLines());
        MPrintDeviceManager manager;
        MPrintDevice *first =
            bluetoothPrinter(QStringLiteral("A"), QStringLiteral("00:00:00:00:00:01"), &manager);
        MPrintDevice *second =
            bluetoothPrinter(QStringLiteral("B"), QStringLiteral("00:00:00:00:00:02"), &manager);
        manager.setCurrentDevice(first);
        manager.setCurrentDevice(second);
        // Baseline for the counts below. The signals are handled during emit and no event loop
        // runs in between, so the 5 s timer cannot add a round of its own.
        const int restarts = lines.count(Restart);
        emit first->deviceDied();
        QCOMPARE(lines.count(Restart), restarts);
        // There is no real connection in this test, so the state is set by hand to reach the
        // connected and the unconnected branch.
        second->setSocketConnectState(MPrintDevice::Connected);
        emit second->deviceDied();
        QCOMPARE(lines.count(Restart), restarts);
        second->setSocketConnectState(MPrintDevice::Unconnect);
        // Now both conditions hold, current and not connected, and exactly one restart follows.
        emit second->deviceDied();
        QCOMPARE(lines.count(Restart), restarts + 1);
        // The restart rebuilt the saved printer, the second one, as a new device.
        QVERIFY(manager.currentDevice() != second);
        // Choosing the second printer had saved its address, so the rebuilt one carries 02 and not
        // 01.
        QCOMPARE(manager.currentDevice()->address(), QStringLiteral("00:00:00:00:00:02"));
    }

    void slipWithoutPrinter()
    {
        ToleratedMessages lines(managerLines());
        MPrintDeviceManager manager;
        QImage slip(100, 50, QImage::Format_RGB32);
        slip.fill(Qt::black);
        // Two copies are asked for with no current printer. The call has to stop before the later
        // steps, so their lines never appear.
        manager.printSlip(slip, 2);
        manager.printTest();
        // The first line is counted over both calls, printSlip() and printTest() together, and may
        // appear once.
        QCOMPARE(lines.count(Slip1), 1);
        QCOMPARE(lines.count(Slip2), 0);
        QCOMPARE(lines.count(Slip3), 0);
    }

    // Text that parses as an address comes back in upper case. Anything else, the empty string
    // included, comes back unchanged, so a damaged setting is not turned into some other address.
    void normalAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normal");
        QTest::newRow("lower case") << "aa:bb:cc:dd:ee:0f"
                                    << "AA:BB:CC:DD:EE:0F";
        QTest::newRow("upper case") << "AA:BB:CC:DD:EE:0F"
                                    << "AA:BB:CC:DD:EE:0F";
        QTest::newRow("not an address") << "printer"
                                        << "printer";
        QTest::newRow("empty") << ""
                               << "";
    }

    void normalAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, normal);
        // A static call: the rule can be checked without a manager, so no settings or tolerated
        // lines are involved.
        QCOMPARE(MPrintDeviceManager::normalAddress(text), normal);
    }
};

MIVARO_TEST_MAIN_APP(QGuiApplication, TestMPrintDeviceManager)
#include "tst_mprintdevicemanager.moc"
