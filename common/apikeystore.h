#pragma once

#include <QObject>
#include <QString>

namespace QKeychain {
class Job;
}

// The race-control server API key, kept in the user's secret service (through
// QtKeychain) under the program's service name and the key
// "processingServerApiKey". Older versions kept the key in clear in settings.ini
// under [ProcessingSettings]; such a key is used when the secret service holds
// none, stored there, and then removed from the file. Without a secret service
// the key lives in memory for this run only, never in a file. The key never
// appears in a log line.
class ApiKeyStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString apiKey READ apiKey NOTIFY apiKeyChanged)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY apiKeyLoaded)
    Q_PROPERTY(bool secretServiceAvailable READ isSecretServiceAvailable NOTIFY secretServiceAvailableChanged)

public:
    static constexpr const char *settingsGroup = "ProcessingSettings";
    static constexpr const char *keyName = "processingServerApiKey";

    // serviceName: "Mivaro" or "MivaroTicketPrinter"; settingsFile: the
    // program's settings.ini, where an old clear-text key may sit.
    ApiKeyStore(const QString &serviceName, const QString &settingsFile, QObject *parent = nullptr);

    QString apiKey() const { return m_apiKey; }
    bool isLoaded() const { return m_loaded; }
    bool isSecretServiceAvailable() const { return m_secretServiceAvailable; }

    // Reads the key and waits for it at most timeoutMs, running a local event
    // loop. Returns false when the read has not finished by then; it then goes
    // on and apiKeyLoaded follows.
    bool loadAndWait(int timeoutMs);

public slots:
    // Reads the key in the background; apiKeyLoaded(key) when done.
    void load();
    // Keeps the key and stores it (an empty key removes the stored one).
    void setApiKey(const QString &apiKey);

signals:
    void apiKeyChanged();
    void apiKeyLoaded(const QString &apiKey);
    void apiKeyStored();
    void storeFailed(const QString &message);
    void secretServiceAvailableChanged();

private:
    void startJob(QKeychain::Job *job, void (ApiKeyStore::*finished)(QKeychain::Job *));
    void readFinished(QKeychain::Job *job);
    void writeFinished(QKeychain::Job *job);
    void finishLoad(const QString &apiKey);
    void secretServiceMissing(const QString &reason);
    QString legacyKey() const;
    void removeLegacyKey();
    void setKeyValue(const QString &apiKey);

    QString m_serviceName;
    QString m_settingsFile;
    QString m_apiKey;
    bool m_loading = false;
    bool m_loaded = false;
    // A key given while the read is under way wins over what the read brings.
    bool m_setDuringLoad = false;
    bool m_secretServiceAvailable = true;
};
