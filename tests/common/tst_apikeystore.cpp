/*
 * Checks where the API key store takes its key from and where it leaves it: the secret service,
 * the settings file or memory alone. A restart of the program is played by building a new store
 * over the same service name and file, so whatever the new one knows must have been kept outside
 * the old one. Tests read the key only after a load has finished, and mostly change it through
 * store(), which waits for the confirmation before the next restart. The file is written and read
 * beside the store, through separate QSettings objects.
 */
#include "apikeystore.h"
#include "testharness.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

// The API key in the user's secret service. Run twice: under a private session bus
// with an unlocked gnome-keyring (MIVARO_TEST_KEYRING=1), and with no bus at all.
class TstApiKeyStore : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void keyStoredSurvivesARestart();
    void emptyKeyRemovesTheStoredOne();
    void fileKeyMovesIntoTheSecretService();
    void secretServiceKeyWinsOverAFileCopy();
    void keyGivenDuringTheReadWins();
    void asynchronousReadBringsTheKey();

    void noBusKeepsTheKeyInMemoryOnly();

private:
    // An unset variable, or a value other than 1, counts as no keyring.
    static bool keyring() { return qEnvironmentVariableIntValue("MIVARO_TEST_KEYRING") == 1; }
    QString settingsFile() const { return MivaroTest::dataFolder() + QStringLiteral("/settings.ini"); }
    void writeFileKey(const QString &key);
    QString fileKey() const;
    // A fresh store, as a new start of the program makes it.
    ApiKeyStore *restart();
    bool store(ApiKeyStore &keys, const QString &key);

    QString m_service;
    // Owns the current store; a pointer from restart() is dead after the next restart().
    std::unique_ptr<ApiKeyStore> m_store;
};

void TstApiKeyStore::init()
{
    // A skip in init() skips the test about to run, which currentTestFunction() already names. The
    // QByteArray makes the comparison go by content, not by pointer.
    if (QTest::currentTestFunction() == QByteArray("noBusKeepsTheKeyInMemoryOnly")) {
        if (keyring())
            QSKIP("runs in tst_apikeystore, without a session bus");
    } else if (!keyring()) {
        QSKIP("runs in tst_apikeystore_keyring, under dbus-run-session with gnome-keyring");
    }
    // Each test function has its own service, so that no stored key leaks into the next one.
    m_service = QStringLiteral("MivaroTest-%1").arg(QString::fromLatin1(QTest::currentTestFunction()));
    QDir().mkpath(MivaroTest::dataFolder());
    QFile::remove(settingsFile());
    m_store.reset();
}

// The values reach the disk when the local QSettings is destroyed, so a store made after this call
// finds them. The address is the neighbour that must survive when the key is taken out.
void TstApiKeyStore::writeFileKey(const QString &key)
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("ProcessingSettings/processingServerApiKey"), key);
    settings.setValue(QStringLiteral("ProcessingSettings/processingServerAddress"),
                      QStringLiteral("http://127.0.0.1:8000"));
}

// A missing key and an empty one both come back as an empty string.
QString TstApiKeyStore::fileKey() const
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    return settings.value(QStringLiteral("ProcessingSettings/processingServerApiKey")).toString();
}

ApiKeyStore *TstApiKeyStore::restart()
{
    m_store = std::make_unique<ApiKeyStore>(m_service, settingsFile());
    return m_store.get();
}

// Returns true only if the confirmation arrives within 5 seconds and no failure was reported. Both
// spies are connected before the key is set, and wait() counts only a signal that comes while it
// runs.
bool TstApiKeyStore::store(ApiKeyStore &keys, const QString &key)
{
    QSignalSpy stored(&keys, &ApiKeyStore::apiKeyStored);
    QSignalSpy failed(&keys, &ApiKeyStore::storeFailed);
    keys.setApiKey(key);
    return stored.wait(5000) && failed.isEmpty();
}

void TstApiKeyStore::keyStoredSurvivesARestart()
{
    ApiKeyStore *keys = restart();
    QVERIFY(keys->loadAndWait(5000));
    QVERIFY2(keys->isSecretServiceAvailable(), "the private gnome-keyring did not answer");
    QCOMPARE(keys->apiKey(), QString());

    QVERIFY(store(*keys, QStringLiteral("k3y+with/odd=chars ключ")));
    QCOMPARE(keys->apiKey(), QStringLiteral("k3y+with/odd=chars ключ"));

    keys = restart();
    QVERIFY(keys->loadAndWait(5000));
    QCOMPARE(keys->apiKey(), QStringLiteral("k3y+with/odd=chars ключ"));
    // Nothing went into the file.
    QFile file(settingsFile());
    // The file may not exist at all, which passes too. The search uses the key's plain ASCII
    // start, because INI escaping can change the rest.
    QVERIFY(!file.open(QIODevice::ReadOnly) || !file.readAll().contains("k3y"));
}

