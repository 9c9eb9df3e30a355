/*
 * Reads the link's two values from an ini file and makes sure a session id is stored there, so
 * that later starts find the same one.
 */
#include "hostexchangersettings.h"

#include <QSettings>

namespace {

const QString exchangerGroup = QStringLiteral("hostExchanger");
const QString sessionIdKey = QStringLiteral("sessionId");
const QString processingGroup = QStringLiteral("ProcessingSettings");
const QString serverAddressKey = QStringLiteral("processingServerAddress");

} // namespace

HostExchangerSettings HostExchangerSettings::load(const QString &iniPath, const QString &newSessionId)
{
    HostExchangerSettings settings;
    QSettings file(iniPath, QSettings::IniFormat);
    file.beginGroup(exchangerGroup);
    // Presence decides, not content: a key stored with an empty value counts as found and is
    // returned as it is.
    if (file.contains(sessionIdKey)) {
        settings.sessionId = file.value(sessionIdKey).toString();
    } else {
        settings.sessionId = newSessionId;
        file.setValue(sessionIdKey, newSessionId);
    }
    // Groups nest, so without this the address would be looked up inside the first group.
    file.endGroup();
    file.beginGroup(processingGroup);
    if (file.contains(serverAddressKey))
        settings.serverAddress = file.value(serverAddressKey).toString();
    file.endGroup();
    return settings;
}
