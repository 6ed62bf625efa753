#pragma once

#include <QString>

#include <functional>

class QByteArray;
class QFile;

// What "saved" means for every file the program keeps: the folder "config" beside the executable,
// and the steps that make a name and its data survive a crash or a power cut there. The log writer
// and the measurement record both write through these, so a fault a test injects reaches them all.
// Each helper returns an empty text on success, otherwise the system's reason.

// The folder "config" beside the executable, fixed at the first call.
QString configFolderPath();

// Makes folder and its missing parents; *made tells whether this call made it (a folder that
// another thread or process made meanwhile counts as there).
QString createFolder(const QString &folder, bool *made);
// Creates folder and its missing parents when it does not exist; syncs the parent that gained it.
QString makeDurableFolder(const QString &folder);
// Pushes an open file's data (path names it for the fault hook) from the kernel onto the disk.
QString syncFileData(int fd, const QString &path);
// Makes a name just created inside the directory survive a power cut.
QString syncDirectory(const QString &directory);
// Waits for the exclusive lock on the whole of an open file, which every writer of the program's
// files takes around its append (the advisory lock of flock, LockFileEx on Windows).
QString lockWholeFile(QFile &file);
void unlockWholeFile(QFile &file);

// The system's text for errno value savedErrno (GetLastError() on Windows), never empty.
QString systemReason(int savedErrno);
// The system's reason for an errno value in Chinese, for the texts the user reads; an error without
// a Chinese text of its own gives the system's English one with its number.
QString systemReasonText(int errnoValue);

// Writes all of bytes to the open file, in as many writes as it takes (the fault hook's Write step
// reaches it).
QString writeWholeFile(int fd, const QByteArray &bytes, const QString &path);
// Gives the file written under temporary (in the same folder) the name target, never replacing a
// file that has that name: *taken tells when the name was in use, and temporary stays then. On
// success temporary is gone.
QString moveIntoPlace(const QString &temporary, const QString &target, bool *taken);

// The system calls of a durable write that a test can make fail.
enum class LogStep {
    Write, // a file's bytes: the log's line into the day's file, the annotated picture
    SyncFile, // the file's data onto the disk
    SyncDirectory, // a folder's entries onto the disk, after a name was made in it
};

// Called before each step with the path it works on; returns the errno value the step fails with,
// or 0 to let it run. For a write, bytes holds the count about to be written: lowering it writes
// that many for real before the failure, as a disk that fills up part way does. nullptr removes it.
void setLogFaultsForTesting(std::function<int(LogStep step, const QString &path, qint64 &bytes)> hook);

// The errno value the test's hook makes this step fail with, or 0 (always 0 in the program).
int injectedFault(LogStep step, const QString &path, qint64 &bytes);
