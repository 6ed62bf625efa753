#pragma once

#include "MeasurementRecord.h"

#include <QDateTime>
#include <QPointF>
#include <QString>

#include <functional>

class QGraphicsScene;
class WorkspaceSession;

// A save of the workspace: the session to the day's log line, the row of the measurement table and
// the annotated picture, and what the user is told of it.
class MeasurementSaver
{
public:
    // What the session cannot say of itself: where a scene point lies on the grid and in a
    // picture's source pixels (by load index), and how many scene units a screen pixel spans.
    struct View
    {
        std::function<QPointF(QPointF)> toGrid;
        std::function<QPointF(int, QPointF)> toSource;
        double sceneUnitsPerPixel = 1;
    };

    struct Outcome
    {
        int code = 0; // 1 saved, 0 refused or not (wholly) saved
        QString text;
    };

    // The log line: ";" then one record per landmark's picture, then the second picture's.
    static QString logText(const WorkspaceSession &session);
    // Everything a saved row holds, read off the session now. Each picture is hashed here.
    static MeasurementRecord record(const WorkspaceSession &session, const View &view, const QDateTime &time);
    // Writes all three; scene is drawn for the picture.
    static Outcome save(const WorkspaceSession &session, const View &view, QGraphicsScene *scene);
};
