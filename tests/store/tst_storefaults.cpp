#include "databaseprovider.h"
#include "storetestsupport.h"
#include "testharness.h"

using namespace StoreTest;

class TestStoreFaults : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};

MIVARO_TEST_MAIN(TestStoreFaults)
#include "tst_storefaults.moc"
