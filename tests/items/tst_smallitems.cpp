// The item base, the point, the background and the coordinate grid.

#include "items/BackImageQGraphics.h"
#include "items/CoordinateGraphicItem.h"
#include "items/IItemQGraphics.h"
#include "items/ImageDecodeTask.h"
#include "items/LineItem.h"
#include "items/PictureGraphicItem.h"
#include "items/PointItem.h"
#include "items/SelectCircleItem.h"
#include "tests/items/PaintRecorder.h"
#include "tests/support/TestSupport.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Every concrete item, as the QObject the meta-object sees, with its item-base part.
struct AnyItem
{
    // The two pointers name one object at different addresses. Delete through one of them only.
    QObject *object;
    IItemQGraphics *base;
};

// Returning the same pointer twice lets the compiler convert it to each base with the right
// address adjustment. The item belongs to no scene, so the caller must delete it.
AnyItem make(const QString &name)
{
    if (name == QLatin1String("PictureGraphicItem")) {
        auto *i = new PictureGraphicItem;
        return {i, i};
    }
    if (name == QLatin1String("LineItem")) {
        auto *i = new LineItem;
        return {i, i};
    }
    if (name == QLatin1String("SelectCircleItem")) {
        auto *i = new SelectCircleItem;
        return {i, i};
    }
    if (name == QLatin1String("PointItem")) {
        auto *i = new PointItem;
        return {i, i};
    }
    if (name == QLatin1String("BackImageQGraphics")) {
        auto *i = new BackImageQGraphics;
        return {i, i};
    }
    // Any name not matched above ends here; a misspelt row would show in kinds(), where the class
    // name is compared.
    auto *i = new CoordinateGraphicItem;
    return {i, i};
}

// Source and target have the same size, so for a rectangle of whole units nothing is scaled: image
// pixel (x, y) shows the scene at the rectangle's top left plus (x, y). The fill colour remains
// where no item paints.
QImage render(QGraphicsScene &scene, const QRectF &sceneRect, QColor fill = Qt::black)
{
    QImage image(sceneRect.size().toSize(), QImage::Format_ARGB32);
    image.fill(fill);
    QPainter painter(&image);
    scene.render(&painter, QRectF(image.rect()), sceneRect);
    return image;
}

} // namespace

// The items are checked in three ways: by the paint calls a PaintRecorder collects, by pixels
// rendered from a scene, and by mouse events sent to a scene. Slots ending in _data supply the
// rows for the slot of the same name.
class tst_SmallItems : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void baseSize_data();
    void baseSize();
    void baseRefusesNonFiniteSize();

    void pointGeometryAndFlags();
    void pointPaint_data();
    void pointPaint();
    void pointLetsEventsThrough();

    void backgroundPlacement();
    void backgroundStretches();
    void backgroundDrawsNothingWithoutSizeOrPixmap();
    void backgroundTakesNoMouse();
    void backgroundFromDecodeTask();

    void decodeTaskPixels_data();
    void decodeTaskPixels();
    void decodeTaskTakesOverPrefetch();

    void coordinateGrid_data();
    void coordinateGrid();
};

void tst_SmallItems::kinds_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("itemType");
    // Only picture, background and grid carry a tag of their own. Line, handle and point share 0,
    // so itemType() cannot tell those three apart.
    QTest::newRow("picture") << "PictureGraphicItem" << 102;
    QTest::newRow("background") << "BackImageQGraphics" << 100;
    QTest::newRow("coordinate grid") << "CoordinateGraphicItem" << 101;
    QTest::newRow("line") << "LineItem" << 0;
    QTest::newRow("handle") << "SelectCircleItem" << 0;
    QTest::newRow("point") << "PointItem" << 0;
}

