// A process of its own for tst_logwriter, for what one process cannot show about itself: that the
// fatal level ends it, and that several processes share one day's file. It sits beside the test,
// so its config/ is the test's. The clock is fixed, so every line goes to 2024-03-05_log.txt.
//
//   logwriter_child fatal                an information entry, a fatal entry, one more entry
//   logwriter_child burst TAG COUNT [N]  COUNT long information entries "TAG-<i> ----..." (N dashes,
//                                        400 by default)
//   logwriter_child diskfull             on a 16 KiB tmpfs over its config/, in a mount namespace
//                                        of its own: an entry, the disk filled, a long entry, the
//                                        disk emptied, one more entry; prints each result and then
//                                        the file. Exits 77 where it may not mount.

#include "shell/LogWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

int diskFull(bool ownNamespace)
{
    const QString config = QCoreApplication::applicationDirPath() + QStringLiteral("/config");
    const QByteArray where = QFile::encodeName(config);
    QDir().mkpath(config);
    if (!ownNamespace
        || ::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k") != 0) {
        std::printf("no mount namespace with a tmpfs of its own here (needs CAP_SYS_ADMIN): %s\n",
                    std::strerror(errno));
        return 77;
    }
    QString error;
    std::printf("first %d\n", writeLog(QStringLiteral("first"), "", 4, &error));

    // Every free page taken: what is left is the rest of the day's file's last page.
    QFile filler(config + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 4;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) { }
    filler.close();

    const bool full = writeLog(QStringLiteral("long ") + QString(6000, QLatin1Char('-')), "", 4, &error);
    std::printf("long %d %s\n", full, error.toUtf8().constData());
    QFile::remove(filler.fileName());
    std::printf("last %d\n", writeLog(QStringLiteral("last"), "", 4, &error));

    QFile day(config + QStringLiteral("/2024-03-05_log.txt"));
    if (!day.open(QIODevice::ReadOnly))
        return 5;
    std::printf("file\n%s", day.readAll().constData());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any thread exists: a process with threads may not enter a mount namespace of its own.
    // The mount made in it ends with the process, whatever happens.
    const bool ownNamespace = argc > 1 && std::strcmp(argv[1], "diskfull") == 0 && ::unshare(CLONE_NEWNS) == 0
            && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    QCoreApplication app(argc, argv);
    setLogClockForTesting([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); });
    const QStringList args = QCoreApplication::arguments();

    if (args.value(1) == QLatin1String("fatal")) {
        writeLog(QStringLiteral("before"), "", 4);
        writeLog(QStringLiteral("fatal-entry"), "x", 3);
        writeLog(QStringLiteral("after"), "", 4);
        return 0; // reached only when the fatal entry did not end the process
    }

    if (args.value(1) == QLatin1String("burst")) {
        const QString tag = args.value(2);
        const int count = args.value(3).toInt();
        // Long lines, so that two writers overwriting or splitting each other show in the file.
        const QString padding(args.size() > 4 ? args.value(4).toInt() : 400, QLatin1Char('-'));
        for (int i = 0; i < count; ++i) {
            if (!writeLog(tag + QLatin1Char('-') + QString::number(i) + QLatin1Char(' ') + padding, "", 4))
                return 3;
        }
        return 0;
    }
    if (args.value(1) == QLatin1String("diskfull"))
        return diskFull(ownNamespace);
    return 2;
}
