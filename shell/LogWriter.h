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

// The day's file, its folder and their syncing go through the durable-file helpers
// (DurableFile.h), whose fault hook for tests reaches the log's steps too.

// The log's clock, for records that are written beside a log entry and must carry the same time.
QDateTime logClockNow();
