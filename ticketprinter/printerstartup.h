#pragma once

#include <QLockFile>
#include <QString>
#include <QUrl>

#include <memory>

class ApiKeyStore;
class HostDataExchangerInterface;
class QQmlApplicationEngine;
class QQmlContext;
class TicketPrinterInterface;

// The ticket printing program's long-lived objects, created in start-up order
// and destroyed in the reverse order, the QML engine first. The program's main
// and the screens' tests create one.
class PrinterStartup
{
public:
    enum class LockResult { Taken, OtherInstance, Failed };

    // Makes the data folder and takes its "lock.proc"; on failure `error` says why.
    static LockResult takeLock(QLockFile **lock, QString *error);

    // The style singleton, the meta-types and the CA certificates: once per
    // process, before the application object.
    static void prepareProcess();

    struct Options
    {
        // An empty URL loads no window (the screens' tests load their own).
        QUrl mainUrl{QStringLiteral("qrc:/main.qml")};
    };

    explicit PrinterStartup(const Options &options);
    ~PrinterStartup();
    PrinterStartup(const PrinterStartup &) = delete;
    PrinterStartup &operator=(const PrinterStartup &) = delete;

    // Sets the screens' context properties on `context` (start-up does so on its own engine).
    void publish(QQmlContext *context) const;

    QQmlApplicationEngine &engine() const { return *m_engine; }
    HostDataExchangerInterface &hostLink() const { return *m_hostLink; }
    TicketPrinterInterface &ticketPrinter() const { return *m_ticketPrinter; }
    ApiKeyStore &apiKeyStore() const { return *m_apiKeyStore; }

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<HostDataExchangerInterface> m_hostLink;
    std::unique_ptr<TicketPrinterInterface> m_ticketPrinter;
    std::unique_ptr<ApiKeyStore> m_apiKeyStore;
};