// Meta-object casts to the class itself and to "IItemQGraphics" (the item-base part, which sits
// at another address than the QObject part); the kind tag; type() is left at QGraphicsItem's.
void tst_SmallItems::kinds()
{
    QFETCH(QString, className);
    QFETCH(int, itemType);
    AnyItem item = make(className);
    // Deleting through the item base works because QGraphicsItem, beneath it, has a virtual
    // destructor; it also frees the item when a check below returns early.
    std::unique_ptr<IItemQGraphics> owner(item.base);

    QCOMPARE(QString::fromLatin1(item.object->metaObject()->className()), className);
    QCOMPARE(item.object->qt_metacast(className.toLatin1().constData()), static_cast<void *>(item.object));
    // The lookup goes by class name and returns a bare void pointer, so the caller must cast it to
    // exactly the type it asked for.
    void *basePart = item.object->qt_metacast("IItemQGraphics");
    QVERIFY(basePart != nullptr);
    QCOMPARE(basePart, static_cast<void *>(item.base));
    QVERIFY(basePart != static_cast<void *>(item.object));
    // This cast is sound only because the address is that of the item-base part. Applied to the
    // QObject address it would make the virtual calls go through the wrong table.
    QCOMPARE(static_cast<IItemQGraphics *>(basePart)->itemType(), itemType);
    QCOMPARE(item.base->type(), int(QGraphicsItem::UserType)); // not overridden
    // The name lookup knows the direct item base but not the QGraphicsItem under it, so code
    // holding a QObject has to ask for "IItemQGraphics".
    QVERIFY(item.object->qt_metacast("QGraphicsItem") == nullptr);
}

void tst_SmallItems::baseSize_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("asSize");
    QTest::newRow("30 x 40 as two doubles") << QSizeF(30, 40) << false;
    QTest::newRow("30 x 40 as QSizeF") << QSizeF(30, 40) << true;
    // The base neither clamps nor swaps negative sides, so code using the size can meet a
    // rectangle that is not normalised.
    QTest::newRow("negative width stored unchanged") << QSizeF(-5, 10) << false;
    QTest::newRow("negative height as QSizeF") << QSizeF(12.5, -7) << true;
}

void tst_SmallItems::baseSize()
{
    QFETCH(QSizeF, size);
    QFETCH(bool, asSize);
    // The background suits a test of the base because it starts at size zero and its bounds are
    // simply itemRect(), whereas the point and the handle centre theirs on the origin.
    BackImageQGraphics item;
    QCOMPARE(item.size(), QSizeF(0, 0));
    QCOMPARE(item.itemRect(), QRectF(0, 0, 0, 0));
    if (asSize)
        item.setSize(size);
    else
        item.setSize(size.width(), size.height());
    QCOMPARE(item.size(), size);
    QCOMPARE(item.itemRect(), QRectF(0, 0, size.width(), size.height()));
    QCOMPARE(item.boundingRect(), QRectF(0, 0, size.width(), size.height()));
}

void tst_SmallItems::baseRefusesNonFiniteSize()
{
    // A point starts with a size of 5 x 5, so a refused call can be told from one that reset the
    // size to zero.
    PointItem item;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One bad side refuses the whole call: neither the valid 3 here nor the valid 4 in the next
    // call is taken over. Both overloads have to make the check.
    item.setSize(nan, 3);
    item.setSize(QSizeF(4, std::numeric_limits<double>::infinity()));
    QCOMPARE(item.size(), QSizeF(5, 5));
    QCOMPARE(item.boundingRect(), QRectF(-2.5, -2.5, 5, 5));
}

void tst_SmallItems::pointGeometryAndFlags()
{
    PointItem point;
    QCOMPARE(point.size(), QSizeF(5, 5));
    QCOMPARE(point.boundingRect(), QRectF(-2.5, -2.5, 5, 5));
    // With no flags the point can be neither dragged nor selected. Qt's default press handling
    // ignores the event for such an item, and the scene then offers it to the item below.
    QCOMPARE(point.flags(), QGraphicsItem::GraphicsItemFlags());
    QVERIFY(!point.acceptHoverEvents());
    QVERIFY(point.text().isEmpty());
    point.setText(QStringLiteral("P1"));
    QCOMPARE(point.text(), QStringLiteral("P1"));
    // The label lies outside the dot and does not grow the bounds.
    QCOMPARE(point.boundingRect(), QRectF(-2.5, -2.5, 5, 5));
}

void tst_SmallItems::pointPaint_data()
{
    QTest::addColumn<QString>("label");
    QTest::newRow("no label: the dot only") << QString();
    QTest::newRow("labelled P3") << QStringLiteral("P3");
}

