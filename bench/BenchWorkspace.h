#pragma once

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QString>

#include <memory>

class ElementsGraphicsView;
class OpertaionFrame;
class PictureGraphicItem;
class QGraphicsScene;
class BenchWorkspacePrivate;

// One real workspace (OpertaionFrame with its view and scene) as a shown 1920 x 1080 top-level
// window, driven the way a user drives it: the open button's slot with its file dialog answered,
// wheel and grip drags through the scene, Ctrl + wheel and hover moves on the viewport.
// A naive workspace holds NaivePictureItems placed like another workspace's pictures, so both
// paint the same scene with different picture paints.
class BenchWorkspace
{
public:
    enum class Kind { Program, Naive };

    explicit BenchWorkspace(Kind kind);
    ~BenchWorkspace();
    BenchWorkspace(const BenchWorkspace &) = delete;
    BenchWorkspace &operator=(const BenchWorkspace &) = delete;

    Kind kind() const;
    OpertaionFrame *frame() const;
    ElementsGraphicsView *view() const;
    QGraphicsScene *scene() const;
    // The pictures in the order they were added.
    QList<PictureGraphicItem *> pictures() const;

    // Program kind: opens path through slot_OnOpenImage, answering its file dialog. Returns ms
    // from the dialog's accept to the end of the first viewport paint after the slot returned,
    // or a negative number when no picture was added or nothing was painted.
    double openThroughDialog(const QString &path);
    // Program kind: reopens a saved row of the table (OpertaionFrame::reopenRecord). Returns ms from
    // the call to the end of the first viewport paint after it returned, or a negative number when
    // the row was not reopened or nothing was painted.
    double reopenRecord(const QString &table, const QString &row);
    // Naive kind: a naive picture with the same rectangle, pixmap (shared) and place as model.
    void addNaiveLike(const PictureGraphicItem *model);

    // Wheel steps (+1 up, -1 down) at the picture's centre, through the scene; false when the
    // picture did not change size accordingly.
    bool wheel(PictureGraphicItem *picture, int steps);
    // Drags the picture's rotation grip until the angle is angleDegrees; false if it is not.
    bool rotateTo(PictureGraphicItem *picture, int angleDegrees);
    // A move drag of the picture's inner area, one step at a time (scene units from the press).
    void beginMove(PictureGraphicItem *picture);
    void moveStep(const QPointF &offset);
    void endMove();
    // A left double click at a scene point, as it arrives through the scene: press, release,
    // double click, release (a pick on the picture there).
    void doubleClick(const QPointF &scenePos);
    // Ctrl + wheel notches on the viewport's centre (positive zooms in).
    void zoom(int notches);

    // The scene point at the viewport's centre, and the view scrolled to show one there.
    QPointF centre() const;
    void centreOn(const QPointF &scenePos);

    // ms to render the viewport into target (allocated by the caller, reused between frames).
    double renderViewport(QImage &target);
    // ms from a hover move over a picture on the viewport to the end of the repaint it causes;
    // negative when no paint followed. Alternates between two neighbouring pixels.
    double hoverStep();
    // ms from one step of a left-button drag on the viewport (alternately 3 pixels right and
    // back) to the end of the repaint it causes; the first call presses where the press moves the
    // topmost picture as a whole. Negative when there is no such place, no paint followed or the
    // picture did not move (takeProblem() says which). endDrag() releases the button.
    double dragStep();
    void endDrag();
    // Why the last failed frame failed, emptied by the call; empty when nothing was said.
    QString takeProblem();

private:
    std::unique_ptr<BenchWorkspacePrivate> d;
};
