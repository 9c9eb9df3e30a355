/*
 * Keeps the actions of a race on disk until the server has confirmed them. An action is appended
 * to its race's journal and the new size is noted in the position file as "logSize"; an upload
 * pass then walks the position files and posts a chunk of lines starting at the confirmed
 * "logPos". A reply that names the same race moves "logPos", and once the two offsets are equal
 * both files are removed. The network manager and the timer are made on the worker thread after it
 * starts, so the slots must run there. The single-shot timer begins the next pass when nothing
 * could be sent or a reply brought no progress.
 */
#include "journalprocessor.h"

#include "datafolder.h"
#include "formbody.h"
#include "guardednetworkaccessmanager.h"
#include "hostrequest.h"
#include "journalformat.h"
#include "serveraddress.h"
#include "serverlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <optional>

namespace {

// settings.ini [JournalProcessor]: how long one upload may take.
const QString settingsGroup = QStringLiteral("JournalProcessor");
const QString transferTimeoutKey = QStringLiteral("transferTimeoutMs");

// A missing key, a text that is no integer, zero and negative numbers all end in the default of
// 30000 ms, so the timeout given to a request is a positive number.
int readTransferTimeout()
{
    QSettings settings(DataFolder::filePath(QLatin1String(DataFolder::settingsFile)), QSettings::IniFormat);
    settings.beginGroup(settingsGroup);
    bool ok = false;
    const int value = settings.value(transferTimeoutKey).toInt(&ok);
    return ok && value > 0 ? value : JournalProcessor::DefaultTransferTimeoutMs;
}

QString journalPath(const QString &raceUuid)
{
    return JournalProcessor::journalsPath() + QLatin1Char('/') + raceUuid +
           QLatin1String(JournalFormat::journalSuffix);
}

QString positionPath(const QString &raceUuid)
{
    return JournalProcessor::journalsPath() + QLatin1Char('/') + raceUuid +
           QLatin1String(JournalFormat::positionSuffix);
}

// The position file's object; nothing when it cannot be read or holds no object.
std::optional<QJsonObject> readPosition(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return JournalFormat::parsePosition(file.readAll());
}

// Replaced whole, so that a crash leaves the old position or the new one, never a torn one.
bool writePosition(const QString &path, const QJsonObject &position)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(JournalFormat::positionText(position)) < 0 ||
        !file.commit()) {
        qCWarning(lcServer).noquote()
            << "Journal position" << QFileInfo(path).fileName() << "not written:" << file.errorString();
        return false;
    }
    return true;
}

// A missing key reads as 0, which is how a new position file without "logPos" starts its upload at
// the first byte. JSON numbers are doubles, exact for whole offsets up to 2^53.
qint64 offset(const QJsonObject &position, const char *key)
{
    return qint64(position.value(QLatin1String(key)).toDouble(0));
}

// Whether the journal ends in mid-line (a crash during an append).
bool endsInMidLine(const QString &path)
{
    // The empty file is ruled out before the seek, since its last byte would be at offset -1. A
    // journal that does not exist yet fails to open and so counts as not torn.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0 || !file.seek(file.size() - 1))
        return false;
    char last = '\n';
    return file.getChar(&last) && last != '\n';
}

} // namespace

JournalProcessor::JournalProcessor()
    : serverAddress(QLatin1String(ServerAddress::defaultHttp)), transferTimeoutMs(readTransferTimeout())
{
    if (!QDir().mkpath(journalsPath()))
        qCWarning(lcServer).noquote() << "Journal folder" << journalsPath() << "cannot be made";
    GuardedNetworkAccessManager::registerMetaTypes();
    // The object changes threads before the worker starts, so that setupInThread, run by the
    // started signal, already finds itself on the thread it belongs to.
    moveToThread(&workerThread);
    connect(&workerThread, &QThread::started, this, &JournalProcessor::setupInThread);
    connect(&workerThread, &QThread::finished, this, &JournalProcessor::teardownInThread);
    workerThread.start(QThread::InheritPriority);
}

JournalProcessor::~JournalProcessor()
{
    // The wait lasts until the finished signal has been handled, so teardownInThread has released
    // the manager and the timer before the members are destroyed.
    workerThread.quit();
    workerThread.wait();
}

QString JournalProcessor::journalsPath()
{
    return DataFolder::filePath(QLatin1String(DataFolder::journalsFolder));
}

