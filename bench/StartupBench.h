#pragma once

#include "bench/Samples.h"

#include <QProcessEnvironment>
#include <QString>

// Process start to the first painted frame of the maximised main window, beside a bare Qt Widgets
// program that only shows a maximised QWidget, run alternately in the same session.
namespace StartupBench {

struct Result
{
    Samples program; // ms
    Samples bare; // ms
    int failures = 0;
    QString lastError;
};

Result run(const QString &binDir, int repetitions, const QProcessEnvironment &env);

} // namespace StartupBench
