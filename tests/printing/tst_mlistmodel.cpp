// The device list of the Bluetooth screens, under QAbstractItemModelTester
// through every change.
#include "mlistmodel.h"
#include "mprintdevice.h"
#include "printingtestsupport.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>

#include <memory>

namespace {

// A model over its own list of named devices, checked by the tester from the start.
struct ListFixture
{
    // The order of these members matters, as they are destroyed in reverse: the tester goes before
    // the model it watches, the model before the list it points to, and the devices with their
    // owner. The message filter comes first so that it is in place before a device is created and
    // outlives them all.
    PrintingTest::ToleratedMessages platform{PrintingTest::ToleratedMessages::noAdapterWarnings()};
    // Parent of the devices made by named(), so those taken out of the model or never put in are
    // still freed with the fixture.
    QObject owner;
    QList<MPrintDevice *> list;
    MListModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;

    explicit ListFixture(int devices)
    {
        // The list is filled directly, before the model knows it, so no row signals are due for
        // these devices.
        for (int k = 0; k < devices; ++k)
            list.append(named(QStringLiteral("d%1").arg(k)));
        model.setList(&list);
        // setList is followed by resetAll here so that the model announces the new content before
        // anything reads it.
        model.resetAll();
        // Created last so that its first checks see a filled model. In QtTest mode a broken model
        // rule fails the running test.
        tester = std::make_unique<QAbstractItemModelTester>(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    MPrintDevice *named(const QString &name)
    {
        auto *device = new MPrintDevice(&owner);
        device->setDeviceName(name);
        return device;
    }

    // Reads through count() and get() rather than the list, so the order checked is the one the
    // model gives out.
    QStringList names() const
    {
        QStringList result;
        for (int row = 0; row < model.count(); ++row)
            result << model.get(row).value<MPrintDevice *>()->deviceName();
        return result;
    }
};

} // namespace

class TestMListModel : public QObject
{
    Q_OBJECT

private slots:
    // A model that was never given a list has to act as an empty one: reads give invalid values,
    // takeAt gives null, and the changes do nothing and announce nothing.
    void withoutList()
    {
        PrintingTest::ToleratedMessages platform(PrintingTest::ToleratedMessages::noAdapterWarnings());
        MListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.count(), 0);
        QVERIFY(!model.get(0).isValid());
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // This device is on the stack, so the insert and remove below must leave it alone;
        // deleting it would be undefined.
        MPrintDevice device;
        model.insert(0, &device);
        model.remove(0);
        QVERIFY(!model.takeAt(0));
        model.move(0, 1);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(model.rowCount(), 0);
    }

    void rolesAndData()
    {
        ListFixture f(2);
        // 256 is Qt::UserRole. Written as a number together with its name, the pair is fixed here,
        // and QML delegates reach the device through "modelData".
        QCOMPARE(f.model.roleNames(), (QHash<int, QByteArray>{{256, "modelData"}}));
        const QModelIndex first = f.model.index(0);
        QCOMPARE(f.model.data(first, 256).value<MPrintDevice *>(), f.list.at(0));
        QVERIFY(!f.model.data(first, Qt::DisplayRole).isValid());
        QVERIFY(!f.model.data(QModelIndex(), 256).isValid());
        QCOMPARE(f.model.get(1).value<MPrintDevice *>(), f.list.at(1));
        QVERIFY(!f.model.get(-1).isValid());
        // The count is one past the last row, so it is as invalid as -1.
        QVERIFY(!f.model.get(f.model.count()).isValid());
    }

    // An index from 0 to the count inserts at that place. Anything else appends: 7 and -1 both end
    // at row 2 of a list of two, and 3 ends at row 0 of an empty one.
    void insert_data()
    {
        QTest::addColumn<int>("devices");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("row");
        QTest::newRow("front of two") << 2 << 0 << 0;
        QTest::newRow("inside") << 2 << 1 << 1;
        QTest::newRow("at the end") << 2 << 2 << 2;
        QTest::newRow("far beyond appends") << 2 << 7 << 2;
        QTest::newRow("negative appends") << 2 << -1 << 2;
        QTest::newRow("into an empty list") << 0 << 0 << 0;
        QTest::newRow("beyond an empty list") << 0 << 3 << 0;
    }