void TstApiKeyStore::emptyKeyRemovesTheStoredOne()
{
    ApiKeyStore *keys = restart();
    QVERIFY(keys->loadAndWait(5000));
    QVERIFY(store(*keys, QStringLiteral("first")));
    QVERIFY(store(*keys, QString()));
    keys = restart();
    QVERIFY(keys->loadAndWait(5000));
    QCOMPARE(keys->apiKey(), QString());
    // Removing a key that is not there is no failure either.
    QVERIFY(store(*keys, QString()));
}

void TstApiKeyStore::fileKeyMovesIntoTheSecretService()
{
    writeFileKey(QStringLiteral("old-clear-key"));
    ApiKeyStore *keys = restart();
    QSignalSpy stored(keys, &ApiKeyStore::apiKeyStored);
    QVERIFY(keys->loadAndWait(5000));
    QCOMPARE(keys->apiKey(), QStringLiteral("old-clear-key"));
    // The key is usable as soon as the load ends, but the move is confirmed later; the file is
    // checked only after that.
    QVERIFY(stored.wait(5000));
    QCOMPARE(fileKey(), QString());
    // The rest of the group stays.
    QSettings settings(settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("ProcessingSettings/processingServerAddress")).toString(),
             QStringLiteral("http://127.0.0.1:8000"));

    // The file no longer holds the key, so this start can have it only from the secret service.
    keys = restart();
    QVERIFY(keys->loadAndWait(5000));
    QCOMPARE(keys->apiKey(), QStringLiteral("old-clear-key"));
}

void TstApiKeyStore::secretServiceKeyWinsOverAFileCopy()
{
    ApiKeyStore *keys = restart();
    QVERIFY(keys->loadAndWait(5000));
    QVERIFY(store(*keys, QStringLiteral("kept-secret")));
    writeFileKey(QStringLiteral("stale-copy"));

    keys = restart();
    QVERIFY(keys->loadAndWait(5000));
    QCOMPARE(keys->apiKey(), QStringLiteral("kept-secret"));
    QCOMPARE(fileKey(), QString());
}

void TstApiKeyStore::keyGivenDuringTheReadWins()
{
    ApiKeyStore *keys = restart();
    QVERIFY(keys->loadAndWait(5000));
    QVERIFY(store(*keys, QStringLiteral("stored-before")));

    keys = restart();
    QSignalSpy loaded(keys, &ApiKeyStore::apiKeyLoaded);
    keys->load();
    // Set before the event loop runs again, while the read is still under way: the "stored-before"
    // it brings must not replace "typed-now", neither in the signal nor in apiKey().
    keys->setApiKey(QStringLiteral("typed-now"));
    QVERIFY(loaded.wait(5000));
    QCOMPARE(loaded.first().first().toString(), QStringLiteral("typed-now"));
    QCOMPARE(keys->apiKey(), QStringLiteral("typed-now"));

    // A further start shows that the typed key also replaced the stored one, and was not just held
    // in memory.
    keys = restart();
    QVERIFY(keys->loadAndWait(5000));
    QCOMPARE(keys->apiKey(), QStringLiteral("typed-now"));
}

void TstApiKeyStore::asynchronousReadBringsTheKey()
{
    ApiKeyStore *keys = restart();
    QVERIFY(keys->loadAndWait(5000));
    QVERIFY(store(*keys, QStringLiteral("for-the-ticket-printer")));

    keys = restart();
    QSignalSpy loaded(keys, &ApiKeyStore::apiKeyLoaded);
    QSignalSpy changed(keys, &ApiKeyStore::apiKeyChanged);
    keys->load();
    QVERIFY(!keys->isLoaded());
    QVERIFY(loaded.wait(5000));
    QCOMPARE(loaded.first().first().toString(), QStringLiteral("for-the-ticket-printer"));
    QCOMPARE(changed.count(), 1);
    QVERIFY(keys->isLoaded());
}

void TstApiKeyStore::noBusKeepsTheKeyInMemoryOnly()
{
    QVERIFY2(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "this case needs no session bus");
    writeFileKey(QStringLiteral("demo-key"));
    ApiKeyStore *keys = restart();
    // Must be announced before the load that logs it; the test also fails if the warning does not
    // come.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             "^API key store: no secret service .*kept in memory for this run only$")));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(keys->loadAndWait(5000));
    // Well below the 5 seconds allowed, so the load has to give up by itself and not by running
    // into its timeout.
    QVERIFY(timer.elapsed() < 2000);
    QVERIFY(!keys->isSecretServiceAvailable());
    // The file's key is used, and stays where it is: nothing else could keep it.
    QCOMPARE(keys->apiKey(), QStringLiteral("demo-key"));
    QCOMPARE(fileKey(), QStringLiteral("demo-key"));

    QSignalSpy stored(keys, &ApiKeyStore::apiKeyStored);
    keys->setApiKey(QStringLiteral("typed-key"));
    QCOMPARE(keys->apiKey(), QStringLiteral("typed-key"));
    QCOMPARE(fileKey(), QStringLiteral("demo-key"));
    QVERIFY(!stored.wait(200));
    QFile file(settingsFile());
    // Here the file must open, since writeFileKey() made it; otherwise the search below would
    // prove nothing.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("typed-key"));
}

MIVARO_TEST_MAIN(TstApiKeyStore)
#include "tst_apikeystore.moc"
