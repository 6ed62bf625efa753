#pragma once

#include <QFrame>
#include <QPointF>
#include <QString>

#include <memory>

class Measurement;
class OpertaionFramePrivate;
class QAction;
class QUndoStack;

// The measurement workspace in the middle of the main window: owns the scene with the grid
// background and up to three opened images, shows it through ElementsGraphicsView, pans, locks,
// runs the point picking and the ratio, and saves the picked data to the day's log. Positions it
// reports to the user are workspace coordinates: grid units from the grid's first mark.
// The measurement itself is a Measurement; the frame keeps the scene items in step with it and
// records each pick, drag, wheel step and re-measure as an undo step.
class OpertaionFrame : public QFrame
{
    Q_OBJECT

public:
    explicit OpertaionFrame(QWidget *parent = nullptr);
    ~OpertaionFrame() override;

    const Measurement &measurement() const;
    QUndoStack *undoStack() const;

    // Starts decoding the grid background for the next frame made, so that an owner can have it
    // decode while it builds its other widgets.
    static void prefetchBackground();

    // Reopens a saved row of the table into an empty workspace, locked for review: the pictures
    // read from their files and checked by SHA-256, placed and shown as saved, and the
    // measurement as saved; a blind one restores the pictures only. A picture that moved is looked
    // for by its hash, else asked for. False, with the workspace as it was and the reason in the
    // status line, when refused. rowId: a row_id, or a row number as --verify numbers them.
    bool reopenRecord(const QString &tablePath, const QString &rowId, bool blind);
    // While a reopened measurement is reviewed: nothing moves and picks are ignored until 修改.
    bool isReviewLocked() const;
    // Adds an entry of the window's own at the end of the workspace's right-click menu (below a
    // separator); the caller keeps the action.
    void addMenuEntry(QAction *action);
    // The row the next save revises (its row_id, or its number); empty for a new measurement.
    QString revisedRow() const;

signals:
    void signal_OnCurPosChanged(QPointF pos);
    void signal_OnTipChanged(int code, QString text);
    void signal_OnLockButtonStatusChanged(bool locked);
    void signal_OnShowLargeTip(QString text);
    // After every ratio shown (also a preview) and when there is none: why the ratio shown
    // cannot be fully trusted, with its sensitivity; empty when nothing is to be said.
    void signal_OnRatioWarningChanged(QString warning);

public slots:
    void slot_OnOpenImage(bool checked);
    void slot_OnSaveDatas(bool checked);
    void slot_OnCombineOperate(bool checked);
    void slot_OnLockItems(int state);
    // The "show coordinates" box: the loupe's caption gives source pixels only while it is ticked.
    void slot_OnShowCoordinates(bool shown);
    // 打开测量记录… (Ctrl+Shift+O): the list of saved measurements, from which one is reopened.
    void slot_OnOpenRecordList();
    // 修改: a reviewed measurement becomes a revision, edited as after a normal measurement.
    void slot_OnRevise();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Reached where no scene item takes the context menu event: the workspace's own menu.
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    friend class OpertaionFramePrivate;
    std::unique_ptr<OpertaionFramePrivate> d;
};
