#pragma once

#include "workspace/record/RecordTable.h"
#include "workspace/session/ReopenPlan.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class PictureFinder;

// A saved row made ready to reopen, before anything of the workspace is touched: the table read,
// the row found by its row_id or number, what it restores to, and each picture found by its
// SHA-256 (where it was, or moved beside the table or within its folder, or chosen by the user).
// Any refusal leaves nothing behind; its text is Chinese and names what is wrong.
struct ReopenRequest
{
    QString tablePath; // absolute; empty for a report
    QString reportPath; // the DICOM report it was read from (absolute); empty for a table's row
    int rowNumber = 0; // 0 for a report
    QString rowId; // what a revision's `revises` names: the row_id, or the row number
    MeasurementRecord record;
    ReopenPlan plan;
    std::array<QString, 3> paths; // where each picture is now
    QStringList notes; // the pictures found elsewhere than their saved paths

    // For a picture that is nowhere to be found: asks the user for it (number 1 to 3, the saved
    // path, its SHA-256) and returns the chosen file, checked by the caller, or empty to give up.
    using Chooser = std::function<QString(int number, const QString &file, const QString &sha256)>;

    // Without a chooser (the command line) a missing picture is refused.
    static std::optional<ReopenRequest> prepare(const QString &tablePath, const QString &rowId, bool blind,
                                                QString *refusal, const Chooser &choose = {});
    // The same for a row of a table already read.
    static std::optional<ReopenRequest> prepare(const RecordTable &table, const RecordTable::Entry &entry,
                                                bool blind, QString *refusal, const Chooser &choose = {});

    // Whether path names a DICOM report rather than a table: its preamble says DICM, or it is
    // called *.dcm.
    static bool isReport(const QString &path);
    // A measurement from the structured report this program saved with it, as from its row: the
    // row the report carries, each picture found by its SHA-256 (as for a row, beside the report)
    // or else by the SOP instance UID the report references it by (its own, or its capture's),
    // in the report's folder and the captures' folder below it. A report of any other program is
    // refused with what it lacks.
    static std::optional<ReopenRequest> prepareReport(const QString &reportPath, bool blind, QString *refusal,
                                                      const Chooser &choose = {});
    // "第N行无法重新打开：why", or the same said of the report.
    QString cannotReopen(const QString &why) const;

private:
    // Picture n (0 to 2), found nowhere, asked of the user: true with the chosen file in paths
    // and a note; false with *why, notFound when nothing was chosen, else why the file is not it.
    bool takeChosen(PictureFinder &finder, int n, const ReopenPlan::Picture &picture, const Chooser &choose,
                    const QString &notFound, QString *why);
};
