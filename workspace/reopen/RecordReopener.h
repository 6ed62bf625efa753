#pragma once

#include <QList>
#include <QString>

#include <functional>

class MeasurementSaver;
class PictureGraphicItem;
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
    };

    explicit RecordReopener(const Parts &parts);

    // OpertaionFrame::reopenRecord.
    bool reopenRecord(const QString &tablePath, const QString &rowId, bool blind);
    // OpertaionFrame::slot_OnOpenRecordList.
    void openRecordList();
    // OpertaionFrame::slot_OnRevise.
    void revise();

private:
    // The workspace reopened as the request says (RecordReopen made the pictures).
    bool reopen(const ReopenRequest &request);

    Parts p;
    QString lastTable; // the table the record list showed last
};
