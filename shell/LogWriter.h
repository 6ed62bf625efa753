#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// The program's daily log: one GBK line per entry in "config/yyyy-MM-dd_log.txt" beside the
// executable, each entry also echoed on standard error as "<message> <extra>".
//
// level follows Qt's message types: 0 debug, 1 warning, 2 critical, 3 fatal, 4 information.
// extra is 8-bit text taken as UTF-8 for the line and echoed unchanged; nullptr counts as "".
//
// Returns true only when the whole line reached the file and was synced to disk. On false, *error
// (when given) holds a Chinese text for a user tip naming the path and the system's reason; the
// same text goes to standard error. A level outside 0-4 is not an entry: nothing is created,
// echoed or written, the result is false and *error is cleared. Level 3 echoes and then aborts
// the process without writing the line.
//
// Safe to call from any thread; calls from several processes on the same day's file never mix
// within a line.
bool writeLog(const QString &message, const char *extra, int level, QString *error = nullptr);

// Replaces the clock that stamps entries and picks the day's file; nullptr restores local time.
void setLogClockForTesting(std::function<QDateTime()> clock);

// The log's clock, for records that are written beside a log entry and must carry the same time.
QDateTime logClockNow();

// The folder "config" beside the executable, fixed at the first call. Everything the program keeps
// on disk lives in it, and whatever writes there makes what it writes durable with the helpers
// below, so that "saved" means the same for every file. Each returns an empty text on success,
// otherwise the system's reason.

QString configFolderPath();
// Creates folder and its missing parents when it does not exist; syncs the parent that gained it.
QString makeDurableFolder(const QString &folder);
// Pushes an open file's data from the kernel onto the disk.
QString syncFileData(int fd);
// Makes a name just created inside the directory survive a power cut.
QString syncDirectory(const QString &directory);
