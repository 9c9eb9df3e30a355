/*
 * Loads, extends and asks the set of accepted key digests. load() fills the set from the
 * environment or else from the ini file, addKey() changes the file alone, and accepts() hashes
 * what it is given and looks it up. An ApiKeys already loaded therefore does not see an added key
 * until load() runs again.
 */
#include "apikeys.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QStringList>

namespace {

const char *const accessGroup = "access";
const char *const digestKey = "apiKeySha256";

QStringList storedDigests(QSettings &settings)
{
    settings.beginGroup(QLatin1String(accessGroup));
    // toStringList() also turns a single stored value into a list of one.
    const QStringList digests = settings.value(QLatin1String(digestKey)).toStringList();
    settings.endGroup();
    return digests;
}

} // namespace

QString ApiKeys::settingsPath(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("/racecontrol.ini");
}

QByteArray ApiKeys::digest(const QString &key)
{
    return QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
}

ApiKeys ApiKeys::load(const QString &dataFolder)
{
    ApiKeys keys;
    const QByteArray fromEnvironment = qgetenv("RACECONTROL_API_KEYS");
    // A non-empty variable replaces the file even when it yields no key, as "," does.
    if (!fromEnvironment.isEmpty()) {
        for (const QString &key :
             QString::fromUtf8(fromEnvironment).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (!key.trimmed().isEmpty())
                keys.digests.insert(digest(key.trimmed()));
        }
        return keys;
    }
    QSettings settings(settingsPath(dataFolder), QSettings::IniFormat);
    for (const QString &stored : storedDigests(settings)) {
        // digest() gives lower-case hex, so stored text is brought to that form before it is
        // compared.
        const QByteArray hex = stored.trimmed().toLatin1().toLower();
        // SHA-256 is 32 bytes, 64 hex digits; an entry of another length is skipped.
        if (hex.size() == 64)
            keys.digests.insert(hex);
    }
    return keys;
}

bool ApiKeys::addKey(const QString &dataFolder, const QString &key, QString *error)
{
    if (key.trimmed().isEmpty()) {
        *error = QStringLiteral("the key is empty");
        return false;
    }
    QSettings settings(settingsPath(dataFolder), QSettings::IniFormat);
    QStringList digests = storedDigests(settings);
    const QString added = QString::fromLatin1(digest(key.trimmed()));
    // Adding a known key again leaves the list as it was and still succeeds.
    if (!digests.contains(added))
        digests << added;
    settings.beginGroup(QLatin1String(accessGroup));
    settings.setValue(QLatin1String(digestKey), digests);
    settings.endGroup();
    // QSettings writes lazily; without sync() the status below would not yet show a failed write.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        *error = QStringLiteral("cannot write %1").arg(settingsPath(dataFolder));
        return false;
    }
    return true;
}

bool ApiKeys::accepts(const QString &key) const
{
    return !key.isEmpty() && digests.contains(digest(key));
}
