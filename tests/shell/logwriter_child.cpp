// A process of its own for tst_logwriter, for what one process cannot show about itself: that the
// fatal level ends it, and that several processes share one day's file. It sits beside the test,
// so its config/ is the test's. The clock is fixed, so every line goes to 2024-03-05_log.txt.
//
//   logwriter_child fatal               an information entry, a fatal entry, one more entry
//   logwriter_child burst TAG COUNT     COUNT long information entries "TAG-<i> ----..."

#include "LogWriter.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char *argv[])
{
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
        const QString padding(400, QLatin1Char('-'));
        for (int i = 0; i < count; ++i) {
            if (!writeLog(tag + QLatin1Char('-') + QString::number(i) + QLatin1Char(' ') + padding, "", 4))
                return 3;
        }
        return 0;
    }
    return 2;
}
