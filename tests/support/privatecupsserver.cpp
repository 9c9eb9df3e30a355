/*
 * Runs a CUPS scheduler of the test's own, with its configuration, socket, spool and logs in one
 * temporary folder. start() checks the needed programs, writes the configuration, launches cupsd
 * and polls until it answers; queue and job calls need that to have succeeded. They go through
 * runClient(), which points the CUPS command line tools at the private socket. jobs() also works
 * out where each job's document is spooled, so that a test can examine it, for instance with
 * documentImageSize(). When start() or a client call fails, the reason is left in `m_error`.
 */
#include "privatecupsserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>
#include <sys/prctl.h>

namespace {

// Handed to findExecutable() as the folders to search instead of PATH, because an ordinary user's
// PATH often lacks the sbin folders.
const QStringList systemBinFolders = {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                      QStringLiteral("/sbin"), QStringLiteral("/bin")};

// The scheduler dies with the test process, even when the test crashes or is killed.
class SchedulerProcess : public QProcess
{
protected:
    // Runs in the child between fork and exec, and the setting survives the exec. Linux ties the
    // signal to the thread that started the child, so start() belongs on a thread that lives as
    // long as the scheduler is needed.
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = text.toUtf8();
    // Compares encoded bytes, not characters: "é" is one character but two bytes in UTF-8. A short
    // write counts as failure.
    return file.write(bytes) == bytes.size();
}

// Gives at most the last 2000 bytes, and an empty string when the file cannot be opened, so error
// messages can use it before a log exists.
QString tail(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll().right(2000));
}

} // namespace

// The X's are replaced to make the folder name unique. The folder is created here, but a failure
// is reported only by start().
PrivateCupsServer::PrivateCupsServer() : m_root(QDir::tempPath() + QStringLiteral("/mivaro-cups-XXXXXX")) {}

PrivateCupsServer::~PrivateCupsServer()
{
    // Done in the body because the members, and with them the temporary folder, go afterwards; the
    // scheduler must have ended before its files are removed.
    stop();
}

QString PrivateCupsServer::path(const QString &relativePath) const
{
    return m_root.path() + QLatin1Char('/') + relativePath;
}

QString PrivateCupsServer::socketPath() const
{
    return path(QStringLiteral("cups.sock"));
}

// Preserved job files and history, with no limit on jobs, let jobs() list finished jobs and tests
// read their documents afterwards.
bool PrivateCupsServer::writeConfiguration()
{
    // mkpath() also succeeds for a folder that already exists, so a second start() can pass here.
    for (const char *folder : {"spool", "spool/tmp", "cache", "state", "log", "ppd"}) {
        if (!QDir().mkpath(path(QLatin1String(folder)))) {
            m_error = QStringLiteral("cannot create %1").arg(path(QLatin1String(folder)));
            return false;
        }
    }
    // Only the socket file: no TCP port, no browsing, no web pages; anyone may do anything.
    const QString cupsd = QStringLiteral("Listen %1\n"
                                         "Browsing No\n"
                                         "BrowseLocalProtocols none\n"
                                         "WebInterface No\n"
                                         "DefaultAuthType None\n"
                                         "LogLevel warn\n"
                                         "PreserveJobFiles Yes\n"
                                         "PreserveJobHistory Yes\n"
                                         "MaxJobs 0\n"
                                         "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                         "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                                         "    Allow all\n  </Limit>\n</Policy>\n")
                              .arg(socketPath());
    // The one argument fills each %1. `FileDevice Yes` is needed by addQueue(), whose queues print
    // to a file: address.
    const QString files = QStringLiteral("ServerRoot %1\n"
                                         "RequestRoot %1/spool\n"
                                         "TempDir %1/spool/tmp\n"
                                         "CacheDir %1/cache\n"
                                         "StateDir %1/state\n"
                                         "ErrorLog %1/log/error_log\n"
                                         "AccessLog %1/log/access_log\n"
                                         "PageLog %1/log/page_log\n"
                                         "Printcap %1/printcap\n"
                                         "FileDevice Yes\n")
                              .arg(m_root.path());
    if (!writeText(path(QStringLiteral("cupsd.conf")), cupsd) ||
        !writeText(path(QStringLiteral("cups-files.conf")), files)) {
        m_error = QStringLiteral("cannot write the scheduler configuration under %1").arg(m_root.path());
        return false;
    }
    return true;
}