void tst_SmallItems::pointPaint()
{
    QFETCH(QString, label);
    PointItem point;
    point.setText(label);
    PaintRecorder rec;
    recordPaint(&point, rec);

    const QVector<PaintOp> ellipses = rec.ops(PaintOp::Ellipse);
    QCOMPARE(ellipses.size(), 1);
    QCOMPARE(ellipses.first().rect, QRectF(-2.5, -2.5, 5, 5));
    QCOMPARE(ellipses.first().brush.color(), QColor(Qt::red));
    QCOMPARE(ellipses.first().brush.style(), Qt::SolidPattern);
    QCOMPARE(ellipses.first().pen.color(), QColor(Qt::red));
    QCOMPARE(ellipses.first().pen.widthF(), 1.0);

    const QVector<PaintOp> texts = rec.ops(PaintOp::Text);
    // Without a label there must be no text call at all, not even one with an empty string;
    // returning here also keeps first() off an empty list.
    if (label.isEmpty()) {
        QCOMPARE(rec.all().size(), 1);
        return;
    }
    QCOMPARE(texts.size(), 1);
    QCOMPARE(texts.first().text, label);
    // Baseline start at the truncated upper-right corner of the 5 x 5 bounds.
    QCOMPARE(texts.first().point, QPointF(2, -2));
    QCOMPARE(texts.first().pen.color(), QColor(Qt::red));
}

// A point over a picture: a double click and a drag on it go to the picture beneath.
void tst_SmallItems::pointLetsEventsThrough()
{
    QGraphicsScene scene;
    auto *picture = new PictureGraphicItem;
    picture->setRect(QRectF(0, 0, 200, 100), true);
    scene.addItem(picture);
    auto *point = new PointItem;
    point->setPos(100, 50);
    point->setText(QStringLiteral("P1"));
    scene.addItem(point);
    // Makes sure the point really is on top, so that it is asked first and the events below reach
    // the picture only because the point lets them go.
    QCOMPARE(scene.items(QPointF(100, 50)).first(), static_cast<QGraphicsItem *>(point));

    QSignalSpy picks(picture, &PictureGraphicItem::signal_OnSelectedPoint);
    TestSupport::sceneDoubleClick(&scene, QPointF(100, 50));
    QCOMPARE(picks.count(), 1);
    // The picture still sits at the scene's origin, so its own coordinates and the scene's agree
    // here.
    QCOMPARE(picks.first().at(1).toPointF(), QPointF(100, 50));

    TestSupport::sceneDrag(&scene, QPointF(100, 50), QPointF(110, 40));
    QCOMPARE(point->pos(), QPointF(100, 50));
    // The picture took the whole drag of (10, -10), while the point, which is not its child,
    // stayed behind.
    QCOMPARE(picture->pos(), QPointF(10, -10));
}

void tst_SmallItems::backgroundPlacement()
{
    const QPixmap pixmap(QStringLiteral(":/darkstyle/img_background.png"));
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.size(), QSize(2165, 919));
    QGraphicsScene scene;
    auto *background = new BackImageQGraphics;
    background->setPixmap(pixmap);
    // Before the owner sets a size nothing is covered, pixmap or not.
    QCOMPARE(background->boundingRect(), QRectF(0, 0, 0, 0));
    // setPixmap() leaves the size alone, so the owner has to pass it on.
    background->setSize(pixmap.width(), pixmap.height());
    // Both sides are odd and the division is in whole numbers: 2165 / 2 gives 1082 and 919 / 2
    // gives 459. The background is thus half a unit off centre but starts on a whole one, which
    // lets its pixels be drawn without resampling.
    background->setPos(-(pixmap.width() / 2), -(pixmap.height() / 2));
    scene.addItem(background);
    QCOMPARE(background->pos(), QPointF(-1082, -459));
    QCOMPARE(background->sceneBoundingRect(), QRectF(-1082, -459, 2165, 919));
    QCOMPARE(scene.itemsBoundingRect(), QRectF(-1082, -459, 2165, 919));

    // Drawn one to one at its own size.
    const QImage shown = render(scene, QRectF(-1082, -459, 2165, 919));
    // Both images are brought to one format before their pixels are compared.
    const QImage source = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // The points include the first and the last pixel, where a shift or a scale slightly off one
    // would show first; (1082, 459) is the scene's origin.
    for (const QPoint &p :
         {QPoint(0, 0), QPoint(53, 60), QPoint(1082, 459), QPoint(2164, 918), QPoint(700, 300)})
        QCOMPARE(QColor(shown.pixel(p)), QColor(source.pixel(p)));
}

