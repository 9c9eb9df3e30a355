/*
 * Keeps an API key in memory and mirrors it to the secret service through asynchronous keychain
 * jobs, moving over an old clear-text copy from the settings file. load starts a read whose result
 * passes through readFinished to finishLoad, while setApiKey updates memory at once and starts a
 * write or delete that ends in writeFinished. The flags m_loading and m_setDuringLoad settle the
 * race between the two: a key set while a read is pending beats the one the read brings back.
 */
#include "apikeystore.h"

#include "commonlog.h"

#include <QDebug>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>
#include <qt5keychain/keychain.h>

ApiKeyStore::ApiKeyStore(const QString &serviceName, const QString &settingsFile, QObject *parent)
    : QObject(parent), m_serviceName(serviceName), m_settingsFile(settingsFile)
{
}

// Turns the asynchronous load into a bounded wait by running a nested event loop. False means only
// that time ran out: the job goes on and apiKeyLoaded still comes later.
bool ApiKeyStore::loadAndWait(int timeoutMs)
{
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &ApiKeyStore::apiKeyLoaded, &loop, &QEventLoop::quit);
    m_loaded = false;
    load();
    // An answer that arrived inside load has already called quit, which has no effect on a loop
    // not yet running; entering it then would wait out the whole timeout.
    if (!m_loaded) {
        deadline.start(timeoutMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!m_loaded)
        qCWarning(lcCommon,
                  "API key store: the secret service did not answer within %d ms; the key follows later",
                  timeoutMs);
    return m_loaded;
}

// Jobs have no parent: the secret service answers a job even after its store is
// gone (a deleted job would be called back), so each job deletes itself when done
// and reaches the store only while the store lives.
void ApiKeyStore::load()
{
    // A second call joins the pending read, and its caller gets the same apiKeyLoaded signal.
    if (m_loading)
        return;
    m_loading = true;
    m_loaded = false;
    m_setDuringLoad = false;
    startJob(new QKeychain::ReadPasswordJob(m_serviceName), &ApiKeyStore::readFinished);
}

void ApiKeyStore::startJob(QKeychain::Job *job, void (ApiKeyStore::*finished)(QKeychain::Job *))
{
    job->setKey(QLatin1String(keyName));
    // Never the clear-text file in place of the secret service.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    // With this as context, the connection ends when the store is destroyed, so a late answer
    // calls nothing.
    connect(job, &QKeychain::Job::finished, this, finished);
    job->start();
}

void ApiKeyStore::readFinished(QKeychain::Job *job)
{
    const auto *read = static_cast<QKeychain::ReadPasswordJob *>(job);
    const QString legacy = legacyKey();
    if (read->error() == QKeychain::NoError) {
        // The secret service's key wins; a clear-text copy left in the file goes.
        if (!legacy.isEmpty())
            removeLegacyKey();
        finishLoad(read->textData());
    } else if (read->error() == QKeychain::EntryNotFound) {
        // finishLoad comes first because it clears m_loading; otherwise setApiKey would take the
        // migrated key for one set during the load. The file's copy stays until writeFinished
        // reports success. If a key was set meanwhile, the old one is not written over it.
        finishLoad(legacy);
        if (!legacy.isEmpty() && !m_setDuringLoad)
            setApiKey(legacy);
    } else {
        // Marks the service as missing before apiKeyLoaded goes out, so listeners that set a key
        // in response stay in memory and start no job.
        secretServiceMissing(read->errorString());
        finishLoad(legacy);
    }
}

void ApiKeyStore::finishLoad(const QString &apiKey)
{
    m_loading = false;
    m_loaded = true;
    if (!m_setDuringLoad)
        setKeyValue(apiKey);
    // Sends the member, not the argument: after a set during the load the two can differ.
    emit apiKeyLoaded(m_apiKey);
}

void ApiKeyStore::setApiKey(const QString &apiKey)
{
    if (m_loading)
        m_setDuringLoad = true;
    setKeyValue(apiKey);
    if (!m_secretServiceAvailable)
        return; // kept in memory; the missing secret service was reported once

    QKeychain::Job *job = nullptr;
    // An empty key means removal, so the entry is deleted rather than stored as an empty text.
    if (apiKey.isEmpty()) {
        job = new QKeychain::DeletePasswordJob(m_serviceName);
    } else {
        auto *write = new QKeychain::WritePasswordJob(m_serviceName);
        write->setTextData(apiKey);
        job = write;
    }
    startJob(job, &ApiKeyStore::writeFinished);
}

void ApiKeyStore::writeFinished(QKeychain::Job *job)
{
    // Deleting an entry that does not exist already has the wanted result, so it counts as
    // success; for a write the same error is a failure.
    const bool deleting = qobject_cast<QKeychain::DeletePasswordJob *>(job) != nullptr;
    if (job->error() == QKeychain::NoError || (deleting && job->error() == QKeychain::EntryNotFound)) {
        // Only once the secret service holds the key may the file's copy go.
        removeLegacyKey();
        emit apiKeyStored();
        return;
    }
    const QString message = QStringLiteral("API key store: the secret service did not keep the API key (%1); "
                                           "it is kept in memory for this run")
                                .arg(job->errorString());
    qCWarning(lcCommon).noquote() << message;
    emit storeFailed(message);
}

void ApiKeyStore::secretServiceMissing(const QString &reason)
{
    qCWarning(lcCommon).noquote()
        << QStringLiteral("API key store: no secret service (%1); the API key is kept in memory "
                          "for this run only")
               .arg(reason);
    // The signal goes out only on the change from available to missing, while the warning above is
    // logged on each call.
    if (m_secretServiceAvailable) {
        m_secretServiceAvailable = false;
        emit secretServiceAvailableChanged();
    }
}

QString ApiKeyStore::legacyKey() const
{
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(settingsGroup));
    return settings.value(QLatin1String(keyName)).toString();
}

void ApiKeyStore::removeLegacyKey()
{
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(settingsGroup));
    // Leaves early when there is no old key, so the file is not rewritten for nothing.
    if (!settings.contains(QLatin1String(keyName)))
        return;
    settings.remove(QLatin1String(keyName));
    settings.endGroup();
    // Writes the change out now, so that the status below includes any failure to write the file.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qCWarning(lcCommon).noquote()
            << QStringLiteral("API key store: cannot remove the old API key from %1").arg(m_settingsFile);
}

void ApiKeyStore::setKeyValue(const QString &apiKey)
{
    // Setting an equal key emits nothing, but setApiKey still starts its job.
    if (apiKey == m_apiKey)
        return;
    m_apiKey = apiKey;
    emit apiKeyChanged();
}
