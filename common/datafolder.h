#pragma once

#include <QString>

// The program's data folder and the names of the files kept in it. The timing
// program keeps its files under the documents folder + "/Mivaro", the ticket
// printing program under the documents folder + "/MivaroTicketPrinter".
namespace DataFolder {

inline constexpr const char *timingProgram = "Mivaro";
inline constexpr const char *ticketPrinterProgram = "MivaroTicketPrinter";

inline constexpr const char *settingsFile = "settings.ini";
inline constexpr const char *lockFile = "lock.proc";
inline constexpr const char *lastRunFile = "lastrun.json";
inline constexpr const char *lastRaceFile = "lastrace.json";
inline constexpr const char *cookiesFile = "cookies.bin";
inline constexpr const char *databaseFile = "tarseldatabase.sqlite";
inline constexpr const char *logsFolder = "logs";
inline constexpr const char *journalsFolder = "Journals";

// The user's documents folder + "/" + program (not created here).
QString path(const QString &program = QLatin1String(timingProgram));

// A file or folder of that data folder: path(program) + "/" + name.
QString filePath(const QString &name, const QString &program = QLatin1String(timingProgram));

} // namespace DataFolder
