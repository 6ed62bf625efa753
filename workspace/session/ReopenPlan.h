#pragma once

#include "workspace/basics/DisplaySettings.h"
#include "workspace/record/MeasurementRecord.h"
#include "workspace/session/Measurement.h"

#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

// What a saved row restores the workspace to, as plain values: the three pictures with their
// files, SHA-256, placement and display, and the measurement as it was saved (landmarks, the
// reference line, P1, P2 and what follows from them) with the ratio's text as the status line
// showed it. Positions are scene coordinates, exactly as the row holds them.
struct ReopenPlan
{
    struct Picture
    {
        QString file; // absolute path as saved
        QString sha256;
        QSize sourceSize; // source pixels
        QPointF pos; // scene
        QSizeF size; // scene
        double angle = 0; // degrees, clockwise on screen
        DisplaySettings display; // as saved; the full range for rows that kept none
    };

    std::array<Picture, 3> pictures;
    // Empty (no landmark) for a blind reopening.
    Measurement measurement;
    // "P1P3占P1P2的百分比为" and the saved ratio; empty when the row has none or for a blind one.
    QString ratioText;
    bool blind = false;

    // The plan of a row; empty with *refusal (Chinese) when the row cannot be reopened: it lacks a
    // picture or its SHA-256, or its points do not make the measurement it says it saved.
    static std::optional<ReopenPlan> of(const MeasurementRecord &record, bool blind, QString *refusal);
    // The status line's text for a ratio, to the digit the table keeps.
    static QString ratioTextOf(double ratio);
};