// A 2 x 1 pixmap (red | blue) over 100 x 10: each colour fills its half, aspect ratio not kept.
void tst_SmallItems::backgroundStretches()
{
    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(255, 0, 0));
    two.setPixel(1, 0, qRgb(0, 0, 255));
    QGraphicsScene scene;
    auto *background = new BackImageQGraphics;
    background->setPixmap(QPixmap::fromImage(two));
    // The pixmap is scaled by 50 across and by 10 down, so the colours meet at x = 50.
    background->setSize(100, 10);
    scene.addItem(background);
    const QImage shown = render(scene, QRectF(0, 0, 100, 10));
    // Column 49 is the last red one and 50 the first blue one; checking both sides of the seam
    // rules out blending between the two source pixels.
    for (int x : {0, 20, 49}) {
        QCOMPARE(QColor(shown.pixel(x, 0)), QColor(Qt::red));
        QCOMPARE(QColor(shown.pixel(x, 9)), QColor(Qt::red));
    }
    for (int x : {50, 80, 99}) {
        QCOMPARE(QColor(shown.pixel(x, 0)), QColor(Qt::blue));
        QCOMPARE(QColor(shown.pixel(x, 9)), QColor(Qt::blue));
    }
}

void tst_SmallItems::backgroundDrawsNothingWithoutSizeOrPixmap()
{
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    {
        // Only setPixmap() is called, so the size is still zero. A draw call is allowed here as
        // long as its target is empty.
        BackImageQGraphics unsized;
        unsized.setPixmap(QPixmap::fromImage(red));
        PaintRecorder rec;
        recordPaint(&unsized, rec);
        // Whatever it asks for lands on an empty rectangle.
        for (const PaintOp &op : rec.all())
            QVERIFY(op.rect.isEmpty());
    }
    {
        // The opposite case, a size but no pixmap, is held to more: no paint call may be made.
        BackImageQGraphics nullPixmap;
        nullPixmap.setSize(40, 40);
        PaintRecorder rec;
        recordPaint(&nullPixmap, rec);
        QVERIFY(rec.all().isEmpty());
    }
}

// A press on the background is left to the view: no item grabs the mouse, nothing moves.
void tst_SmallItems::backgroundTakesNoMouse()
{
    QGraphicsScene scene;
    auto *background = new BackImageQGraphics;
    background->setSize(200, 200);
    scene.addItem(background);
    QVERIFY(!background->acceptHoverEvents());
    QCOMPARE(background->flags(), QGraphicsItem::GraphicsItemFlags());
    TestSupport::sendSceneMouse(&scene, QEvent::GraphicsSceneMousePress, QPointF(50, 50), Qt::LeftButton,
                                Qt::LeftButton);
    // With no grabber the scene leaves the press unaccepted, and a view is free to use it for a
    // drag of its own.
    QCOMPARE(scene.mouseGrabberItem(), nullptr);
    TestSupport::sceneDrag(&scene, QPointF(50, 50), QPointF(90, 90));
    QCOMPARE(background->pos(), QPointF(0, 0));
}

void tst_SmallItems::coordinateGrid_data()
{
    QTest::addColumn<QSizeF>("size"); // empty: never set
    QTest::addColumn<double>("unit");
    QTest::addColumn<QVector<int>>("firstLines");
    QTest::addColumn<QRectF>("leftBand");
    QTest::addColumn<QRectF>("topBand");
    // The unit follows from the width alone, as (width - 20) / 200: 1020 gives 5, 1000 gives 4.9,
    // and a width of 0 gives -0.1. The bands are 50 thick and start at (-50, -50), so each is 50
    // longer than the side it runs along.
    QTest::newRow("1020 x 800: whole unit 5") << QSizeF(1020, 800) << 5.0 << QVector<int> {5, 10, 15, 20, 25}
                                              << QRectF(-50, -50, 50, 850) << QRectF(-50, -50, 1070, 50);
    QTest::newRow("1000 wide: unit 4.9, truncated positions")
            << QSizeF(1000, 300) << 4.9 << QVector<int> {4, 9, 14, 19, 24} << QRectF(-50, -50, 50, 350)
            << QRectF(-50, -50, 1050, 50);
    // A default QSizeF is invalid, which coordinateGrid() takes as the sign to skip setSize(). All
    // five positions, from -0.1 to -0.5, truncate to 0.
    QTest::newRow("size never set: unit -0.1") << QSizeF() << -0.1 << QVector<int> {0, 0, 0, 0, 0}
                                               << QRectF(-50, -50, 50, 50) << QRectF(-50, -50, 50, 50);
}

