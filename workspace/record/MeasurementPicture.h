#pragma once

#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

class QGraphicsScene;

// The annotated picture saved with every measurement: the part of the workspace that holds the
// pictures and the marks, drawn through the scene as the user sees it (the pictures at 70 % over
// the grid, the notes beside P3) but at the resolution of the most detailed picture, under a band
// of its own that holds the ratio and its warnings. A P3 so far away that taking it in would shrink
// the pictures is shown by an arrow at the edge pointing at it. The workspace's aids (the selection
// ring, the preview) are left out. Kept in config/measurements/ as <yyyy-MM-dd_HHmmss>[_n].png.
class MeasurementPicture
{
public:
    static constexpr int MaxSide = 8192; // pixels, the longer side

    static QString defaultFolder();

    // Scene rectangle of the pictures and marks, with room for the point labels; P3 only when it
    // lies near them.
    static QRectF region(const QGraphicsScene *scene);
    // Source pixels per scene unit of the most detailed picture in the scene; 1 when there is none.
    static double detail(const QGraphicsScene *scene);

    // A null image when the scene holds nothing to show or the memory is not there.
    static QImage render(QGraphicsScene *scene, const QString &ratio, const QStringList &warnings);

    // Writes image as a PNG named by time, with _1, _2, ... when the name is taken, and syncs it as
    // the log writer does. The final name only ever holds the whole picture: it is written under a
    // hidden temporary name in the folder and then linked to the final name, never replacing one. True
    // with *fileName (the name only) when it is on disk; otherwise *error says why in Chinese.
    static bool write(const QImage &image, const QDateTime &time, QString *fileName, QString *error,
                      const QString &folder = defaultFolder());
};
