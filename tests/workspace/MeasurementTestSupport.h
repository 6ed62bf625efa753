#pragma once

// Records for the tests of the measurement table: one whose numbers agree with each other, so that
// the verifier passes it, and the bytes of the table file.

#include "MeasurementRecord.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>

namespace MeasurementTest {

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString sha256Of(const QString &path)
{
    return QString::fromLatin1(QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256).toHex());
}

inline MeasurementRecord::Pick pick(int picture, QPointF scene)
{
    MeasurementRecord::Pick p;
    p.picture = picture;
    p.scene = scene;
    // Grid units as the workspace converts them; the source pixels of a 600 x 400 picture of a
    // 3000 x 2000 image at (-762, -439). Neither is recomputed by the verifier.
    p.grid = QPointF((scene.x() + 1082 - 52.9087) / 35, (scene.y() + 459 - 59.8888) / 35);
    p.source = QPointF((scene.x() + 762) * 5, (scene.y() + 439) * 5);
    return p;
}

// Handles at (40, -50) and (40, 50), P1 (0, 0), P2 (100, 0): P3 (40, 0), t 0.4, a right angle.
// The pictures name files that do not exist unless the test writes them.
inline MeasurementRecord consistentRecord()
{
    MeasurementRecord r;
    r.time = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::OffsetFromUTC, 8 * 3600);
    r.user = QStringLiteral("clinician");
    const QPointF places[3] = {{-762, -439}, {-82, -439}, {618, -439}};
    for (int n = 0; n < 3; ++n) {
        MeasurementRecord::Picture picture;
        picture.file = QStringLiteral("/nonexistent/picture%1.jpg").arg(n + 1);
        picture.sha256 = QString(64, QLatin1Char('0'));
        picture.widthPx = 3000;
        picture.heightPx = 2000;
        picture.pos = places[n];
        picture.size = QSizeF(600, 400);
        r.pictures[n] = picture;
    }
    r.landmark1 = pick(1, {40, -50});
    r.landmark2 = pick(2, {40, 50});
    r.p1 = pick(1, {0, 0});
    r.p2 = pick(1, {100, 0});
    MeasurementRecord::Crossing p3;
    p3.scene = QPointF(40, 0);
    p3.grid = pick(1, p3.scene).grid;
    r.p3 = p3;
    r.ratio = 0.4;
    r.t = 0.4;
    r.crossingAngle = 90;
    r.picture = QStringLiteral("2024-03-05_140709.png");
    return r;
}

} // namespace MeasurementTest