void tst_SmallItems::coordinateGrid()
{
    QFETCH(QSizeF, size);
    QFETCH(double, unit);
    QFETCH(QVector<int>, firstLines);
    QFETCH(QRectF, leftBand);
    QFETCH(QRectF, topBand);

    CoordinateGraphicItem grid;
    // The unit is worked out while painting; until then it reads 1. Everything below that uses
    // gridUnit() therefore has to come after recordPaint().
    QCOMPARE(grid.gridUnit(), 1.0);
    if (size.isValid())
        grid.setSize(size);
    const QSizeF s = grid.size();
    QCOMPARE(grid.boundingRect(), QRectF(-50, -50, s.width() + 50, s.height() + 50));
    PaintRecorder rec;
    recordPaint(&grid, rec);
    QVERIFY(qFuzzyCompare(grid.gridUnit(), unit));
    const double end = 200 * grid.gridUnit();

    const QVector<PaintOp> rects = rec.ops(PaintOp::Rect);
    QCOMPARE(rects.size(), 2);
    QCOMPARE(rects.at(0).rect, leftBand);
    QCOMPARE(rects.at(1).rect, topBand);
    QCOMPARE(rects.at(0).brush.color(), QColor(36, 37, 38));

    const QVector<PaintOp> lines = rec.ops(PaintOp::Line);
    // The order is fixed: two axes, then 200 vertical lines from index 2, then 200 horizontal ones
    // from index 202.
    QCOMPARE(lines.size(), 2 + 200 + 200);
    QCOMPARE(lines.at(0).line, QLineF(0, 0, end, 0));
    QCOMPARE(lines.at(1).line, QLineF(0, 0, 0, end));
    QCOMPARE(lines.at(0).pen.widthF(), 2.0);
    QCOMPARE(lines.at(0).pen.capStyle(), Qt::SquareCap);
    QCOMPARE(lines.at(0).pen.joinStyle(), Qt::BevelJoin);
    for (int i = 0; i < 200; ++i) {
        const QLineF vertical = lines.at(2 + i).line;
        const QLineF horizontal = lines.at(202 + i).line;
        // Each position is the product truncated, not the previous line plus a step, so rounding
        // does not build up. With unit 4.9 the fifth line is at 24.5, drawn at 24.
        const int expected = int((i + 1) * grid.gridUnit());
        // The hand-written positions check the formula itself, which would otherwise be compared
        // only with its own copy in the grid.
        if (i < firstLines.size())
            QCOMPARE(expected, firstLines.at(i));
        QCOMPARE(vertical, QLineF(expected, 0, expected, end));
        QCOMPARE(horizontal, QLineF(0, expected, end, expected));
        // Every fifth line is the opaque major colour, the others translucent.
        const int alpha = (i + 1) % 5 == 0 ? 255 : 120;
        QCOMPARE(lines.at(2 + i).pen.color().alpha(), alpha);
        QCOMPARE(lines.at(202 + i).pen.color().alpha(), alpha);
        // With a negative unit the end is -20 and lies before the start, so the limits have to be
        // sorted first.
        QVERIFY(expected >= qMin(0.0, end) && expected <= qMax(0.0, end));
    }

    // "0" and 40 numbers per axis, in the major colour, at baseline starts.
    const QVector<PaintOp> texts = rec.ops(PaintOp::Text);
    // The texts come as the "0", then the 40 numbers along the top, then the 40 down the left
    // side.
    QCOMPARE(texts.size(), 1 + 40 + 40);
    QCOMPARE(texts.at(0).text, QStringLiteral("0"));
    QCOMPARE(texts.at(0).point, QPointF(-30, 10));
    for (int k = 0; k < 40; ++k) {
        // The numbers count grid lines, not scene units. With unit 4.9 the first pair reads "5"
        // and belongs to position 24, so it is drawn at (18, -6) and (-30, 30).
        const int i = 5 * (k + 1);
        const int at = int(i * grid.gridUnit());
        QCOMPARE(texts.at(1 + k).text, QString::number(i));
        QCOMPARE(texts.at(1 + k).point, QPointF(at - 6, -6));
        QCOMPARE(texts.at(41 + k).text, QString::number(i));
        QCOMPARE(texts.at(41 + k).point, QPointF(-30, at + 6));
        QCOMPARE(texts.at(1 + k).pen.color(), QColor(255, 255, 255, 255));
    }
}

