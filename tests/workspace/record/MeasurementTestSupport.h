#pragma once

// Records for the tests of the measurement table: one whose numbers agree with each other, so that
// the verifier passes it, and the bytes of the table file.

#include "workspace/record/MeasurementRecord.h"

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

// Where consistentRecord() places its pictures (scene), each 600 x 400 showing 3000 x 2000 source
// pixels unturned; pictures 1 and 2 overlap over the points the tests pick.
inline QPointF place(int picture)
{
    const QPointF places[3] = {{-200, -200}, {-82, -200}, {618, -439}};
    return places[picture - 1];
}

inline MeasurementRecord::Pick pick(int picture, QPointF scene)
{
    MeasurementRecord::Pick p;
    p.picture = picture;
    p.scene = scene;
    // Grid units as the workspace converts them; the source pixels of that picture.
    p.grid = QPointF((scene.x() - -1082 - 52.9087) / 35, (scene.y() - -459 - 59.8888) / 35);
    p.source = (scene - place(picture)) * 5;
    return p;
}

// Handles at (40, -50) and (40, 50), P1 (0, 0), P2 (100, 0): P3 (40, 0), t 0.4, a right angle, at a
// zoom of 4 (no warning). The pictures name files that do not exist unless the test writes them.
inline MeasurementRecord consistentRecord()
{
    MeasurementRecord r;
    r.time = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::OffsetFromUTC, 8 * 3600);
    r.user = QStringLiteral("clinician");
    for (int n = 0; n < 3; ++n) {
        MeasurementRecord::Picture picture;
        picture.file = QStringLiteral("/nonexistent/picture%1.jpg").arg(n + 1);
        picture.sha256 = QString(64, QLatin1Char('0'));
        picture.widthPx = 3000;
        picture.heightPx = 2000;
        picture.pos = place(n + 1);
        picture.size = QSizeF(600, 400);
        picture.display = DisplaySettings::fullRange(); // a JPEG picture as loaded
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
    r.sceneUnitsPerPixel = 0.25;
    r.picture = QStringLiteral("2024-03-05_140709.png");
    return r;
}

} // namespace MeasurementTest
