#include "LoadBench.h"

#include "BenchProcess.h"
#include "BenchWorkspace.h"
#include "MedicalImageReader.h"

#include <QFileInfo>
#include <QImage>

#include <functional>
#include <memory>

#include <sys/resource.h>

namespace LoadBench {

namespace {

qint64 childMinorFaults()
{
    rusage ru {};
    getrusage(RUSAGE_CHILDREN, &ru);
    return ru.ru_minflt;
}

} // namespace

Row run(const QString &jpeg, const QString &label, int repetitions)
{
    Row row;
    row.label = label;
    row.fileBytes = QFileInfo(jpeg).size();

    auto djpeg = [&](bool record) {
        const qint64 faults = childMinorFaults();
        const BenchProcess::ChildResult r = BenchProcess::run(
                QStringLiteral("djpeg"), {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), jpeg});
        if (!r.finished || r.exitCode != 0) {
            row.problem = QStringLiteral("djpeg failed: %1").arg(QString::fromLocal8Bit(r.err.left(200)));
            return;
        }
        if (record) {
            row.djpeg.add(r.wallMs);
            row.djpegFaults.add(double(childMinorFaults() - faults));
        }
    };
    auto open = [&](bool record) {
        auto ws = std::make_unique<BenchWorkspace>(BenchWorkspace::Kind::Program);
        const qint64 faults = BenchProcess::minorFaults();
        const double ms = ws->openThroughDialog(jpeg);
        const qint64 used = BenchProcess::minorFaults() - faults;
        if (ms < 0) {
            row.problem = QStringLiteral("open to shown failed");
            return;
        }
        if (record) {
            row.openToShown.add(ms);
            row.openFaults.add(double(used));
        }
    };
    auto reader = [&](bool record) {
        const qint64 t0 = BenchProcess::monotonicNs();
        const MedicalImageReader::Result r = MedicalImageReader::read(jpeg);
        const double ms = (BenchProcess::monotonicNs() - t0) / 1e6;
        if (!r.isOk()) {
            row.problem = QStringLiteral("reader failed: %1").arg(r.message);
            return;
        }
        if (record)
            row.reader.add(ms);
    };
    auto qimage = [&](bool record) {
        const qint64 t0 = BenchProcess::monotonicNs();
        QImage image;
        const bool ok = image.load(jpeg);
        const double ms = (BenchProcess::monotonicNs() - t0) / 1e6;
        if (!ok) {
            row.problem = QStringLiteral("QImage::load failed");
            return;
        }
        if (record)
            row.qimageLoad.add(ms);
    };

    // One unmeasured round puts the file in the page cache and the code paths in memory.
    djpeg(false);
    open(false);
    reader(false);
    qimage(false);
    const std::function<void(bool)> order[] = {djpeg, open, reader, qimage};
    for (int i = 0; i < repetitions && row.problem.isEmpty(); ++i) {
        // Rotate the order, so that no method always follows the same one.
        for (int k = 0; k < 4; ++k)
            order[(i + k) % 4](true);
    }
    return row;
}

} // namespace LoadBench
