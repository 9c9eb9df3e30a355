// The printing types as the screens use them from "com.pelnar.bluetooth" 1.0.
#include "mlistmodel.h"
#include "mprintdevice.h"
#include "mprintdevicemanager.h"
#include "printingqmltypes.h"
#include "printingtestsupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>

// Loads an inline QML document that uses the registered printing types, then reads its properties
// back from C++, and checks the built-in logo apart from that. initTestCase() runs before both
// tests, so the import resolves when the document is compiled. A type, property or enum the
// screens need but cannot reach shows as a failed create() or a wrong value on the root object.
class TestPrintingQmlTypes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerPrintingQmlTypes(); }

    void screensReachTheManagerAndItsLists()
    {
        // Declared before the engine and the root object, so it is destroyed after them and also
        // covers messages written while they are torn down.
        PrintingTest::ToleratedMessages lines(PrintingTest::ToleratedMessages::noAdapterWarnings()
                                              << "^mprintdevicemanager ");
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml 2.12
            import com.pelnar.bluetooth 1.0
            QtObject {
                property MPrintDeviceManager bt: MPrintDeviceManager {}
                property MPrintDevice printer: MPrintDevice { deviceType: 1; ipAddress: "127.0.0.1" }
                property MListModel list: MListModel {}
                property int paired: bt.pairedDevice().count()
                property int nearby: bt.remoteDevice().count()
                property bool noPrinter: bt.currentDevice === null
                property int connecting: MPrintDevice.Connecting
                property int printType: bt.printType
                property string savedName: bt.savedBluetoothName
                property bool idle: printer.socketConnectState === MPrintDevice.Unconnect
                // The port is an unsigned short, set from script as the screens would.
                Component.onCompleted: printer.port = 9100
            })",
                          QUrl(QStringLiteral("qrc:/printingtypes.qml")));
        // Declared after the engine so that the object tree is deleted first. create() returns
        // null on any QML error, and the check below stops the test before root is used.
        QScopedPointer<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QVERIFY(qobject_cast<MPrintDeviceManager *>(root->property("bt").value<QObject *>()));
        QCOMPARE(root->property("paired").toInt(), 0);
        QCOMPARE(root->property("nearby").toInt(), 0);
        QVERIFY(root->property("noPrinter").toBool());
        QCOMPARE(root->property("connecting").toInt(), 2);
        QCOMPARE(root->property("printType").toInt(), 1);
        QVERIFY(root->property("idle").toBool());
        auto *printer = root->property("printer").value<MPrintDevice *>();
        // Component.onCompleted has already run inside create(), so the script's assignment is in
        // place without an event loop.
        QCOMPARE(printer->port(), ushort(9100));
        QVERIFY(qobject_cast<MListModel *>(root->property("list").value<QObject *>()));
    }

    // The logo the ticket screen shows and printTest prints comes with printing/.
    void builtInLogo()
    {
        const QImage logo(QStringLiteral(":/defaultPrintLogo"));
        // A missing resource would give a null image of size 0 x 0 and fail here.
        QCOMPARE(logo.size(), QSize(384, 159));
    }
};

MIVARO_TEST_MAIN_APP(QGuiApplication, TestPrintingQmlTypes)
#include "tst_printingqmltypes.moc"
