#pragma once

#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A CUPS scheduler of the test's own: its own configuration, spool, state and log
// under a temporary folder, listening only on a socket file there, with no
// browsing and every job's document kept in the spool. It never touches the
// machine's own scheduler; it stops with this object (or with the test process).
class PrivateCupsServer
{
public:
    PrivateCupsServer();
    ~PrivateCupsServer();

    // Starts the scheduler and waits until it answers; on failure errorString() says why.
    bool start();
    void stop();
    QString errorString() const { return m_error; }

    // The value for CUPS_SERVER.
    QString socketPath() const;

    // A queue that sends its jobs nowhere and keeps their documents; with a PPD file
    // the queue takes its paper from it, otherwise it is a raw queue.
    bool addQueue(const QString &name, const QString &ppdPath = QString());
    bool removeQueue(const QString &name);

    struct Job
    {
        QString queue;
        int id = 0;
        QString documentPath; // the spooled document (the PDF as the printer got it)
    };
    // A PPD of a ticket printer that takes the PDF as it is: one paper size of
    // `printableWidthPoints` + 2 margins by `height` points, printable inside the margins.
    static QString ticketPpd(int printableWidthPoints, int height, int marginPoints);

    // Every job the scheduler knows, finished or not, in order of job id.
    QList<Job> jobs();
    // The jobs that arrived after those of `before` (an earlier jobs() list).
    QList<Job> jobsAfter(const QList<Job> &before);
    // The pixel size of the first image in a spooled PDF (pdfimages -list); empty when
    // it cannot be read.
    static QSize documentImageSize(const QString &documentPath);

private:
    // Runs a CUPS client tool against this scheduler; false (and errorString) when it fails.
    bool runClient(const QString &program, const QStringList &arguments, QByteArray *output = nullptr);
    bool writeConfiguration();
    QString path(const QString &relativePath) const;

    QTemporaryDir m_root;
    std::unique_ptr<QProcess> m_scheduler;
    QString m_error;
};
