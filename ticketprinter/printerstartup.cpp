/*
 * Brings the ticket printing program up and down around its QML engine. The lock and the
 * process-wide registrations are static steps that need no instance; the constructor then sets the
 * application's identity and fonts, creates the engine and the objects behind the screens,
 * publishes them and loads the window last. The QML context gets raw pointers, while this class
 * keeps the ownership, which is why the destructor fixes the order of release.
 */
#include "printerstartup.h"

#include "apikeystore.h"
#include "cacertificates.h"
#include "datafolder.h"
#include "hostdataexchangerinterface.h"
#include "printerlog.h"
#include "ticketprinter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHostAddress>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>

namespace {

const QString program = QLatin1String(DataFolder::ticketPrinterProgram);

} // namespace

// On Taken the caller owns the lock object and must keep it alive, since deleting a QLockFile
// releases the lock. `*lock` is written on Taken and `*error` on Failed; OtherInstance leaves both
// untouched.
PrinterStartup::LockResult PrinterStartup::takeLock(QLockFile **lock, QString *error)
{
    const QString folder = DataFolder::path(program);
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot make the data folder %1").arg(folder);
        return LockResult::Failed;
    }
    auto *file = new QLockFile(DataFolder::filePath(QLatin1String(DataFolder::lockFile), program));
    // A timeout of 0 makes a second instance return at once instead of waiting for the first to
    // end.
    if (file->tryLock(0)) {
        *lock = file;
        return LockResult::Taken;
    }
    // Read before the delete, because the reason lives in the lock object.
    const QLockFile::LockError reason = file->error();
    delete file;
    // Only a lock held by a live process means another instance; anything else is a fault.
    if (reason == QLockFile::LockFailedError)
        return LockResult::OtherInstance;
    *error = QStringLiteral("cannot take the lock file in %1 (error %2)").arg(folder).arg(int(reason));
    return LockResult::Failed;
}

void PrinterStartup::prepareProcess()
{
    // Static library resources: the fonts and certificate, and the compiled QML units.
    Q_INIT_RESOURCE(ticketprinterresources);
    // A linker may drop the resource initialisers of a static library, so each is named here;
    // without them the qrc:/ and :/ paths would find nothing.
    Q_INIT_RESOURCE(ticketprinter);
    Q_INIT_RESOURCE(ticketprinter_qmlcache);
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/Style.qml")), "AppStyle", 1, 0, "AppStyle");
    // Lets the type travel by name through queued signals between threads.
    qRegisterMetaType<QHostAddress>("QHostAddress");
    // The system's roots and ISRG Root X1; the expired intermediate of old builds is not shipped.
    installCaCertificates(CaCertificates::readPem({QStringLiteral(":/isrgrootx1")}));
}

PrinterStartup::PrinterStartup(const Options &options)
{
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/appIcon")));
    QCoreApplication::setOrganizationName(QStringLiteral("Belvane"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("mivaro.invalid"));
    QCoreApplication::setApplicationName(QStringLiteral("Mivaro"));
    const int appFont = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/appFont"));
    // A font that fails to load has no families, so value(0) gives an empty string and the default
    // font stays.
    const QString family = QFontDatabase::applicationFontFamilies(appFont).value(0);
    if (!family.isEmpty())
        QGuiApplication::setFont(QFont(family));
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MivaroIcons"));

    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_hostLink = std::make_unique<HostDataExchangerInterface>();
    m_ticketPrinter = std::make_unique<TicketPrinterInterface>();
    m_apiKeyStore = std::make_unique<ApiKeyStore>(
        program, DataFolder::filePath(QLatin1String(DataFolder::settingsFile), program));

    // The context properties must be set before the load, as the bindings in the main file look
    // them up while it is created.
    publish(m_engine->rootContext());
    if (!options.mainUrl.isEmpty())
        m_engine->load(options.mainUrl);
}

void PrinterStartup::publish(QQmlContext *context) const
{
    context->setContextProperty(QStringLiteral("dataLocation"), DataFolder::path(program));
    context->setContextProperty(QStringLiteral("hostDataExchanger"), m_hostLink.get());
    context->setContextProperty(QStringLiteral("ticketPrinter"), m_ticketPrinter.get());
    context->setContextProperty(QStringLiteral("apiKeyStore"), m_apiKeyStore.get());
}

PrinterStartup::~PrinterStartup()
{
    // The screens' bindings hold the others: the engine goes first.
    m_engine.reset();
    m_apiKeyStore.reset();
    m_ticketPrinter.reset();
    m_hostLink.reset();
}
