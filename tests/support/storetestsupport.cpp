/*
 * Drives the store from a test and collects what it answers. The request functions call its slots
 * by name, and StoreReplies records the resulting signals in lists that its wait functions poll
 * while events run. UnwritableFile and LockHolder create the failure conditions, a file that
 * refuses writes and a lock held by a helper process, and both undo them when destroyed.
 */
#include "storetestsupport.h"

#include "databaseprovider.h"
#include "firstline.h"
#include "testharness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace StoreTest {

QJsonObject readFixture(const QString &name)
{
    QFile file(MivaroTest::testDataPath(QStringLiteral("store/") + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read fixture %s", qPrintable(file.fileName()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("fixture %s: %s", qPrintable(name), qPrintable(error.errorString()));
    return document.object();
}

// The old mode is read in the initializer list, before the body changes it, so the destructor can
// put it back.
UnwritableFile::UnwritableFile(const QString &path) : m_path(path), m_permissions(QFile::permissions(path))
{
    if (::geteuid() != 0) {
        if (!QFile::setPermissions(path,
                                   QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther))
            m_problem = QStringLiteral("cannot make %1 read-only").arg(path);
        return;
    }
    // setImmutable() leaves the errno of its failing call in place, and the message below reads
    // it.
    m_immutable = setImmutable(true);
    if (!m_immutable)
        m_problem =
            QStringLiteral("cannot set the immutable flag of %1: %2").arg(path, qt_error_string(errno));
}

UnwritableFile::~UnwritableFile()
{
    if (m_immutable)
        setImmutable(false);
    else
        QFile::setPermissions(m_path, m_permissions);
}

// Reads the inode flags, changes the immutable bit alone and writes them back, so the file's other
// attributes survive. A read-only descriptor is enough for this, and it still opens once the flag
// is set.
bool UnwritableFile::setImmutable(bool on)
{
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // close() may overwrite errno, which the constructor still needs for its message.
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    return done;
}

QString newTransactionId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The slot is found by name at run time, so the name and the argument types must match its
// declaration. A mismatch compiles and shows up only as a warning and a request that never runs.
void requestSave(DatabaseProvider *store, const QString &transactionId, const QJsonObject &run, bool doUpdate)
{
    QMetaObject::invokeMethod(store, "saveRun", Q_ARG(QString, transactionId), Q_ARG(QJsonObject, run),
                              Q_ARG(bool, doUpdate));
}

void requestLoadRun(DatabaseProvider *store, const QString &transactionId, const QString &runUuid)
{
    QMetaObject::invokeMethod(store, "loadRunFromDb", Q_ARG(QString, transactionId), Q_ARG(QString, runUuid));
}

void requestLoadRace(DatabaseProvider *store, const QJsonArray &raceUuidList)
{
    QMetaObject::invokeMethod(store, "loadRaceFromDb", Q_ARG(QJsonArray, raceUuidList));
}

void requestMarkDeleted(DatabaseProvider *store, const QString &transactionId, const QJsonObject &runItem,
                        bool doRecover)
{
    QMetaObject::invokeMethod(store, "markRunDeleted", Q_ARG(QString, transactionId),
                              Q_ARG(QJsonObject, runItem), Q_ARG(bool, doRecover));
}

// With this as context object, the lambdas run in the thread of StoreReplies, so the lists need no
// lock. answerOrder mixes transaction ids with the fixed words for run log answers, which shows
// how the two kinds interleave; runSaved leaves no entry there.
StoreReplies::StoreReplies(DatabaseProvider *store)
{
    connect(store, &DatabaseProvider::transactionComplete, this, [this](QString id, QJsonObject data) {
        answerOrder << id;
        transactions << qMakePair(id, data);
    });
    connect(store, &DatabaseProvider::runSaved, this, [this](QJsonObject data) { savedRuns << data; });
    connect(store, &DatabaseProvider::runLogLoaded, this, [this](QJsonArray data, QString error) {
        answerOrder << QStringLiteral("runLogLoaded");
        runLogs << data;
        runLogReplyErrors << error;
    });
    // A failed load adds nothing to runLogs, so waitForRunLogs() does not count it.
    connect(store, &DatabaseProvider::runLogLoadFailed, this, [this](QJsonArray, QString error) {
        answerOrder << QStringLiteral("runLogLoadFailed");
        runLogErrors << error;
    });
}

// Returns at once when the answer is already in the list, so each request needs an id of its own.
bool StoreReplies::waitFor(const QString &transactionId, int timeoutMs)
{
    return QTest::qWaitFor([&] { return answerOrder.contains(transactionId); }, timeoutMs);
}

// count is the total since construction: after one load has arrived, wait for 2 to see the next.
bool StoreReplies::waitForRunLogs(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return runLogs.size() >= count; }, timeoutMs);
}

// The first answer with this id wins; an unanswered id gives an empty object.
QJsonObject StoreReplies::reply(const QString &transactionId) const
{
    for (const auto &answer : transactions) {
        if (answer.first == transactionId)
            return answer.second;
    }
    return {};
}

QString helperPath()
{
    return QStringLiteral(STORE_HELPER_PATH);
}

// The helper prints "locked" after its BEGIN has succeeded, so true means that the lock is held.
bool LockHolder::start(const QString &mode)
{
    m_process.start(helperPath(), {QStringLiteral("lock"), databasePath(), mode});
    return MivaroTest::startedAndSaid(m_process, "locked", 10000, 10000);
}

// End of input makes the helper commit and exit. Its exit code is 0 only if the COMMIT worked.
bool LockHolder::release()
{
    m_process.closeWriteChannel();
    return m_process.waitForFinished(10000) && m_process.exitCode() == 0;
}

LockHolder::~LockHolder()
{
    // A helper still running is killed, which frees its file locks; the wait ends the process
    // before QProcess is destroyed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

} // namespace StoreTest