void JournalProcessor::setupInThread()
{
    // Made here and not in the constructor because network managers and timers belong to the
    // thread that creates them and work through that thread's event loop.
    networkManager = new GuardedNetworkAccessManager;
    connect(networkManager, &QNetworkAccessManager::finished, this, &JournalProcessor::requestFinished);
    uploadTimer = new QTimer;
    uploadTimer->setSingleShot(true);
    connect(uploadTimer, &QTimer::timeout, this, &JournalProcessor::doUploadJournal);
    // Journals left by an earlier run go out as soon as a key is known.
    doUploadJournal();
}

void JournalProcessor::teardownInThread()
{
    // An upload in flight is abandoned; it goes again at the next start.
    networkManager->disconnect(this);
    uploads.clear();
    delete networkManager;
    networkManager = nullptr;
    delete uploadTimer;
    uploadTimer = nullptr;
}

void JournalProcessor::journalAction(QString raceUuid, QJsonObject data)
{
    // The text becomes part of a file name in journalPath and positionPath, so it is checked
    // before either is built.
    if (!JournalFormat::isRaceUuid(raceUuid)) {
        qCWarning(lcServer).noquote() << "Journal action dropped: race"
                                      << QStringLiteral("\"%1\"").arg(raceUuid) << "is not a race UUID";
        return;
    }
    const QString path = journalPath(raceUuid);
    // A line torn by a crash is closed first, so that this action starts a line of its own.
    const bool closeTornLine = endsInMidLine(path);
    QFile journal(path);
    if (journal.open(QIODevice::WriteOnly | QIODevice::Append)) {
        const QByteArray line =
            (closeTornLine ? QByteArray("\n") : QByteArray()) + JournalFormat::actionLine(data);
        // A short write or a failed flush leaves the position file as it was. If part of the line
        // did reach the file, endsInMidLine finds it at the next action and a newline closes it.
        if (journal.write(line) == line.size() && journal.flush()) {
            const qint64 size = journal.size();
            const QString position = positionPath(raceUuid);
            // The stored object is changed and not replaced, so that "logPos" survives the append
            // and confirmed lines are not sent again.
            QJsonObject object = readPosition(position).value_or(QJsonObject());
            object.insert(QStringLiteral("logSize"), size);
            writePosition(position, object);
        } else {
            qCWarning(lcServer).noquote()
                << "Journal action for race" << raceUuid << "not written:" << journal.errorString();
        }
        journal.close();
    } else {
        qCWarning(lcServer).noquote()
            << "Journal of race" << raceUuid << "cannot be opened:" << journal.errorString();
    }
    // While an upload is in flight its reply decides what follows, and the new line is picked up
    // by a later pass. Otherwise the pending retry is cancelled and the pass runs now, sparing the
    // action a wait of up to 3000 ms.
    if (!uploadInFlight) {
        uploadTimer->stop();
        doUploadJournal();
    }
}

void JournalProcessor::raceLoaded(QJsonObject race)
{
    // A race without a key sets an empty one, and uploadChunk then sends nothing until a later
    // race brings a key.
    apiKey = race.value(QLatin1String("apiKey")).toString();
}

void JournalProcessor::setServerAddress(QString address)
{
    serverAddress = address;
}

void JournalProcessor::doUploadJournal()
{
    const QDir folder(journalsPath());
    const QStringList positions = folder.entryList(
        {QLatin1Char('*') + QLatin1String(JournalFormat::positionSuffix)}, QDir::Files, QDir::Unsorted);
    for (const QString &name : positions)
        checkJournal(folder.filePath(name));
    // Nothing was sent, for example because there is no journal or no key, so the folder is looked
    // at again in 3000 ms. With an upload in flight, requestFinished takes over instead.
    if (!uploadInFlight)
        uploadTimer->start(UploadRetryMs);
}

