#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class QFile;

// The program's daily log: one GBK line per entry in "config/yyyy-MM-dd_log.txt" beside the
// executable, each entry also echoed on standard error as "<message> <extra>".
//
// level follows Qt's message types: 0 debug, 1 warning, 2 critical, 3 fatal, 4 information.
// extra is 8-bit text taken as UTF-8 for the line and echoed unchanged; nullptr counts as "".
//
// Returns true only when the whole line reached the file and was synced to disk, together with
// the names of the file and its folder. On false, *error (when given) holds a Chinese text for a
// user tip naming the path and the system's reason; the same text goes to standard error. A level
// outside 0-4 is not an entry: nothing is created, echoed or written, the result is false and
// *error is cleared. Level 3 echoes and then aborts the process without writing the line.
//
// Each line is one write under an exclusive lock on the day's file. A write that fails part way
// is cut back off the file; a fragment that an earlier writer left without its line end (killed,
// or its cut failed) is ended before the new line, so every new line is whole on a line of its own.
//
// Safe to call from any thread; calls from several processes on the same day's file never mix
// within a line.
bool writeLog(const QString &message, const char *extra, int level, QString *error = nullptr);

// Replaces the clock that stamps entries and picks the day's file; nullptr restores local time.
void setLogClockForTesting(std::function<QDateTime()> clock);

// The system calls of an entry that a test can make fail.
enum class LogStep {
    Write, // the one write of the line into the day's file
    SyncFile, // the file's data onto the disk
    SyncDirectory, // a folder's entries onto the disk, after a name was made in it
};

// Called before each step with the path it works on; returns the errno value the step fails with,
// or 0 to let it run. For a write, bytes holds the count about to be written: lowering it writes
// that many for real before the failure, as a disk that fills up part way does. nullptr removes it.
void setLogFaultsForTesting(std::function<int(LogStep step, const QString &path, qint64 &bytes)> hook);

// The log's clock, for records that are written beside a log entry and must carry the same time.
QDateTime logClockNow();

// The folder "config" beside the executable, fixed at the first call. Everything the program keeps
// on disk lives in it, and whatever writes there makes what it writes durable with the helpers
// below, so that "saved" means the same for every file. Each returns an empty text on success,
// otherwise the system's reason; the fault hook above reaches them too.

QString configFolderPath();
// Creates folder and its missing parents when it does not exist; syncs the parent that gained it.
QString makeDurableFolder(const QString &folder);
// Pushes an open file's data (path names it for the fault hook) from the kernel onto the disk.
QString syncFileData(int fd, const QString &path);
// Makes a name just created inside the directory survive a power cut.
QString syncDirectory(const QString &directory);
// Waits for the exclusive lock on the whole of an open file, which every writer of the program's
// files takes around its append (the advisory lock of flock, LockFileEx on Windows); empty on
// success, otherwise the system's reason.
QString lockWholeFile(QFile &file);
void unlockWholeFile(QFile &file);

// The system's reason for an errno value in Chinese, for the texts the user reads; an error without
// a Chinese text of its own gives the system's English one with its number.
QString systemReasonText(int errnoValue);
// Writes all of bytes to the open file, in as many writes as it takes (the fault hook's Write step
// reaches it); empty on success, otherwise the system's reason.
QString writeWholeFile(int fd, const QByteArray &bytes, const QString &path);
// Gives the file written under temporary (in the same folder) the name target, never replacing a
// file that has that name: *taken tells when the name was in use, and temporary stays then. On
// success temporary is gone. Empty on success, otherwise the system's reason.
QString moveIntoPlace(const QString &temporary, const QString &target, bool *taken);
