#pragma once

#include "workspace/record/MeasurementSaver.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class PictureGraphicItem;
class RepeatSeries;
class QWidget;
struct ReopenRequest;
class StatusLine;
class WorkspaceSession;
class WorkspaceTool;

// The frame's reopening of a saved row and its record list: refuses into a workspace that has
// pictures, reads the row's pictures (RecordReopen), hands them to the frame to take in, restores
// the measurement locked for review, and turns a review into a revision on 修改. The frame owns
// every part named in Parts; this only uses them.
class RecordReopener
{
public:
    struct Parts
    {
        QWidget *window; // the parent of the dialogs
        const QList<PictureGraphicItem *> *pictures;
        StatusLine *status;
        WorkspaceSession *session;
        MeasurementSaver *saver;
        WorkspaceTool *tool;
        // 修改 is offered while a reopened measurement is reviewed.
        std::function<void(bool enabled)> enableRevise;
        // The frame takes a read picture in at its place, wired as an opened one.
        std::function<void(PictureGraphicItem *item, const QString &file)> install;
        // The pictures stay where the row put them: the frame shows them locked.
        std::function<void()> lockPictures;
        // A repeat series' next case comes into an empty workspace: the frame takes its pictures
        // and marks away.
        std::function<void()> clearWorkspace;
    };

    explicit RecordReopener(const Parts &parts);
    ~RecordReopener();

    // OpertaionFrame::reopenRecord.
    bool reopenRecord(const QString &tablePath, const QString &rowId, bool blind);
    // OpertaionFrame::slot_OnOpenRecordList.
    void openRecordList();
    // OpertaionFrame::slot_OnRevise.
    void revise();
    // After each save: when its row was written, a running series brings its next case (and
    // says beside it what of the save failed, if anything did).
    void saved(const MeasurementSaver::Outcome &outcome);
    // Starts a repeat series over those rows of the table (row_id or number): false, with the
    // reason in the status line, when the workspace has pictures or no row can be reopened.
    bool startSeries(const QString &tablePath, const QStringList &rows);
    // The running series; null when none runs.
    const RepeatSeries *series() const;

private:
    // The workspace reopened as the request says (RecordReopen made the pictures).
    bool reopen(const ReopenRequest &request);
    // The series' current case reopened blind, with the notes it needs.
    bool reopenSeriesCase();

    Parts p;
    QString lastTable; // the table the record list showed last
    std::unique_ptr<RepeatSeries> m_series;
    QString m_seriesTable;
};
