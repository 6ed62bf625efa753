#pragma once

#include <QFrame>
#include <QPointF>
#include <QString>

#include <memory>

class OpertaionFramePrivate;

// The measurement workspace in the middle of the main window: owns the scene with the grid
// background and up to three opened images, shows it through ElementsGraphicsView, pans, locks,
// runs the point picking and the ratio, and saves the picked data to the day's log. Positions it
// reports to the user are workspace coordinates: grid units from the grid's first mark.
class OpertaionFrame : public QFrame
{
    Q_OBJECT

public:
    explicit OpertaionFrame(QWidget *parent = nullptr);
    ~OpertaionFrame() override;

    // Starts decoding the grid background for the next frame made, so that an owner can have it
    // decode while it builds its other widgets.
    static void prefetchBackground();

signals:
    void signal_OnCurPosChanged(QPointF pos);
    void signal_OnTipChanged(int code, QString text);
    void signal_OnLockButtonStatusChanged(bool locked);
    void signal_OnShowLargeTip(QString text);

public slots:
    void slot_OnOpenImage(bool checked);
    void slot_OnSaveDatas(bool checked);
    void slot_OnCombineOperate(bool checked);
    void slot_OnLockItems(int state);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class OpertaionFramePrivate;
    std::unique_ptr<OpertaionFramePrivate> d;
};