void JournalProcessor::checkJournal(const QString &path)
{
    const QString raceUuid = QFileInfo(path).completeBaseName();
    if (!JournalFormat::isRaceUuid(raceUuid))
        return;
    // An unreadable position leaves both files in place, so the journal's lines are not lost with
    // it.
    std::optional<QJsonObject> position = readPosition(path);
    if (!position)
        return;
    // A crash between the append and the position's update leaves the size behind.
    const QFileInfo journal(journalPath(raceUuid));
    // With "logSize" 120 and a journal of 180 bytes, the size becomes 180. This must come before
    // the comparison below: with "logPos" also at 120, the 60 new bytes would otherwise be deleted
    // unsent.
    if (journal.exists() && journal.size() > offset(*position, "logSize")) {
        position->insert(QStringLiteral("logSize"), journal.size());
        writePosition(path, *position);
    }
    if (position->value(QLatin1String("logPos")) == position->value(QLatin1String("logSize"))) {
        QFile::remove(path);
        QFile::remove(journal.filePath());
        return;
    }
    uploadChunk(raceUuid, offset(*position, "logPos"));
}

void JournalProcessor::uploadChunk(const QString &raceUuid, qint64 logPos)
{
    if (apiKey.isEmpty())
        return;
    QFile journal(journalPath(raceUuid));
    if (!journal.open(QIODevice::ReadOnly | QIODevice::Text) || !journal.seek(logPos))
        return;
    QJsonArray logItems;
    // Lines that are no JSON objects use up the chunk's count as well and are passed over with it,
    // so a damaged line does not hold up the ones behind it.
    for (int i = 0; i < JournalFormat::chunkLines && !journal.atEnd(); ++i)
        JournalFormat::addLogItem(logItems, journal.readLine());
    // The end offset is where reading stopped, not the size of the file: ten lines of 50 bytes
    // read from offset 200 give 200 and 700.
    const Upload upload{raceUuid, logPos, journal.pos()};

    QNetworkRequest request(QUrl(serverAddress + QLatin1String(JournalFormat::uploadPath)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(HostRequest::contentType));
    request.setTransferTimeout(transferTimeoutMs);
    const QJsonObject body =
        JournalFormat::uploadRequest(raceUuid, upload.logPos, upload.logSize, logItems, apiKey, linkId);
    // The reply is the key under which requestFinished finds what was sent. The finished signal
    // arrives through the event loop, so the entry is there in time.
    uploads.insert(networkManager->post(request, FormBody::jsonParamBody(body)), upload);
    uploadInFlight = true;
}

void JournalProcessor::requestFinished(QNetworkReply *nr)
{
    // The reply is still in use by the signal that led here, and its body is read below, so its
    // deletion waits for the event loop.
    nr->deleteLater();
    const Upload upload = uploads.take(nr);
    uploadInFlight = false;
    if (nr->error() != QNetworkReply::NoError) {
        qCDebug(lcServer).noquote() << "Journal upload of race" << upload.raceUuid
                                    << "failed:" << nr->errorString();
        retryLater();
        return;
    }
    const JournalFormat::UploadReply reply = JournalFormat::parseUploadReply(nr->readAll());
    if (!reply.isObject) {
        qCDebug(lcServer).noquote() << "Journal upload of race" << upload.raceUuid
                                    << "answered with no JSON object";
        retryLater();
        return;
    }
    if (!reply.confirmation) {
        retryLater();
        return;
    }
    if (reply.confirmation->raceUuid != upload.raceUuid) {
        qCDebug(lcServer).noquote() << "Journal upload of race" << upload.raceUuid
                                    << "confirmed for another race; nothing kept";
        retryLater();
        return;
    }
    // The next chunk follows at once only when this one moved the position.
    if (storeConfirmedPosition(upload, reply.confirmation->newLogPos))
        doUploadJournal();
    else
        retryLater();
}

bool JournalProcessor::storeConfirmedPosition(const Upload &upload, qint64 newLogPos)
{
    const QString path = positionPath(upload.raceUuid);
    // A journal deleted meanwhile stays deleted.
    if (!QFileInfo::exists(path))
        return false;
    std::optional<QJsonObject> position = readPosition(path);
    if (!position)
        return false;
    const qint64 before = offset(*position, "logPos");
    const qint64 confirmed = JournalFormat::confirmedPosition(newLogPos, upload.logSize);
    position->insert(QStringLiteral("logPos"), confirmed);
    // False for a failed write as well as for an unmoved offset, which sends the caller to the
    // timer and not into an immediate loop. From 200, a confirmed 700 gives true and a confirmed
    // 200 gives false.
    return writePosition(path, *position) && confirmed > before;
}

void JournalProcessor::retryLater()
{
    uploadTimer->start(UploadRetryMs);
}