// A background handed a decode still under way paints what one handed the pixmap paints.
void tst_SmallItems::backgroundFromDecodeTask()
{
    const QString path = QStringLiteral(":/darkstyle/img_background.png");
    QImage shown[2];
    for (int which = 0; which < 2; ++which) {
        QGraphicsScene scene(0, 0, 400, 200);
        auto *back = new BackImageQGraphics;
        // The unique_ptr hands the task over to the background, so the test keeps no access to it.
        if (which == 0)
            back->setPixmap(std::make_unique<ImageDecodeTask>(path));
        else
            back->setPixmap(QPixmap(path));
        back->setSize(400, 200);
        scene.addItem(back);
        shown[which] = QImage(400, 200, QImage::Format_RGB32);
        shown[which].fill(Qt::black);
        QPainter p(&shown[which]);
        scene.render(&p, QRectF(0, 0, 400, 200), QRectF(0, 0, 400, 200));
    }
    // Only the source of the pixmap differs between the two turns, so the images have to agree in
    // every pixel.
    QVERIFY(shown[0] == shown[1]);
    BackImageQGraphics pending;
    pending.setPixmap(std::make_unique<ImageDecodeTask>(path));
    // No paint comes before this call, so pixmap() itself has to deliver the finished picture and
    // not a null one while the decode is running.
    QCOMPARE(pending.pixmap().toImage(), QPixmap(path).toImage());
}

void tst_SmallItems::decodeTaskPixels_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("opaque grid (RGB)") << QStringLiteral(":/darkstyle/img_background.png");
    QTest::newRow("logo with transparency") << QStringLiteral(":/darkstyle/logo.png");
    QTest::newRow("small icon") << QStringLiteral(":/darkstyle/open.png");
    QTest::newRow("missing") << QStringLiteral(":/darkstyle/no-such-picture.png");
}

// The task's pixels are the pixmap's that Qt would make from the file itself, in the same format,
// so that the pixmap made from them needs no conversion.
void tst_SmallItems::decodeTaskPixels()
{
    QFETCH(QString, path);
    // Qt's own loading of the same file is the reference, so the test holds whatever pixel format
    // the platform uses for pixmaps.
    const QPixmap expected(path);
    ImageDecodeTask task(path);
    // The size is asked for before take(), as an owner would need it for layout. For a file that
    // does not exist it is empty.
    if (expected.isNull())
        QVERIFY(task.size().isEmpty());
    else
        QCOMPARE(task.size(), expected.size());
    const QImage image = task.take();
    QCOMPARE(image.isNull(), expected.isNull());
    if (!expected.isNull()) {
        QCOMPARE(image.format(), expected.toImage().format());
        QCOMPARE(QPixmap::fromImage(image).toImage(), expected.toImage());
    }
    // take() gives the image away, so a second call returns a null image; a caller that needs it
    // again must keep it.
    QVERIFY(task.take().isNull());
}

void tst_SmallItems::decodeTaskTakesOverPrefetch()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("grey.png"));
    // Eight-bit grey is not a format pixmaps normally use, so the comparison with QPixmap below
    // also shows that the task converts what it has read.
    QVERIFY(TestSupport::makeTestImage(64, 48, 3).convertToFormat(QImage::Format_Grayscale8).save(path));
    // Prefetching returns nothing to hold on to; a later task finds the result by giving the same
    // path.
    ImageDecodeTask::prefetch(path);
    ImageDecodeTask first(path);
    const QImage taken = first.take();
    QCOMPARE(taken.size(), QSize(64, 48));
    QCOMPARE(taken, QPixmap(path).toImage());
    // Taken over once: with the file gone, a later task for the path decodes anew and finds none.
    QVERIFY(QFile::remove(path));
    // Had the prefetched image been kept after the first task, this one would still deliver it
    // although the file is gone.
    ImageDecodeTask second(path);
    QVERIFY(second.take().isNull());
}

TARNWICK_TEST_MAIN(tst_SmallItems)
#include "tst_smallitems.moc"