bool PrivateCupsServer::start()
{
    if (!m_root.isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder: %1").arg(m_root.errorString());
        return false;
    }
    const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), systemBinFolders);
    if (cupsd.isEmpty()) {
        m_error = QStringLiteral("cupsd not found (Debian package cups-daemon)");
        return false;
    }
    // Looked for in advance, so that a missing tool is reported with its package and not as a
    // scheduler that fails to answer.
    for (const char *tool : {"lpadmin", "lpstat"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool), systemBinFolders).isEmpty()) {
            m_error = QStringLiteral("%1 not found (Debian package cups-client)").arg(QLatin1String(tool));
            return false;
        }
    }
    if (!writeConfiguration())
        return false;

    m_scheduler = std::make_unique<SchedulerProcess>();
    // Brings the error output into readAll(), which the message for an early end uses.
    m_scheduler->setProcessChannelMode(QProcess::MergedChannels);
    // With -f cupsd stays in the foreground. Otherwise it would detach, and the process watched
    // here would end while the scheduler ran on.
    m_scheduler->start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), path(QStringLiteral("cupsd.conf")),
                               QStringLiteral("-s"), path(QStringLiteral("cups-files.conf"))});
    if (!m_scheduler->waitForStarted(10000)) {
        m_error = QStringLiteral("cannot start cupsd: %1").arg(m_scheduler->errorString());
        m_scheduler.reset();
        return false;
    }
    // Ready once it answers on its socket.
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        // Tested on each round, so a rejected configuration is reported at once with exit code and
        // log, not after the full 15 seconds.
        if (m_scheduler->state() != QProcess::Running) {
            m_error = QStringLiteral("cupsd ended at start (exit code %1): %2 %3")
                          .arg(m_scheduler->exitCode())
                          .arg(QString::fromLocal8Bit(m_scheduler->readAll()),
                               tail(path(QStringLiteral("log/error_log"))));
            m_scheduler.reset();
            return false;
        }
        QByteArray answer;
        // The cheap file test comes first and spares starting lpstat too early. The socket file
        // alone proves nothing, so lpstat must also succeed and say that the scheduler runs.
        if (QFile::exists(socketPath()) &&
            runClient(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &answer) &&
            answer.contains("is running"))
            return true;
        // Processes events while waiting, which is how QProcess notices that the scheduler ended;
        // a plain sleep would leave state() unchanged.
        QTest::qWait(50);
    }
    // Composed before stop(), which leaves `m_error` as it is.
    m_error = QStringLiteral("cupsd does not answer on %1: %2")
                  .arg(socketPath(), tail(path(QStringLiteral("log/error_log"))));
    stop();
    return false;
}

void PrivateCupsServer::stop()
{
    // Makes stop() harmless before start(), after a failed start and when called twice.
    if (!m_scheduler)
        return;
    if (m_scheduler->state() != QProcess::NotRunning) {
        // Asks cupsd to shut down by itself first and kills it only after 10 seconds; with the
        // wait after the kill, this can block for about 15 seconds.
        m_scheduler->terminate();
        if (!m_scheduler->waitForFinished(10000)) {
            m_scheduler->kill();
            m_scheduler->waitForFinished(5000);
        }
    }
    m_scheduler.reset();
}

// `output` may be null and is written only on success. Success does not clear `m_error`, so the
// return value alone tells how the call went.
bool PrivateCupsServer::runClient(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // CUPS clients take a value that begins with a slash as a socket file, so the tools reach this
    // scheduler and not the machine's own.
    environment.insert(QStringLiteral("CUPS_SERVER"), socketPath());
    client.setProcessEnvironment(environment);
    client.start(QStandardPaths::findExecutable(program, systemBinFolders), arguments);
    // waitForFinished() also covers the start: it returns false when the program could not be
    // started as well as after 30 seconds.
    if (!client.waitForFinished(30000) || client.exitStatus() != QProcess::NormalExit ||
        client.exitCode() != 0) {
        m_error = QStringLiteral("%1 %2 failed: %3 %4")
                      .arg(program, arguments.join(QLatin1Char(' ')), client.errorString(),
                           QString::fromLocal8Bit(client.readAllStandardError()));
        return false;
    }
    if (output)
        *output = client.readAllStandardOutput();
    return true;
}

bool PrivateCupsServer::addQueue(const QString &name, const QString &ppdPath)
{
    // The order matters: after -p, -E enables the queue and lets it accept jobs, while before it
    // the same option asks for encryption. Printed data is discarded in /dev/null, so tests look
    // at the spooled document instead.
    QStringList arguments = {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                             QStringLiteral("file:///dev/null")};
    // Without a PPD the queue is raw, and jobs pass through unfiltered.
    if (ppdPath.isEmpty())
        arguments << QStringLiteral("-m") << QStringLiteral("raw");
    else
        arguments << QStringLiteral("-P") << ppdPath;
    return runClient(QStringLiteral("lpadmin"), arguments);
}

bool PrivateCupsServer::removeQueue(const QString &name)
{
    return runClient(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name});
}

