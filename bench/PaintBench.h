#pragma once

#include "bench/AllocCounter.h"
#include "bench/Samples.h"

#include <QString>
#include <QStringList>

#include <vector>

// Frame times of the 1920 x 1080 workspace viewport with three pictures, state by state, beside
// the floor measured in the same run: the painter's fastest path drawing what every frame must
// at least draw (the viewport's background colour, the grid background and three screen-sized
// layers at the pictures' 70 % opacity). The plain per-paint rescale of the whole pixmap (naive)
// is measured beside rendered frames too.
namespace PaintBench {

struct Row
{
    QString state;
    // render: the viewport rendered; hover move: a hover move over a picture and the repaint it
    // causes; drag step: one step of a left-button drag on a picture and the repaint it causes;
    // wheel step: one wheel step on the first picture, then the viewport rendered.
    QString frame;
    Samples program; // ms
    Samples floor; // ms, measured alternately with program
    Samples naive; // ms; render only
    AllocCounter::Figures programAlloc; // one frame
    QString problem; // set when the state could not be reached or a frame did not paint
};

// jpegs: the three pictures, opened in this order; onlyState: when not empty, the one state
// (by its exact name in the table) measured, so that a profile covers that state alone.
std::vector<Row> run(const QStringList &jpegs, int repetitions, const QString &onlyState = QString());

// The names of the states the paint table measures, in its order.
QStringList stateNames();

// What one capability adds to a frame: the same frame in two workspaces that differ only by it,
// measured alternately.
struct CapabilityRow
{
    QString capability;
    QString frame; // as in Row; the wheel step is on the last picture
    Samples without; // ms
    Samples with; // ms
    AllocCounter::Figures withAlloc; // one frame
    QString problem;
};

// jpegs: the three pictures; dicom: a DICOM picture of their size that takes the third one's place
// where the DICOM picture is the capability.
std::vector<CapabilityRow> runCapabilities(const QStringList &jpegs, const QString &dicom, int repetitions);

} // namespace PaintBench
