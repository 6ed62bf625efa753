#pragma once

#include "workspace/basics/DisplaySettings.h"

#include <QDateTime>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// One saved measurement, as a row of config/measurements.csv holds it: enough to compute P3, t and
// the ratio again and to find the pictures it was taken on. What did not exist at the save (a
// save before P2, a picture not loaded, a crossing that was not found) stays empty.
struct MeasurementRecord
{
    struct Picture
    {
        QString file; // absolute path
        QString sha256; // lower-case hex of the file's bytes; empty when they could not be read
        int widthPx = 0; // source pixels
        int heightPx = 0;
        QPointF pos; // scene
        QSizeF size; // scene
        double angle = 0; // degrees, clockwise on screen
        // How the picture was shown at the save; empty in rows of tables written before it was kept.
        std::optional<DisplaySettings> display;
        // Millimetres per source pixel: width between columns, height between rows; empty when the
        // file gives none (every JPEG).
        QSizeF pixelSpacing;
        QString spacingTag; // the DICOM attribute the spacing came from, "0028,0030" or "0018,1164"
        // SOP Instance UID of the Secondary Capture the DICOM report references for a JPEG picture;
        // empty for a DICOM picture (referenced by its own UIDs) and in older rows.
        QString captureUid;
    };

    // A landmark (handle) or P1, P2: the same point in the three spaces it is shown in.
    struct Pick
    {
        int picture = 0; // 1 to 3, the load order of the picture it lies on; 0 on none
        QPointF scene;
        QPointF grid;
        QPointF source; // that picture's source pixels; unused on none
    };

    struct Crossing
    {
        QPointF scene;
        QPointF grid;
    };

    QDateTime time;
    QString user;
    std::array<std::optional<Picture>, 3> pictures;
    std::optional<Pick> landmark1; // the handles, in the load order of their pictures
    std::optional<Pick> landmark2;
    std::optional<Pick> p1;
    std::optional<Pick> p2;
    std::optional<Crossing> p3;
    std::optional<double> ratio; // |t|, as the status line shows it
    std::optional<double> t; // P3 = P1 + t (P2 - P1)
    std::optional<double> crossingAngle; // degrees
    QStringList warnings;
    QString picture; // the annotated picture's file name in config/measurements/
    // Scene units one screen pixel spanned at the save: the sensitivity warning is judged at that
    // zoom. Empty in rows of tables written before it was kept.
    std::optional<double> sceneUnitsPerPixel;
    // What names this row for a later revision of it: a UUID without braces; empty in rows of
    // tables written before rows were named (those are named by their row number).
    QString rowId;
    // The row_id (or row number) of the row this one revises; empty for a first measurement.
    QString revises;
    // The repeat series (a UUID without braces) this reading was taken in; empty outside one and
    // in rows of tables written before series were kept.
    QString seriesId;
};
