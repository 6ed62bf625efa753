#pragma once

#include "Samples.h"

#include <QString>

#include <vector>

// Loading one JPEG: open to shown through the open button's slot, the workspace's reader alone
// and a plain QImage load, beside libjpeg-turbo's djpeg decoding the same file in the same run.
namespace LoadBench {

struct Row
{
    QString label; // e.g. "24 MP (6000 x 4000)"
    qint64 fileBytes = 0;
    Samples djpeg; // ms, process start to exit
    Samples openToShown; // ms
    Samples reader; // ms, MedicalImageReader::read
    Samples qimageLoad; // ms, QImage::load into a fresh image
    Samples openFaults; // minor page faults of one open to shown
    Samples djpegFaults; // minor page faults of one djpeg run
    QString problem;
};

Row run(const QString &jpeg, const QString &label, int repetitions);

} // namespace LoadBench
