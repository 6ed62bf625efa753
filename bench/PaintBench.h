#pragma once

#include "AllocCounter.h"
#include "Samples.h"

#include <QString>
#include <QStringList>

#include <vector>

// Frame times of the 1920 x 1080 workspace viewport with three pictures, the program's picture
// paint beside the naive per-paint rescale, in the same scene state, alternating frame by frame.
namespace PaintBench {

struct Row
{
    QString state;
    // render: the viewport rendered; hover move: a hover move and the repaint it causes;
    // wheel step, move drag step: one input step, then the viewport rendered.
    QString frame;
    Samples program; // ms
    Samples naive; // ms
    AllocCounter::Figures programAlloc; // one frame
    AllocCounter::Figures naiveAlloc;
    QString problem; // set when the state could not be reached or a frame did not paint
};

// jpegs: the three pictures, opened in this order.
std::vector<Row> run(const QStringList &jpegs, int repetitions);

} // namespace PaintBench