    // Exactly the one row added is announced, where it went.
    void insert()
    {
        QFETCH(int, devices);
        QFETCH(int, index);
        QFETCH(int, row);
        ListFixture f(devices);
        QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
        MPrintDevice *added = f.named(QStringLiteral("new"));
        f.model.insert(index, added);
        QCOMPARE(inserted.count(), 1);
        // Arguments 1 and 2 of rowsInserted are the first and last new row. Both equal the real
        // row, not the index asked for, which views need when the device was appended.
        QCOMPARE(inserted.first().at(1).toInt(), row);
        QCOMPARE(inserted.first().at(2).toInt(), row);
        QCOMPARE(f.model.count(), devices + 1);
        QCOMPARE(f.model.get(row).value<MPrintDevice *>(), added);
    }

    void removeAndTake_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("take");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("remove first") << 0 << false << QStringList{"d1", "d2"};
        QTest::newRow("remove last") << 2 << false << QStringList{"d0", "d1"};
        QTest::newRow("remove -1") << -1 << false << QStringList{"d0", "d1", "d2"};
        QTest::newRow("remove count") << 3 << false << QStringList{"d0", "d1", "d2"};
        QTest::newRow("take middle") << 1 << true << QStringList{"d0", "d2"};
        QTest::newRow("take -1") << -1 << true << QStringList{"d0", "d1", "d2"};
        QTest::newRow("take count") << 3 << true << QStringList{"d0", "d1", "d2"};
    }

    // remove deletes the device later, takeAt hands it back alive.
    void removeAndTake()
    {
        QFETCH(int, index);
        QFETCH(bool, take);
        QFETCH(QStringList, left);
        ListFixture f(3);
        // A QPointer turns null when its object is deleted, which is how deletion is seen below.
        // For an index outside 0 to 2 it starts as null and stands for "nothing to remove".
        const QPointer<MPrintDevice> target = index >= 0 && index < 3 ? f.list.at(index) : nullptr;
        QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
        MPrintDevice *taken = nullptr;
        if (take)
            taken = f.model.takeAt(index);
        else
            f.model.remove(index);
        QCOMPARE(f.names(), left);
        QCOMPARE(removed.count(), target ? 1 : 0);
        // No event loop runs inside the test function, so a deleteLater would stay pending. This
        // carries out the deferred deletions now; without it, a removed device would still be
        // alive at the checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (take) {
            // With an index out of range both sides are null, so the same comparison also checks
            // that takeAt gives back nothing.
            QCOMPARE(taken, target.data());
            QVERIFY(!target || target->deviceName() == QStringLiteral("d%1").arg(index));
        } else {
            QVERIFY(!target);
        }
    }

    // "to" is the row where the device ends up: 0 to 2 turns d0 d1 d2 into d1 d2 d0. Qt's own move
    // calls name the row to insert before, counted prior to the move, which for this case is 3.
    void move_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<bool>("announced");
        QTest::newRow("down") << 0 << 2 << QStringList{"d1", "d2", "d0"} << true;
        QTest::newRow("up") << 2 << 0 << QStringList{"d2", "d0", "d1"} << true;
        QTest::newRow("next") << 0 << 1 << QStringList{"d1", "d0", "d2"} << true;
        QTest::newRow("same place") << 1 << 1 << QStringList{"d0", "d1", "d2"} << false;
        // Unlike insert, move does not treat an index equal to the count as the end: the order
        // stays as it was and no signal is sent.
        QTest::newRow("to outside") << 0 << 3 << QStringList{"d0", "d1", "d2"} << false;
        QTest::newRow("from outside") << -1 << 0 << QStringList{"d0", "d1", "d2"} << false;
    }

    void move()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, order);
        QFETCH(bool, announced);
        ListFixture f(3);
        QSignalSpy moved(&f.model, &QAbstractItemModel::rowsMoved);
        f.model.move(from, to);
        QCOMPARE(f.names(), order);
        QCOMPARE(moved.count(), announced ? 1 : 0);
    }

    void resetAll()
    {
        ListFixture f(2);
        QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
        // The list grows behind the model's back, so the model must not be used until resetAll has
        // announced the change. The count of 3 then shows that it follows the caller's list.
        f.list.append(f.named(QStringLiteral("outside")));
        f.model.resetAll();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(f.model.count(), 3);
    }
};

MIVARO_TEST_MAIN(TestMListModel)
#include "tst_mlistmodel.moc"
