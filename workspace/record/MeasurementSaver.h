#pragma once

#include "workspace/record/MeasurementRecord.h"

#include <QDateTime>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>

class QGraphicsScene;
class WorkspaceSession;

// A save of the workspace: the session to the day's log line, the row of the measurement table and
// the annotated picture, and what the user is told of it. It remembers the last measurement it
// wrote, so that the same one saved again unchanged is not counted twice.
class MeasurementSaver
{
public:
    // What the session cannot say of itself: where a scene point lies on the grid, which picture
    // is drawn under it (load index, -1 none) and where in that picture's source pixels, and how
    // many scene units a screen pixel spans.
    struct View
    {
        std::function<QPointF(QPointF)> toGrid;
        std::function<int(QPointF)> pictureAt;
        std::function<QPointF(int, QPointF)> toSource;
        double sceneUnitsPerPixel = 1;
    };

    struct Outcome
    {
        Outcome(int c = 0, const QString &t = QString(), const QString &r = QString(),
                const QStringList &caps = QStringList())
            : code(c)
            , text(t)
            , report(r)
            , captures(caps)
        {
        }
        int code = 0; // 1 saved, 0 refused or not (wholly) saved
        QString text;
        // What a PACS is sent of this save: the report written (empty when none was) and the
        // captures on disk that it points at.
        QString report;
        QStringList captures;
        // The save's row is in the table, whatever else failed (a repeat series counts its case
        // as read once, and so moves on).
        bool rowSaved = false;
    };

    // The log line: ";" then one record per landmark's picture, then the second picture's.
    static QString logText(const WorkspaceSession &session);
    // Everything a saved row holds, read off the session now. Each picture is hashed here.
    static MeasurementRecord record(const WorkspaceSession &session, const View &view, const QDateTime &time);
    // What the save's tip adds when points of the row lie on no picture; empty when none does.
    static QString offPicturesNote(const MeasurementRecord &record);
    // The row's fields but for its time and its picture's name: equal for an unchanged measurement.
    static QStringList savedContent(MeasurementRecord record);

    // Writes all three; scene is drawn for the picture. An unchanged measurement saved again
    // writes the log line only.
    Outcome save(const WorkspaceSession &session, const View &view, QGraphicsScene *scene);

    // The workspace now holds a reopened row (its row_id, or number; empty for a new measurement):
    // its saves revise it, each the one before. Nothing of it counts as saved yet. report: the DICOM
    // report it was reopened from, which the first revision's report names wherever it lies.
    void startRevising(const QString &rowId, const QString &report = QString());
    QString revises() const;
    // The repeat series (its id) the next saves belong to; empty outside one.
    void setSeries(const QString &seriesId);
    QString series() const;

private:
    QString m_revises;
    QString m_series;
    QString m_revisedReport;
    QStringList m_lastSavedContent;
    QDateTime m_lastSavedTime;
};