// An empty list can also mean that lpstat failed. `-W all` includes completed jobs, which a fast
// queue may have finished before the test asks.
QList<PrivateCupsServer::Job> PrivateCupsServer::jobs()
{
    QList<Job> found;
    QByteArray listing;
    if (!runClient(QStringLiteral("lpstat"),
                   {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o")}, &listing))
        return found;
    // "QUEUE-ID  user  size  date"; a queue name may itself hold dashes.
    static const QRegularExpression line(QStringLiteral("^(\\S+)-(\\d+)\\s"));
    for (const QByteArray &text : listing.split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromLocal8Bit(text));
        // Skips, among others, the empty piece after the last newline.
        if (!match.hasMatch())
            continue;
        Job job;
        // The first group is greedy and takes everything up to the last dash before the number:
        // "front-desk-12 " gives queue "front-desk" and id 12.
        job.queue = match.captured(1);
        job.id = match.captured(2).toInt();
        // CUPS names spooled documents by job id, padded to five digits, and document number: job
        // 12 gives spool/d00012-001. Only the first document of a job is covered.
        job.documentPath = path(QStringLiteral("spool/d%1-001").arg(job.id, 5, 10, QLatin1Char('0')));
        found.append(job);
    }
    // jobsAfter() relies on this order to find the highest id at the end.
    std::sort(found.begin(), found.end(), [](const Job &a, const Job &b) { return a.id < b.id; });
    return found;
}

QString PrivateCupsServer::ticketPpd(int printableWidthPoints, int height, int marginPoints)
{
    // The width given is the printable part, the height is the whole page. With 204 points
    // printable and margins of 6, the page is 216 wide.
    const int width = printableWidthPoints + 2 * marginPoints;
    const QString size = QStringLiteral("%1 %2").arg(width).arg(height);
    // Left, bottom, right and top edge, measured from the lower left corner: a page of 216 by 400
    // with margins of 6 gives "6 6 210 394".
    const QString area =
        QStringLiteral("%1 %1 %2 %3").arg(marginPoints).arg(width - marginPoints).arg(height - marginPoints);
    // The printer takes the PDF as it is ("-"), so no filter is needed.
    return QStringLiteral("*PPD-Adobe: \"4.3\"\n"
                          "*FormatVersion: \"4.3\"\n"
                          "*FileVersion: \"1.0\"\n"
                          "*LanguageVersion: English\n"
                          "*LanguageEncoding: ISOLatin1\n"
                          "*PCFileName: \"TICKET.PPD\"\n"
                          "*Manufacturer: \"Test\"\n"
                          "*Product: \"(Ticket)\"\n"
                          "*ModelName: \"Ticket printer\"\n"
                          "*ShortNickName: \"Ticket printer\"\n"
                          "*NickName: \"Ticket printer\"\n"
                          "*PSVersion: \"(3010.000) 0\"\n"
                          "*LanguageLevel: \"3\"\n"
                          "*ColorDevice: False\n"
                          "*DefaultColorSpace: Gray\n"
                          "*FileSystem: False\n"
                          "*Throughput: \"1\"\n"
                          "*LandscapeOrientation: Plus90\n"
                          "*TTRasterizer: Type42\n"
                          "*cupsFilter: \"application/pdf 0 -\"\n"
                          "*OpenUI *PageSize/Media Size: PickOne\n"
                          "*OrderDependency: 10 AnySetup *PageSize\n"
                          "*DefaultPageSize: Ticket\n"
                          "*PageSize Ticket/Ticket: \"<</PageSize[%1]/ImagingBBox null>>setpagedevice\"\n"
                          "*CloseUI: *PageSize\n"
                          "*OpenUI *PageRegion: PickOne\n"
                          "*OrderDependency: 10 AnySetup *PageRegion\n"
                          "*DefaultPageRegion: Ticket\n"
                          "*PageRegion Ticket/Ticket: \"<</PageSize[%1]/ImagingBBox null>>setpagedevice\"\n"
                          "*CloseUI: *PageRegion\n"
                          "*DefaultImageableArea: Ticket\n"
                          "*ImageableArea Ticket/Ticket: \"%2\"\n"
                          "*DefaultPaperDimension: Ticket\n"
                          "*PaperDimension Ticket/Ticket: \"%1\"\n")
        .arg(size, area);
}

QList<PrivateCupsServer::Job> PrivateCupsServer::jobsAfter(const QList<Job> &before)
{
    // `before` must be sorted as jobs() returns it. If it ends with id 7 and the scheduler now
    // lists 6 to 9, the result is 8 and 9; an empty `before` lets all jobs through.
    const int lastId = before.isEmpty() ? 0 : before.last().id;
    QList<Job> arrived;
    for (const Job &job : jobs()) {
        if (job.id > lastId)
            arrived.append(job);
    }
    return arrived;
}

QSize PrivateCupsServer::documentImageSize(const QString &documentPath)
{
    QProcess list;
    // Found through PATH, unlike the CUPS tools, and needs no running scheduler.
    list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), documentPath});
    if (!list.waitForFinished(30000))
        return {};
    // Two header lines, then one line per image: page num type width height ...
    const QStringList lines = QString::fromLatin1(list.readAllStandardOutput()).split(QLatin1Char('\n'));
    // Looks at the first image only. simplified() collapses the column padding, so "1 0 image 576
    // 800 gray" yields 576 by 800. With no image, value(2) is an empty string with a single field,
    // and the size returned is invalid.
    const QStringList fields = lines.value(2).simplified().split(QLatin1Char(' '));
    return fields.size() > 4 ? QSize(fields.at(3).toInt(), fields.at(4).toInt()) : QSize();
}
