#include "databaseprovider.h"
#include "storetestsupport.h"
#include "testharness.h"

using namespace StoreTest;

class TestStoreSaveLoad : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};

MIVARO_TEST_MAIN(TestStoreSaveLoad)
#include "tst_storesaveload.moc"
