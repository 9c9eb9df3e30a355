#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QThread>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Every journal action of a race reaches the race-control server, across connection
// failures and restarts: each action is appended at once to the race's journal in the
// data folder's "Journals", and the journal is uploaded in chunks of ten lines, the
// confirmed offset kept beside it; a fully confirmed journal is deleted. It runs on a
// thread of its own and is reached by queued calls only.
class JournalProcessor : public QObject
{
    Q_OBJECT

public:
    static constexpr int UploadRetryMs = 3000;
    // An upload that has not finished in this time is abandoned and retried.
    static constexpr int DefaultTransferTimeoutMs = 30000;

    JournalProcessor();
    ~JournalProcessor() override;

    // The journals' folder: the data folder's "Journals".
    static QString journalsPath();

public slots:
    void journalAction(QString raceUuid, QJsonObject data);
    void raceLoaded(QJsonObject race);
    void setServerAddress(QString address);

private slots:
    void doUploadJournal();
    void requestFinished(QNetworkReply *nr);

private:
    // What was sent, kept with its reply: the confirmation belongs to this journal.
    struct Upload
    {
        QString raceUuid;
        qint64 logPos = 0;
        qint64 logSize = 0;
    };

    void setupInThread();
    void teardownInThread();
    void checkJournal(const QString &positionPath);
    void uploadChunk(const QString &raceUuid, qint64 logPos);
    // Whether the confirmed position moved forward.
    bool storeConfirmedPosition(const Upload &upload, qint64 newLogPos);
    void retryLater();

    QString apiKey;
    // Sent with every upload as it stands: nothing sets it.
    QString linkId;
    QThread workerThread;
    bool uploadInFlight = false;
    QString serverAddress;
    int transferTimeoutMs = DefaultTransferTimeoutMs;
    QNetworkAccessManager *networkManager = nullptr;
    QTimer *uploadTimer = nullptr;
    QHash<QNetworkReply *, Upload> uploads;
};
