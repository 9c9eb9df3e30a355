#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

// The keys the server accepts: RACECONTROL_API_KEYS (comma-separated) when set,
// else the SHA-256 digests under [access] "apiKeySha256" in DIR/racecontrol.ini.
// Only digests are held, so a key never sits in the file or in memory in clear.
class ApiKeys
{
public:
    static ApiKeys load(const QString &dataFolder);
    static QString settingsPath(const QString &dataFolder);

    // Adds the digest of `key` to the file; false with the reason when it cannot.
    static bool addKey(const QString &dataFolder, const QString &key, QString *error);

    bool isEmpty() const { return digests.isEmpty(); }
    bool accepts(const QString &key) const;
    // The digest by which frames of one key are told from another's.
    static QByteArray digest(const QString &key);

private:
    QSet<QByteArray> digests;
};
