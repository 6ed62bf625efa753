#pragma once

#include "workspace/session/Measurement.h"

#include <QString>
#include <QStringList>

// The texts that say why a ratio is warned, one function for the workspace that shows them and
// the record's check that computes them again from a saved row, so the two cannot drift apart.
class MeasurementWarnings
{
public:
    // Shown: in the program's language. Recorded: the table's own words, the same in every
    // language, so that a row saved in one is checked alike in another.
    enum Wording { Shown, Recorded };

    // The reasons the status line gives for the warnings set in which, in a fixed order; *names
    // (when given) gets the short forms the note beside P3 shows.
    static QStringList reasons(const Measurement::Crossing &crossing, Measurement::Warnings which,
                               QStringList *names = nullptr, Wording wording = Shown);
    // The reason of one warning alone, as reasons() words it.
    static QString reason(const Measurement::Crossing &crossing, Measurement::Warning warning,
                          Wording wording = Shown);
    // Why P2 gave no ratio; empty for Refusal::None.
    static QString refusal(Measurement::Refusal refusal, Wording wording = Shown);
    // A reason or refusal as a table records it, in the program's language; a text that is none
    // of them as it stands.
    static QString shown(const QString &recorded);
};
