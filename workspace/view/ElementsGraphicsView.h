#pragma once

#include <QGraphicsView>
#include <QPointF>

#include <memory>

class ElementsGraphicsViewPrivate;
class Loupe;

// The view through which the workspace scene is shown. On top of the standard view it zooms with
// Ctrl + wheel within fixed limits, reports the cursor on every move and reports Ctrl + left drags,
// which the operation frame turns into panning. Every position it reports is in viewport pixels.
class ElementsGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit ElementsGraphicsView(QWidget *parent = nullptr);
    ~ElementsGraphicsView() override;

    // One zoom step each; the wheel handler calls them with step 2.
    void zoomIn(double step);
    void zoomOut(double step);

    double zoomLevel() const;
    double zoomFactor() const;

    // The magnifier over the viewport; the view feeds it the pointer, Shift and its own changes.
    Loupe *loupe() const;

signals:
    void singal_OnMousePressed(QPointF pos);
    void singal_OnMouseMoved(QPointF pos);
    void singal_OnMouseReleased(QPointF pos);
    void singal_OnCurMousePos(QPointF pos);
    // After every zoom step that changed the factor.
    void singal_OnZoomChanged(double factor);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *e) override;
    bool viewportEvent(QEvent *e) override;

private:
    friend class ElementsGraphicsViewPrivate;
    std::unique_ptr<ElementsGraphicsViewPrivate> d;
};
