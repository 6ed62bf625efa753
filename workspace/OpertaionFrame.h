#pragma once

#include <QFrame>
#include <QPointF>
#include <QString>

#include <memory>

class Measurement;
class OpertaionFramePrivate;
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

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Reached where no scene item takes the context menu event: the workspace's own menu.
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    friend class OpertaionFramePrivate;
    std::unique_ptr<OpertaionFramePrivate> d;
};
