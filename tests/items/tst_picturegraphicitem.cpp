// The picture item: its geometry driven by scene events, flags, signals, hover cursors, the
// scene's view of it after drags, and its painting (pixels, and against the plain full rescale).

#include "items/PictureGraphicItem.h"
#include "items/RotatableRect.h"
#include "tests/support/TestSupport.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace {

constexpr double Pi = 3.141592653589793;
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

using Path = QVector<QPointF>;

bool near(const QPointF &a, const QPointF &b, double eps = 1e-9)
{
    return std::abs(a.x() - b.x()) < eps && std::abs(a.y() - b.y()) < eps;
}

bool near(const QRectF &a, const QRectF &b, double eps = 1e-9)
{
    return near(a.topLeft(), b.topLeft(), eps) && near(a.bottomRight(), b.bottomRight(), eps);
}

QString str(const QPointF &p)
{
    return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'g', 10).arg(p.y(), 0, 'g', 10);
}

QString str(const QRectF &r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A pointer position, 70 from centre c, that the rotate step turns into the whole angle
// (it truncates toward zero, so aim half a degree to the safe side).
QPointF pointerForAngle(const QPointF &c, double angle)
{
    const double aim = (angle <= 180 ? angle - 0.5 : angle + 0.5) * Pi / 180;
    return c + 70 * QPointF(std::sin(aim), -std::cos(aim));
}

struct Fixture
{
    explicit Fixture(const QRectF &rect = QRectF(0, 0, 200, 100), const QPointF &pos = QPointF())
    {
        item = new PictureGraphicItem;
        item->setRect(rect, true);
        item->setPos(pos);
        scene.addItem(item);
    }
    QGraphicsScene scene;
    PictureGraphicItem *item; // owned by the scene
};

// Smooth content with a few hard edges: nearest-neighbour sampling at two different rates then
// differs only along the edges, which the pixel comparison's tolerance allows for.
QImage smoothImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(20, 60, 200));
    g.setColorAt(0.5, QColor(230, 200, 40));
    g.setColorAt(1, QColor(40, 180, 90));
    p.fillRect(img.rect(), g);
    p.fillRect(QRectF(w * 0.1, h * 0.15, w * 0.3, h * 0.25), QColor(250, 250, 250));
    p.fillRect(QRectF(w * 0.55, h * 0.6, w * 0.35, h * 0.3), QColor(10, 10, 10));
    return img;
}

QImage render(QGraphicsScene &scene, const QRectF &sceneRect, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    scene.render(&painter, QRectF(image.rect()), sceneRect, Qt::IgnoreAspectRatio);
    return image;
}

// The plain painting: the whole pixmap rescaled to the item's size on every paint.
class NaivePicture : public PictureGraphicItem
{
public:
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        QPen pen = painter->pen();
        pen.setWidth(2);
        pen.setColor(Qt::red);
        painter->setPen(pen);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->translate(outline().first());
        painter->rotate(angle());
        const QImage img = pixmap().scaled(QSize(qRound(size().width()), qRound(size().height())),
                                           Qt::KeepAspectRatio, Qt::FastTransformation)
                                   .toImage();
        painter->drawImage(itemRect(), img, QRectF(0, 0, img.width(), img.height()));
    }
};

// How far two renders of the same scene differ, over the pixels that either covers (not black).
struct Difference
{
    qint64 covered = 0;
    double offShare = 0; // share of covered pixels differing by more than 24 levels in a channel
    double mean = 0; // mean of the largest channel difference
};

Difference difference(const QImage &a, const QImage &b)
{
    qint64 covered = 0, off = 0, sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y);
            const QRgb pb = b.pixel(x, y);
            if (pa == qRgb(0, 0, 0) && pb == qRgb(0, 0, 0))
                continue;
            ++covered;
            const int diff = std::max({std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)),
                                       std::abs(qBlue(pa) - qBlue(pb))});
            sum += diff;
            if (diff > 24)
                ++off;
        }
    }
    Difference d;
    d.covered = covered;
    if (covered > 0) {
        d.offShare = double(off) / covered;
        d.mean = double(sum) / covered;
    }
    return d;
}

} // namespace

Q_DECLARE_METATYPE(Qt::MouseButton)
Q_DECLARE_METATYPE(RotatableRect::Zone)

class tst_PictureGraphicItem : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void geometryExamples_data();
    void geometryExamples();
    void editableFlags();
    void wheel_data();
    void wheel();
    void doubleClick_data();
    void doubleClick();
    void hoverCursor_data();
    void hoverCursor();
    void lockedHoverLeavesCursor();
    void gripArmsRotationForOtherButtons();
    void edgeDragKeepsDrawnPlace_data();
    void edgeDragKeepsDrawnPlace();
    void sceneFindsItemAfterDrag_data();
    void sceneFindsItemAfterDrag();
    void pressOutsideTheTurnedOutlineReachesBelow();
    void nonFiniteInputIgnored();
    void throughView();
    void sourceMapping_data();
    void sourceMapping();

    void paintFillsRotatedOutline_data();
    void paintFillsRotatedOutline();
    void paintGripWhileHovered();
    void paintStretchesOtherAspect();
    void paintMatchesFullRescale_data();
    void paintMatchesFullRescale();
    void screenCopyFollowsScreen();
    void copyFollowsMoves_data();
    void copyFollowsMoves();
    void paintInOffsetViewport();
    void setImageTakesDecodedImage();
};

void tst_PictureGraphicItem::construction()
{
    PictureGraphicItem item;
    QCOMPARE(item.opacity(), 0.7);
    QVERIFY(item.acceptHoverEvents());
    QCOMPARE(item.flags(), QGraphicsItem::GraphicsItemFlags());
    QCOMPARE(item.angle(), 0.0);
    QVERIFY(item.isEditable());
    QVERIFY(!item.isHovered());
    QCOMPARE(item.dragMode(), 0);
    QVERIFY(item.pixmap().isNull());
    QCOMPARE(item.itemType(), 102);
    QCOMPARE(item.size(), QSizeF(0, 0));
    QVERIFY(item.outline().isEmpty());
    QCOMPARE(item.boundingRect(), QRectF(-20, -20, 40, 40));
}

void tst_PictureGraphicItem::geometryExamples_data()
{
    QTest::addColumn<Path>("path"); // scene = item coordinates (pos starts at 0, 0); empty: no drag
    QTest::addColumn<int>("pressMode");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<double>("angle");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<QPolygonF>("outline"); // empty: checked against rect, angle and centre only
    QTest::addColumn<QPointF>("grip"); // centre of the rotated grip; null: not checked
    QTest::addColumn<QRectF>("bounds"); // null: not checked beyond its definition

    const QRectF r(0, 0, 200, 100);
    const QPolygonF flat({{0, 0}, {200, 0}, {200, 100}, {0, 100}, {0, 0}});
    const QPointF c(100, 50);
    const QRectF flatBounds(-20, -20, 240, 140);
    const QPointF gripAt(100, -15); // lower half of the grip: inside the bounds, so it takes presses

    QTest::newRow("200 x 100 as set")
            << Path() << -1 << r << c << 0.0 << QPointF() << flat << QPointF(100, -20) << flatBounds;
    QTest::newRow("turned to 90 by the grip")
            << Path {gripAt, {150, 50}} << 7 << r << c << 90.0 << QPointF()
            << QPolygonF({{150, -50}, {150, 150}, {50, 150}, {50, -50}, {150, -50}}) << QPointF(170, 50)
            << QRectF(30, -70, 140, 240);
    QTest::newRow("bottom-right corner square: no zone")
            << Path {{196, 96}} << 0 << r << c << 0.0 << QPointF() << flat << QPointF(100, -20) << flatBounds;
    QTest::newRow("left strip dragged to (-10, 50)")
            << Path {{4, 50}, {-10, 50}} << 1 << QRectF(0, 0, 220, 100) << QPointF(110, 50) << 0.0
            << QPointF(-10, 0) << QPolygonF({{0, 0}, {220, 0}, {220, 100}, {0, 100}, {0, 0}})
            << QPointF(110, -20) << QRectF(-20, -20, 260, 140);
    QTest::newRow("left strip pulled nearer the top-right corner: nothing")
            << Path {{4, 50}, {150, 50}} << 1 << r << c << 0.0 << QPointF() << flat << QPointF(100, -20)
            << flatBounds;
    QTest::newRow("rotate: pointer straight above") << Path {gripAt, {100, -30}} << 7 << r << c << 0.0
                                                    << QPointF() << flat << QPointF(100, -20) << flatBounds;
    QTest::newRow("rotate: pointer right") << Path {gripAt, {150, 50}} << 7 << r << c << 90.0 << QPointF()
                                           << QPolygonF() << QPointF(170, 50) << QRectF();
    QTest::newRow("rotate: pointer up right") << Path {gripAt, {150, 0}} << 7 << r << c << 45.0 << QPointF()
                                              << QPolygonF() << QPointF() << QRectF();
    QTest::newRow("rotate: (130, -30) gives 21") << Path {gripAt, {130, -30}} << 7 << r << c << 21.0
                                                 << QPointF() << QPolygonF() << QPointF() << QRectF();
    QTest::newRow("rotate: (70, -30) gives 339") << Path {gripAt, {70, -30}} << 7 << r << c << 339.0
                                                 << QPointF() << QPolygonF() << QPointF() << QRectF();
    QTest::newRow("move by (5, -3)") << Path {{100, 50}, {105, 47}} << 6 << r << c << 0.0 << QPointF(5, -3)
                                     << flat << QPointF(100, -20) << flatBounds;
}

void tst_PictureGraphicItem::geometryExamples()
{
    QFETCH(Path, path);
    QFETCH(int, pressMode);
    QFETCH(QRectF, rect);
    QFETCH(QPointF, centre);
    QFETCH(double, angle);
    QFETCH(QPointF, pos);
    QFETCH(QPolygonF, outline);
    QFETCH(QPointF, grip);
    QFETCH(QRectF, bounds);

    Fixture f;
    PictureGraphicItem *item = f.item;
    if (!path.isEmpty()) {
        TestSupport::sendSceneMouse(&f.scene, QEvent::GraphicsSceneMousePress, path.first(), Qt::LeftButton,
                                    Qt::LeftButton);
        QCOMPARE(item->dragMode(), pressMode);
        for (int i = 1; i < path.size(); ++i)
            TestSupport::sendSceneMouse(&f.scene, QEvent::GraphicsSceneMouseMove, path.at(i), Qt::NoButton,
                                        Qt::LeftButton, Qt::NoModifier, path.first());
        TestSupport::sendSceneMouse(&f.scene, QEvent::GraphicsSceneMouseRelease, path.last(), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier, path.first());
    }

    QVERIFY2(near(item->rect(), rect), qPrintable(str(item->rect())));
    QCOMPARE(item->size(), rect.size());
    QCOMPARE(item->itemRect(), QRectF(QPointF(0, 0), rect.size()));
    QVERIFY2(near(item->rotationCentre(), centre), qPrintable(str(item->rotationCentre())));
    QCOMPARE(item->angle(), angle);
    QCOMPARE(item->pos(), pos);

    const QPolygonF got = item->outline();
    QCOMPARE(got.size(), 5);
    QCOMPARE(got.first(), got.last());
    if (!outline.isEmpty()) {
        for (int i = 0; i < 5; ++i)
            QVERIFY2(near(got.at(i), outline.at(i), 1e-9), qPrintable(QString::number(i) + str(got.at(i))));
    }
    // Whatever the angle: the outline is the rectangle turned by it about the centre.
    QVERIFY(std::abs(QLineF(got.at(0), got.at(1)).length() - rect.width()) < 1e-9);
    QVERIFY(std::abs(QLineF(got.at(1), got.at(2)).length() - rect.height()) < 1e-9);
    QVERIFY(near((got.at(0) + got.at(2)) / 2, centre));
    const QPointF top = got.at(1) - got.at(0);
    QVERIFY(std::abs(std::atan2(top.y(), top.x()) - std::remainder(angle, 360) * Pi / 180) < 1e-9);

    const QPointF gripCentre
            = item->geometry().zonePolygon(RotatableRect::Zone::Grip).boundingRect().center();
    QVERIFY(std::abs(QLineF(gripCentre, centre).length() - 70) < 1e-9);
    if (!grip.isNull())
        QVERIFY2(near(gripCentre, grip), qPrintable(str(gripCentre)));
    QVERIFY(near(item->boundingRect(), got.boundingRect().adjusted(-20, -20, 20, 20)));
    if (!bounds.isNull())
        QVERIFY2(near(item->boundingRect(), bounds), qPrintable(str(item->boundingRect())));

    // The zones before rotation follow the rectangle alone.
    const QRectF now = item->rect();
    using Z = RotatableRect::Zone;
    const RotatableRect &g = item->geometry();
    QCOMPARE(g.zoneRect(Z::Inner), now.adjusted(8, 8, -8, -8));
    QCOMPARE(g.zoneRect(Z::Left), QRectF(now.x(), now.y(), 8, now.height() - 8));
    QCOMPARE(g.zoneRect(Z::Top), QRectF(now.x() + 8, now.y(), now.width() - 8, 8));
    QCOMPARE(g.zoneRect(Z::Right), QRectF(now.right() - 8, now.y() + 8, 8, now.height() - 16));
    QCOMPARE(g.zoneRect(Z::Bottom), QRectF(now.x(), now.bottom() - 8, now.width() - 8, 8));
    QCOMPARE(g.zoneRect(Z::Grip), QRectF(now.center().x() - 10, now.y() - 30, 20, 20));
}

void tst_PictureGraphicItem::editableFlags()
{
    Fixture f;
    using G = QGraphicsItem;
    f.item->setEditable(true);
    QCOMPARE(f.item->flags(), G::ItemIsMovable | G::ItemIsFocusable | G::ItemIsSelectable);
    TestSupport::sendSceneHover(&f.scene, QPointF(100, 50));
    QVERIFY(f.item->isHovered());
    f.item->setEditable(false);
    QVERIFY(!f.item->isEditable());
    QVERIFY(!f.item->isHovered());
    QCOMPARE(f.item->flags(), G::ItemIsFocusable | G::ItemIsSelectable);
    // Locked: drags change nothing.
    TestSupport::sceneDrag(&f.scene, QPointF(100, 50), QPointF(150, 80));
    TestSupport::sceneDrag(&f.scene, QPointF(4, 50), QPointF(-30, 50));
    QCOMPARE(f.item->pos(), QPointF(0, 0));
    QCOMPARE(f.item->rect(), QRectF(0, 0, 200, 100));
    f.item->setEditable(true);
    QCOMPARE(f.item->flags(), G::ItemIsMovable | G::ItemIsFocusable | G::ItemIsSelectable);
    TestSupport::sceneDrag(&f.scene, QPointF(100, 50), QPointF(150, 80));
    QCOMPARE(f.item->pos(), QPointF(50, 30));
}

void tst_PictureGraphicItem::wheel_data()
{
    QTest::addColumn<bool>("editable");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("step"); // 0: no signal
    QTest::newRow("up") << true << 120 << 1;
    QTest::newRow("down") << true << -120 << -1;
    QTest::newRow("small up") << true << 15 << 1;
    QTest::newRow("delta 0 counts as down") << true << 0 << -1;
    QTest::newRow("locked") << false << 120 << 0;
}

void tst_PictureGraphicItem::wheel()
{
    QFETCH(bool, editable);
    QFETCH(int, delta);
    QFETCH(int, step);
    Fixture f(QRectF(0, 0, 200, 100), QPointF(-762, -439));
    f.item->setEditable(editable);
    QSignalSpy spy(f.item, &PictureGraphicItem::signal_OnWheelChanged);
    TestSupport::sendSceneWheel(&f.scene, QPointF(-700, -400), delta);
    if (step == 0) {
        QCOMPARE(spy.count(), 0);
        return;
    }
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).value<PictureGraphicItem *>(), f.item);
    QCOMPARE(spy.first().at(1).toInt(), step);
}

void tst_PictureGraphicItem::doubleClick_data()
{
    QTest::addColumn<bool>("editable");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("editable, left") << true << Qt::LeftButton;
    QTest::newRow("locked, left") << false << Qt::LeftButton;
    QTest::newRow("locked, right") << false << Qt::RightButton;
    QTest::newRow("editable, middle") << true << Qt::MiddleButton;
}

// Picks come in item coordinates, whatever the lock and the button.
void tst_PictureGraphicItem::doubleClick()
{
    QFETCH(bool, editable);
    QFETCH(Qt::MouseButton, button);
    Fixture f(QRectF(0, 0, 600, 400), QPointF(-762, -439));
    f.item->setEditable(editable);
    QSignalSpy spy(f.item, &PictureGraphicItem::signal_OnSelectedPoint);
    TestSupport::sceneDoubleClick(&f.scene, QPointF(-500.5, -300.25), button);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).value<PictureGraphicItem *>(), f.item);
    QCOMPARE(spy.first().at(1).toPointF(), QPointF(261.5, 138.75));
    QCOMPARE(f.item->pos(), QPointF(-762, -439));
}

void tst_PictureGraphicItem::hoverCursor_data()
{
    QTest::addColumn<QPointF>("at"); // item coordinates of the 200 x 100 picture
    QTest::addColumn<Qt::CursorShape>("cursor");
    QTest::addColumn<int>("dragMode");
    QTest::addColumn<bool>("hovered");
    QTest::newRow("grip") << QPointF(100, -15) << Qt::PointingHandCursor << 7 << false;
    QTest::newRow("inner area") << QPointF(100, 50) << Qt::ArrowCursor << 0 << true;
    QTest::newRow("left strip") << QPointF(4, 50) << Qt::CrossCursor << 0 << true;
    QTest::newRow("right strip") << QPointF(196, 50) << Qt::CrossCursor << 0 << true;
    QTest::newRow("top strip") << QPointF(100, 4) << Qt::CrossCursor << 0 << true;
    QTest::newRow("bottom strip") << QPointF(100, 96) << Qt::CrossCursor << 0 << true;
    QTest::newRow("bottom-right corner") << QPointF(196, 96) << Qt::ArrowCursor << 0 << true;
    QTest::newRow("margin beside the picture") << QPointF(-10, 50) << Qt::ArrowCursor << 0 << false;
}

void tst_PictureGraphicItem::hoverCursor()
{
    QFETCH(QPointF, at);
    QFETCH(Qt::CursorShape, cursor);
    QFETCH(int, dragMode);
    QFETCH(bool, hovered);
    Fixture f(QRectF(0, 0, 200, 100), QPointF(30, 40));
    // Start from a cursor no zone sets, so every row shows a change.
    f.item->setCursor(Qt::WaitCursor);
    TestSupport::sendSceneHover(&f.scene, at + QPointF(30, 40));
    QCOMPARE(f.item->cursor().shape(), cursor);
    QCOMPARE(f.item->dragMode(), dragMode);
    QCOMPARE(f.item->isHovered(), hovered);
    // Leaving resets the cursor and the hovered flag.
    TestSupport::sendSceneHover(&f.scene, QPointF(600, 600));
    QCOMPARE(f.item->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!f.item->isHovered());
}

void tst_PictureGraphicItem::lockedHoverLeavesCursor()
{
    Fixture f;
    TestSupport::sendSceneHover(&f.scene, QPointF(4, 50));
    QCOMPARE(f.item->cursor().shape(), Qt::CrossCursor);
    f.item->setEditable(false);
    TestSupport::sendSceneHover(&f.scene, QPointF(100, 50));
    TestSupport::sendSceneHover(&f.scene, QPointF(100, -15));
    QCOMPARE(f.item->cursor().shape(), Qt::CrossCursor);
    QCOMPARE(f.item->dragMode(), 0);
    QVERIFY(!f.item->isHovered());
    TestSupport::sendSceneHover(&f.scene, QPointF(600, 600));
    QCOMPARE(f.item->cursor().shape(), Qt::ArrowCursor);
}

// Resting on the grip arms the rotation; a right-button drag then turns the picture, but only
// once the item takes such presses (ItemIsMovable, after setEditable(true)).
void tst_PictureGraphicItem::gripArmsRotationForOtherButtons()
{
    Fixture f;
    TestSupport::sendSceneHover(&f.scene, QPointF(100, -15));
    QCOMPARE(f.item->dragMode(), 7);
    TestSupport::scenePathDrag(&f.scene, {{100, -15}, {150, 50}}, Qt::RightButton);
    QCOMPARE(f.item->angle(), 0.0);

    f.item->setEditable(true);
    TestSupport::sendSceneHover(&f.scene, QPointF(100, -15));
    QCOMPARE(f.item->dragMode(), 7);
    TestSupport::scenePathDrag(&f.scene, {{100, -15}, {150, 50}}, Qt::RightButton);
    QCOMPARE(f.item->angle(), 90.0);
    QCOMPARE(f.item->dragMode(), 0);
}

void tst_PictureGraphicItem::edgeDragKeepsDrawnPlace_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<RotatableRect::Zone>("strip");
    QTest::addColumn<double>("pull"); // pointer movement away from the centre
    using Zone = RotatableRect::Zone;
    for (double angle : {0.0, 30.0, 200.0}) {
        for (Zone strip : {Zone::Left, Zone::Top, Zone::Right, Zone::Bottom}) {
            for (double pull : {25.0, -30.0})
                QTest::addRow("%g deg, mode %d, %s", angle, int(RotatableRect::dragModeOf(strip)),
                              pull > 0 ? "outwards" : "inwards")
                        << angle << strip << pull;
        }
    }
}

// An edge drag draws the picture where the rectangle's own edge step puts it, while the rectangle
// stays at the item origin: position, size and angle alone then say where the picture is drawn.
void tst_PictureGraphicItem::edgeDragKeepsDrawnPlace()
{
    QFETCH(double, angle);
    QFETCH(RotatableRect::Zone, strip);
    QFETCH(double, pull);
    Fixture f(QRectF(0, 0, 200, 100), QPointF(40, 30));
    PictureGraphicItem *item = f.item;
    if (angle != 0)
        TestSupport::scenePathDrag(&f.scene, {{140, 15}, pointerForAngle(QPointF(140, 80), angle)});
    QCOMPARE(item->angle(), angle);

    const QPointF pos = item->pos();
    // Item coordinates before the drag: the middle of the strip, and a pointer moved away from
    // (or towards) the centre from there.
    const QPointF from = item->geometry().zonePolygon(strip).boundingRect().center();
    const QPointF to = from + QLineF(QPointF(), from - item->rotationCentre()).unitVector().p2() * pull;
    RotatableRect expected = item->geometry();
    QVERIFY(expected.edgeDrag(RotatableRect::dragModeOf(strip), to));

    TestSupport::scenePathDrag(&f.scene, {pos + from, pos + to});
    QCOMPARE(item->rect().topLeft(), QPointF(0, 0));
    QVERIFY(near(QPointF(item->size().width(), item->size().height()),
                 QPointF(expected.rect().width(), expected.rect().height())));
    QCOMPARE(item->angle(), angle);
    const QPolygonF drawn = item->mapToScene(item->outline());
    for (int i = 0; i < 5; ++i)
        QVERIFY2(near(drawn.at(i), pos + expected.outline().at(i), 1e-9), qPrintable(str(drawn.at(i))));
    const QPointF centre = pos + expected.rotationCentre();
    QVERIFY(near(item->mapToScene(item->rotationCentre()), centre, 1e-9));
    QVERIFY(near(item->pos() + QPointF(item->size().width(), item->size().height()) / 2, centre, 1e-9));
}

void tst_PictureGraphicItem::sceneFindsItemAfterDrag_data()
{
    QTest::addColumn<Path>("path");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QPointF>("nowThere"); // scene points; null: none
    QTest::addColumn<QPointF>("noLongerThere");
    const QRectF r(0, 0, 200, 100);
    QTest::newRow("moved right by 300 in two steps")
            << Path {{100, 50}, {250, 50}, {400, 50}} << QPointF(300, 0) << r << QPointF(480, 50)
            << QPointF(10, 50);
    QTest::newRow("widened by the left strip") << Path {{4, 50}, {-40, 50}, {-300, 50}} << QPointF(-300, 0)
                                               << QRectF(0, 0, 800, 100) << QPointF(-310, 50) << QPointF();
    QTest::newRow("narrowed about the centre by the right strip")
            << Path {{196, 50}, {160, 50}} << QPointF(40, 0) << QRectF(0, 0, 120, 100) << QPointF()
            << QPointF(-15, 50);
    QTest::newRow("turned upright by the grip")
            << Path {{100, -15}, {150, 50}} << QPointF() << r << QPointF(100, 165) << QPointF(-10, 50);
}

// After each drag the scene's index knows the new bounding rectangle (prepareGeometryChange).
void tst_PictureGraphicItem::sceneFindsItemAfterDrag()
{
    QFETCH(Path, path);
    QFETCH(QPointF, pos);
    QFETCH(QRectF, rect);
    QFETCH(QPointF, nowThere);
    QFETCH(QPointF, noLongerThere);
    Fixture f;
    // A fine index, built before the drag: an item whose bounds change behind the scene's back
    // stays filed under its old place and is not found at its new one.
    f.scene.setSceneRect(-1000, -1000, 2000, 2000);
    f.scene.setBspTreeDepth(10);
    QCoreApplication::processEvents();
    QVERIFY(f.scene.items(QPointF(100, 50)).contains(f.item));
    if (!noLongerThere.isNull())
        QVERIFY(f.scene.items(noLongerThere).contains(f.item));
    if (!nowThere.isNull())
        QVERIFY(!f.scene.items(nowThere).contains(f.item));
    TestSupport::scenePathDrag(&f.scene, path);
    QCoreApplication::processEvents();
    QCOMPARE(f.item->pos(), pos);
    QCOMPARE(f.item->rect(), rect);
    if (!nowThere.isNull())
        QVERIFY(f.scene.items(nowThere).contains(f.item));
    if (!noLongerThere.isNull())
        QVERIFY(!f.scene.items(noLongerThere).contains(f.item));
}

// A turned picture's bounding rectangle reaches past its corners; a press there belongs to the
// picture drawn beneath, which moves, while the turned one stays where it is.
void tst_PictureGraphicItem::pressOutsideTheTurnedOutlineReachesBelow()
{
    Fixture f(QRectF(0, 0, 200, 100), QPointF(100, 100));
    TestSupport::scenePathDrag(&f.scene, {{200, 85}, pointerForAngle(QPointF(200, 150), 30)});
    QCOMPARE(f.item->angle(), 30.0);
    auto *below = new PictureGraphicItem;
    below->setRect(QRectF(0, 0, 60, 40), true);
    below->setPos(60, 40);
    below->setZValue(-1);
    f.scene.addItem(below);

    // Scene point (95, 65): inside the turned picture's bounds, outside what it draws.
    const QPointF press(95, 65);
    QVERIFY(f.item->sceneBoundingRect().contains(press));
    QVERIFY(!f.item->drawnAreaContains(f.item->mapFromScene(press)));
    const QPointF topPos = f.item->pos();
    TestSupport::scenePathDrag(&f.scene, {press, press + QPointF(20, 0), press + QPointF(40, 0)});
    QCOMPARE(below->pos(), QPointF(100, 40));
    QCOMPARE(f.item->pos(), topPos);
    QCOMPARE(f.item->angle(), 30.0);

    // Inside the turned picture a press is still its own.
    TestSupport::scenePathDrag(&f.scene, {{200, 150}, {210, 150}});
    QCOMPARE(f.item->pos(), topPos + QPointF(10, 0));
    QCOMPARE(below->pos(), QPointF(100, 40));
}

void tst_PictureGraphicItem::nonFiniteInputIgnored()
{
    Fixture f;
    f.item->setRect(QRectF(NaN, 0, 10, 10), true);
    f.item->setRect(QRectF(0, 0, std::numeric_limits<double>::infinity(), 10), false);
    QCOMPARE(f.item->rect(), QRectF(0, 0, 200, 100));
    QCOMPARE(f.item->size(), QSizeF(200, 100));
    // Pointer positions that are not numbers, in each kind of drag.
    for (const QPointF &start : {QPointF(100, 50), QPointF(4, 50), QPointF(100, -15)}) {
        TestSupport::sendSceneMouse(&f.scene, QEvent::GraphicsSceneMousePress, start, Qt::LeftButton,
                                    Qt::LeftButton);
        for (const QPointF &bad : {QPointF(NaN, NaN), QPointF(NaN, 50), QPointF(Inf, -Inf)}) {
            // Built here: the support helper rounds positions to screen points, which NaN cannot be.
            QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
            move.setScenePos(bad);
            move.setLastScenePos(start);
            move.setButtons(Qt::LeftButton);
            move.setButtonDownScenePos(Qt::LeftButton, start);
            QCoreApplication::sendEvent(&f.scene, &move);
        }
        TestSupport::sendSceneMouse(&f.scene, QEvent::GraphicsSceneMouseRelease, start, Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier, start);
        QCOMPARE(f.item->pos(), QPointF(0, 0));
        QCOMPARE(f.item->rect(), QRectF(0, 0, 200, 100));
        QCOMPARE(f.item->angle(), 0.0);
    }
    for (const QPointF &p : f.item->outline())
        QVERIFY(std::isfinite(p.x()) && std::isfinite(p.y()));
}

// Real view: a double click, a drag and a wheel turn sent to the viewport.
void tst_PictureGraphicItem::throughView()
{
    QGraphicsScene scene(-100, -100, 600, 400);
    auto *item = new PictureGraphicItem;
    item->setRect(QRectF(0, 0, 200, 100), true);
    item->setPos(40, 30);
    scene.addItem(item);
    QGraphicsView view(&scene);
    view.resize(640, 440);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QWidget *vp = view.viewport();

    QSignalSpy picks(item, &PictureGraphicItem::signal_OnSelectedPoint);
    const QPoint at = view.mapFromScene(QPointF(140, 80));
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(picks.count(), 1);
    QVERIFY(near(picks.first().at(1).toPointF(), view.mapToScene(at) - item->pos(), 1e-6));

    TestSupport::sendViewportMouse(vp, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    TestSupport::sendViewportMouse(vp, QEvent::MouseMove, at + QPoint(15, 5), Qt::NoButton, Qt::LeftButton);
    TestSupport::sendViewportMouse(vp, QEvent::MouseMove, at + QPoint(30, 10), Qt::NoButton, Qt::LeftButton);
    TestSupport::sendViewportMouse(vp, QEvent::MouseButtonRelease, at + QPoint(30, 10), Qt::LeftButton,
                                   Qt::NoButton);
    QCOMPARE(item->pos(), QPointF(70, 40));

    QSignalSpy wheel(item, &PictureGraphicItem::signal_OnWheelChanged);
    const QPoint wat = view.mapFromScene(QPointF(150, 80));
    QWheelEvent turn(QPointF(wat), QPointF(vp->mapToGlobal(wat)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &turn);
    QCOMPARE(wheel.count(), 1);
    QCOMPARE(wheel.first().at(1).toInt(), -1);
}

// What a workspace wheel step does to a picture: 10 % about its centre.
static void wheelStep(PictureGraphicItem *item, int step)
{
    const QSizeF s = item->size();
    const double k = step > 0 ? 1.1 : 0.9;
    item->setPos(item->pos() + QPointF(s.width(), s.height()) * (step > 0 ? -0.05 : 0.05));
    item->setRect(QRectF(0, 0, k * s.width(), k * s.height()), true);
}

void tst_PictureGraphicItem::sourceMapping_data()
{
    QTest::addColumn<bool>("edge"); // first a left-strip drag by 10 outwards
    QTest::addColumn<double>("turn"); // then a turn by the grip to this angle (0: none)
    QTest::addColumn<QVector<int>>("wheel"); // then these workspace wheel steps
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QPointF>("pos"); // expected state, from which the test works out the mapping
    QTest::addColumn<QRectF>("rect");

    const QPointF at(40, 30); // where the fixture puts the picture
    const QSize loaded(1000, 500); // one fifth: five source pixels per scene unit
    const QRectF r(0, 0, 200, 100);
    // 1.1 * 1.1 * 0.9 of the size; each step keeps the centre (140, 80).
    const QSizeF wheeled(200 * 1.1 * 1.1 * 0.9, 100 * 1.1 * 1.1 * 0.9);
    const QPointF wheeledPos(140 - wheeled.width() / 2, 80 - wheeled.height() / 2);
    // The left strip pulled 10 out: the picture is 10 wider and its left edge 10 further left.
    const QPointF edgedPos = at + QPointF(-10, 0);
    const QRectF edged(0, 0, 220, 100);
    const QVector<int> none;

    QTest::newRow("unturned") << false << 0.0 << none << loaded << at << r;
    QTest::newRow("turned 21") << false << 21.0 << none << loaded << at << r;
    QTest::newRow("turned 90") << false << 90.0 << none << loaded << at << r;
    QTest::newRow("turned 339") << false << 339.0 << none << loaded << at << r;
    QTest::newRow("wheel-scaled up, up, down")
            << false << 0.0 << QVector<int> {1, 1, -1} << loaded << wheeledPos << QRectF(QPointF(), wheeled);
    QTest::newRow("turned 21, then wheel-scaled up, up, down")
            << false << 21.0 << QVector<int> {1, 1, -1} << loaded << wheeledPos << QRectF(QPointF(), wheeled);
    QTest::newRow("edge-resized by the left strip") << true << 0.0 << none << loaded << edgedPos << edged;
    QTest::newRow("edge-resized, then turned 339") << true << 339.0 << none << loaded << edgedPos << edged;
    QTest::newRow("source of another aspect and odd size, turned 90")
            << false << 90.0 << none << QSize(999, 333) << at << r;
}

// Source pixels to scene and back, against the mapping worked out here from the picture's state:
// the source stretched over the rectangle, turned about its centre, moved by the position.
void tst_PictureGraphicItem::sourceMapping()
{
    QFETCH(bool, edge);
    QFETCH(double, turn);
    QFETCH(QVector<int>, wheel);
    QFETCH(QSize, source);
    QFETCH(QPointF, pos);
    QFETCH(QRectF, rect);

    Fixture f(QRectF(0, 0, 200, 100), QPointF(40, 30));
    QImage image(source, QImage::Format_RGB32);
    image.fill(Qt::gray);
    f.item->setImage(std::move(image));
    if (edge) {
        const QPointF strip = f.item->pos() + QPointF(4, 50);
        TestSupport::sceneDrag(&f.scene, strip, strip - QPointF(14, 0), Qt::LeftButton, 1);
    }
    if (turn != 0) {
        const QPointF c = f.item->pos() + f.item->rotationCentre();
        const QPointF grip = f.item->pos() + QPointF(f.item->rect().center().x(), f.item->rect().top() - 15);
        TestSupport::sceneDrag(&f.scene, grip, pointerForAngle(c, turn), Qt::LeftButton, 1);
    }
    for (int step : wheel)
        wheelStep(f.item, step);
    const double angle = turn;
    QCOMPARE(f.item->angle(), angle);
    QVERIFY2(near(f.item->pos(), pos), qPrintable(str(f.item->pos())));
    QVERIFY2(near(f.item->rect(), rect), qPrintable(str(f.item->rect())));

    const double a = angle * Pi / 180;
    const QPointF c = rect.center();
    auto expected = [&](const QPointF &s) {
        const QPointF v = rect.topLeft()
                + QPointF(s.x() * rect.width() / source.width(), s.y() * rect.height() / source.height()) - c;
        return pos + c
                + QPointF(std::cos(a) * v.x() - std::sin(a) * v.y(),
                          std::sin(a) * v.x() + std::cos(a) * v.y());
    };
    const double w = source.width();
    const double h = source.height();
    const QVector<QPointF> sourcePoints {{0, 0},         {w, 0},          {w, h},
                                         {0, h},         {0.5, 0.5},      {w - 0.5, h - 0.5},
                                         {w / 2, h / 2}, {123.25, 77.75}, {w * 0.7 + 0.1, h * 0.2 - 0.3}};
    for (const QPointF &s : sourcePoints) {
        const QPointF scene = f.item->mapSourceToScene(s);
        QVERIFY2(near(scene, expected(s)),
                 qPrintable(str(s) + " -> " + str(scene) + ", not " + str(expected(s))));
        const QPointF back = f.item->mapSceneToSource(expected(s));
        QVERIFY2(near(back, s), qPrintable(str(expected(s)) + " -> " + str(back) + ", not " + str(s)));
    }
    // The source's corners are the outline's: what paint covers is what the mapping names.
    const QPolygonF outline = f.item->outline();
    for (int i = 0; i < 4; ++i)
        QVERIFY(near(f.item->mapSourceToScene(sourcePoints.at(i)), f.item->mapToScene(outline.at(i))));
    // The drawn area holds a point exactly when its source pixel lies in the source; the margin
    // of the grown bounding rectangle around it does not.
    for (const QPointF &s : {QPointF(0.5, 0.5), QPointF(w - 0.5, h - 0.5), QPointF(w / 2, h / 2),
                             QPointF(-2, h / 2), QPointF(w / 2, h + 2), QPointF(w + 2, -2)}) {
        const bool inside = s.x() >= 0 && s.y() >= 0 && s.x() <= w && s.y() <= h;
        const QPointF itemPoint = f.item->mapFromScene(expected(s));
        QVERIFY(f.item->boundingRect().contains(itemPoint));
        QVERIFY2(f.item->drawnAreaContains(itemPoint) == inside, qPrintable(str(s)));
    }
}

void tst_PictureGraphicItem::paintFillsRotatedOutline_data()
{
    QTest::addColumn<double>("angle");
    QTest::newRow("unturned") << 0.0;
    QTest::newRow("30") << 30.0;
    QTest::newRow("90") << 90.0;
    QTest::newRow("339") << 339.0;
}

// A flat colour at opacity 0.7 over black fills the turned rectangle and nothing else.
void tst_PictureGraphicItem::paintFillsRotatedOutline()
{
    QFETCH(double, angle);
    Fixture f(QRectF(0, 0, 200, 100), QPointF(100, 100));
    QImage flat(64, 32, QImage::Format_RGB32);
    flat.fill(QColor(0, 200, 250));
    f.item->setPixmap(QPixmap::fromImage(flat));
    if (angle != 0)
        TestSupport::scenePathDrag(&f.scene, {{200, 85}, pointerForAngle(QPointF(200, 150), angle)});
    QCOMPARE(f.item->angle(), angle);
    // The release leaves the pointer over the picture; take it away so no grip is drawn.
    TestSupport::sendSceneHover(&f.scene, QPointF(1000, 1000));
    QVERIFY(!f.item->isHovered());
    const QImage shown = render(f.scene, QRectF(0, 0, 400, 300), QSize(400, 300));

    // Inside by more than 1.5 units: the blend; outside by more than 1.5: untouched black.
    const QPointF c = f.item->rotationCentre() + f.item->pos();
    const double a = -angle * Pi / 180;
    int inside = 0, wrongInside = 0, wrongOutside = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QPointF p = QPointF(x + 0.5, y + 0.5) - c;
            // Back into the unturned frame centred on the picture.
            const double u = std::cos(a) * p.x() - std::sin(a) * p.y();
            const double v = std::sin(a) * p.x() + std::cos(a) * p.y();
            const double out = std::max(std::abs(u) - 100, std::abs(v) - 50);
            const QColor px(shown.pixel(x, y));
            if (out < -1.5) {
                ++inside;
                if (std::abs(px.red() - 0) > 2 || std::abs(px.green() - 140) > 2
                    || std::abs(px.blue() - 175) > 2)
                    ++wrongInside;
            } else if (out > 1.5 && px != QColor(Qt::black)) {
                ++wrongOutside;
            }
        }
    }
    QVERIFY(inside > 190 * 90);
    QCOMPARE(wrongInside, 0);
    QCOMPARE(wrongOutside, 0);
}

void tst_PictureGraphicItem::paintGripWhileHovered()
{
    Fixture f(QRectF(0, 0, 200, 100), QPointF(100, 100));
    auto redAround = [](const QImage &img, QPointF p) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const QColor c(img.pixel(int(p.x()) + dx, int(p.y()) + dy));
                if (c.red() > 120 && c.green() < 40 && c.blue() < 40)
                    return true;
            }
        }
        return false;
    };
    // The grip ring: radius 10 about 20 above the top edge's middle, in scene (= image) pixels.
    const QPointF g(200, 80);
    auto ringIsRed = [&](const QImage &img) {
        int red = 0;
        for (int k = 0; k < 12; ++k)
            red += redAround(img, g + 10 * QPointF(std::cos(k * Pi / 6), std::sin(k * Pi / 6))) ? 1 : 0;
        return red;
    };
    const QRectF area(0, 0, 400, 300);
    QCOMPARE(ringIsRed(render(f.scene, area, QSize(400, 300))), 0);
    // A null pixmap still shows the grip while hovered.
    TestSupport::sendSceneHover(&f.scene, QPointF(200, 150));
    QVERIFY(f.item->isHovered());
    const QImage hovered = render(f.scene, area, QSize(400, 300));
    QCOMPARE(ringIsRed(hovered), 12);
    QCOMPARE(QColor(hovered.pixel(200, 150)), QColor(Qt::black));
    TestSupport::sendSceneHover(&f.scene, QPointF(390, 290));
    QCOMPARE(ringIsRed(render(f.scene, area, QSize(400, 300))), 0);
}

// A 1 x 2 pixmap (red over blue) on a 200 x 100 picture covers the whole rectangle.
void tst_PictureGraphicItem::paintStretchesOtherAspect()
{
    Fixture f(QRectF(0, 0, 200, 100), QPointF(0, 0));
    QImage two(1, 2, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(255, 0, 0));
    two.setPixel(0, 1, qRgb(0, 0, 255));
    f.item->setPixmap(QPixmap::fromImage(two));
    const QImage shown = render(f.scene, QRectF(0, 0, 200, 100), QSize(200, 100));
    for (int x : {2, 100, 197}) {
        QCOMPARE(QColor(shown.pixel(x, 5)), QColor(178, 0, 0));
        QCOMPARE(QColor(shown.pixel(x, 45)), QColor(178, 0, 0));
        QCOMPARE(QColor(shown.pixel(x, 55)), QColor(0, 0, 178));
        QCOMPARE(QColor(shown.pixel(x, 95)), QColor(0, 0, 178));
    }
}

void tst_PictureGraphicItem::paintMatchesFullRescale_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSizeF>("rect");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("scale"); // device pixels per scene unit
    QTest::addColumn<double>("maxOffShare");
    QTest::addColumn<double>("maxMean");
    // The part of the area around the picture that is rendered, in fractions of that area:
    // (0, 0, 1, 1) is all of it; a smaller part leaves the rest of the picture off the device.
    QTest::addColumn<QRectF>("part");
    const QRectF all(0, 0, 1, 1);
    QTest::newRow("as loaded, 1:1") << QSize(1000, 500) << QSizeF(200, 100) << 0.0 << 1.0 << 0.02 << 2.0
                                    << all;
    // Rows enough for the copy to be filled on several threads, at an odd size: one to one, the
    // copy and the full rescale sample the same source pixels, so no pixel may differ.
    QTest::newRow("odd size 1:1, rows on several threads")
            << QSize(1003, 701) << QSizeF(1003, 701) << 0.0 << 1.0 << 0.0 << 0.001 << all;
    QTest::newRow("turned 339, odd size, rows on several threads")
            << QSize(1003, 701) << QSizeF(1003, 701) << 339.0 << 1.0 << 0.02 << 2.0 << all;
    QTest::newRow("turned 30") << QSize(1000, 500) << QSizeF(200, 100) << 30.0 << 1.0 << 0.02 << 2.0 << all;
    QTest::newRow("odd size, 339") << QSize(640, 480) << QSizeF(157.4, 118.1) << 339.0 << 1.0 << 0.02 << 2.0
                                   << all;
    QTest::newRow("zoomed out to half, 90")
            << QSize(3001, 2001) << QSizeF(600, 400) << 90.0 << 0.5 << 0.02 << 2.0 << all;
    QTest::newRow("zoomed in 2.5: source drawn as is")
            << QSize(300, 150) << QSizeF(200, 100) << 21.0 << 2.5 << 0.02 << 2.0 << all;
    // Turned, the source not twice as dense as the device: the painter draws the source itself,
    // in bands on several threads; the bands' seams must not show.
    QTest::newRow("turned 30, source 1.44x the device's pixels")
            << QSize(1200, 800) << QSizeF(1000, 666.7) << 30.0 << 1.0 << 0.02 << 2.0 << all;
    QTest::newRow("turned 200, magnified 1.3")
            << QSize(900, 700) << QSizeF(600, 466.7) << 200.0 << 1.3 << 0.02 << 2.0 << all;
    QTest::newRow("after wheel steps, 0.8")
            << QSize(1200, 800) << QSizeF(240 * 1.331, 160 * 1.331) << 45.0 << 0.8 << 0.02 << 2.0 << all;
    // Grown past the device: only the part on it is copied, and it must look the same.
    QTest::newRow("grown past the device, middle") << QSize(4000, 2000) << QSizeF(2000, 1000) << 0.0 << 1.0
                                                   << 0.02 << 2.0 << QRectF(0.4, 0.4, 0.15, 0.2);
    QTest::newRow("grown past the device, corner, zoomed 0.7")
            << QSize(4000, 2000) << QSizeF(2000, 1000) << 0.0 << 0.7 << 0.02 << 2.0
            << QRectF(0.02, 0.04, 0.2, 0.3);
    QTest::newRow("grown past the device, turned 30") << QSize(4000, 2000) << QSizeF(2000, 1000) << 30.0
                                                      << 0.9 << 0.02 << 2.0 << QRectF(0.45, 0.4, 0.1, 0.2);
    // Unturned at scales that put the picture's edges between device pixels, and magnified past
    // the source: the copy is sampled at device pixel centres either way.
    QTest::newRow("between pixels, 0.73")
            << QSize(1000, 500) << QSizeF(200, 100) << 0.0 << 0.73 << 0.02 << 2.0 << all;
    QTest::newRow("magnified past the source, 3.3")
            << QSize(300, 150) << QSizeF(200, 100) << 0.0 << 3.3 << 0.02 << 2.0 << QRectF(0.1, 0.2, 0.7, 0.5);
    QTest::newRow("zoomed in 2.77 on a part") << QSize(6000, 4000) << QSizeF(1200, 800) << 0.0 << 2.77 << 0.02
                                              << 2.0 << QRectF(0.3, 0.3, 0.2, 0.2);
    // After an edge drag the aspect ratios differ; the full rescale then keeps the source's
    // aspect ratio in its intermediate image and so holds fewer rows (here 118 for 393 shown)
    // that the painter stretches: coarser steps along one side than the screen copy, which
    // samples every shown row. Looser bound for that case.
    QTest::newRow("other aspect after an edge drag, 339")
            << QSize(640, 480) << QSizeF(157.4, 393.2) << 339.0 << 1.0 << 0.04 << 6.0 << all;
}

// Same picture, same geometry: the screen-sized copy against the whole pixmap rescaled to the
// item's size on every paint. Both sample nearest-neighbour, at different rates where the screen
// shows the picture at another size than the item's, so single pixels along hard edges may
// differ. Tolerance (unless a row states otherwise): at most 2 % of the covered pixels differ by
// more than 24 levels in a channel, and the mean difference is below 2 levels.
void tst_PictureGraphicItem::paintMatchesFullRescale()
{
    QFETCH(QSize, source);
    QFETCH(QSizeF, rect);
    QFETCH(double, angle);
    QFETCH(double, scale);
    QFETCH(double, maxOffShare);
    QFETCH(double, maxMean);
    QFETCH(QRectF, part);

    const QPixmap pixmap = QPixmap::fromImage(smoothImage(source.width(), source.height()));
    QImage shown[2];
    QSize copySize;
    for (int which = 0; which < 2; ++which) {
        QGraphicsScene scene;
        PictureGraphicItem *item = which == 0 ? new PictureGraphicItem : new NaivePicture;
        item->setRect(QRectF(QPointF(0, 0), rect), true);
        item->setPixmap(pixmap);
        item->setPos(100, 100);
        scene.addItem(item);
        if (angle != 0) {
            const QPointF c = item->rotationCentre() + item->pos();
            TestSupport::scenePathDrag(
                    &scene, {item->pos() + QPointF(rect.width() / 2, -15), pointerForAngle(c, angle)});
        }
        QCOMPARE(item->angle(), angle);
        TestSupport::sendSceneHover(&scene, QPointF(1e5, 1e5));
        QVERIFY(!item->isHovered());
        const QRectF around = item->sceneBoundingRect().adjusted(-5, -5, 5, 5);
        const QRectF area(around.x() + part.x() * around.width(), around.y() + part.y() * around.height(),
                          part.width() * around.width(), part.height() * around.height());
        shown[which] = render(scene, area, (area.size() * scale).toSize());
        if (which == 0)
            copySize = item->screenCopySize();
    }
    QCOMPARE(shown[0].size(), shown[1].size());

    const Difference diff = difference(shown[0], shown[1]);
    if (part == QRectF(0, 0, 1, 1)) {
        const double expectedArea = rect.width() * rect.height() * scale * scale;
        QVERIFY2(diff.covered > 0.9 * expectedArea, qPrintable(QString::number(diff.covered)));
    } else {
        // A part inside the picture: covered throughout, and the copy kept is bounded by the
        // device (the turned device's bounding box in the picture frame), not by the picture.
        const qint64 devicePixels = qint64(shown[0].width()) * shown[0].height();
        QVERIFY2(diff.covered > 0.95 * devicePixels, qPrintable(QString::number(diff.covered)));
        QVERIFY(!copySize.isEmpty());
        QVERIFY2(qint64(copySize.width()) * copySize.height() <= 3 * devicePixels,
                 qPrintable(QStringLiteral("copy %1 x %2 for a device of %3 pixels")
                                    .arg(copySize.width())
                                    .arg(copySize.height())
                                    .arg(devicePixels)));
    }
    QVERIFY2(diff.offShare <= maxOffShare && diff.mean < maxMean,
             qPrintable(QStringLiteral("%1 %% off, mean %2").arg(100 * diff.offShare).arg(diff.mean)));
}

// What is kept between paints: the part of the picture on the device, one pixel per device
// pixel, whatever the source's own size; bounded by the device.
void tst_PictureGraphicItem::screenCopyFollowsScreen()
{
    Fixture f(QRectF(0, 0, 200, 100), QPointF(0, 0));
    f.item->setPixmap(QPixmap::fromImage(smoothImage(800, 400)));
    QVERIFY(f.item->screenCopySize().isEmpty());
    const QRectF area(-20, -20, 240, 140);
    render(f.scene, area, QSize(240, 140));
    QCOMPARE(f.item->screenCopySize(), QSize(200, 100));
    render(f.scene, area, QSize(60, 35));
    QCOMPARE(f.item->screenCopySize(), QSize(50, 25));
    // 5x wide, half high: past the source's 800 columns, still one pixel per device pixel.
    render(f.scene, area, QSize(240 * 5, 70));
    QCOMPARE(f.item->screenCopySize(), QSize(1000, 50));
    render(f.scene, area, QSize(240 * 4, 140 * 4));
    QCOMPARE(f.item->screenCopySize(), QSize(800, 400));
    // Larger than the device (a quarter of the picture's area shown at 2x): at a new size the
    // part on the device only; moved, the part on the device with a margin of a sixteenth of the
    // device on each side, also after a further move; at a new size again the part only.
    render(f.scene, QRectF(50, 25, 100, 50), QSize(200, 100));
    QCOMPARE(f.item->screenCopySize(), QSize(200, 100));
    f.item->setPos(1, 0);
    render(f.scene, QRectF(50, 25, 100, 50), QSize(200, 100));
    QCOMPARE(f.item->screenCopySize(), QSize(200 + 2 * 12, 100 + 2 * 6));
    f.item->setPos(-1, 0);
    render(f.scene, QRectF(50, 25, 100, 50), QSize(200, 100));
    QCOMPARE(f.item->screenCopySize(), QSize(200 + 2 * 12, 100 + 2 * 6));
    render(f.scene, QRectF(50, 25, 100, 50), QSize(180, 90));
    QCOMPARE(f.item->screenCopySize(), QSize(180, 90));
    f.item->setPos(0, 0);
    // Turned: the device pixels of the turned outline's bounding box.
    TestSupport::scenePathDrag(&f.scene, {{100, -15}, {150, 0}});
    QCOMPARE(f.item->angle(), 45.0);
    const QRectF bounds = f.item->boundingRect();
    render(f.scene, bounds, (bounds.size() / 4).toSize());
    const QRectF turned = QTransform::fromScale(0.25, 0.25)
                                  .mapRect(f.item->outline().boundingRect().translated(-bounds.topLeft()));
    const QSize copy = f.item->screenCopySize();
    QVERIFY2(std::abs(copy.width() - turned.width()) <= 2 && std::abs(copy.height() - turned.height()) <= 2,
             qPrintable(QStringLiteral("%1 x %2").arg(copy.width()).arg(copy.height())));
    f.item->setPixmap(QPixmap::fromImage(smoothImage(80, 40)));
    QVERIFY(f.item->screenCopySize().isEmpty());
}

void tst_PictureGraphicItem::copyFollowsMoves_data()
{
    QTest::addColumn<QSizeF>("rect");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("scale"); // device pixels per scene unit
    QTest::addColumn<QList<QPointF>>("moves"); // scene units, one render after each
    const QList<QPointF> whole {{3, 0}, {-3, 0}, {0, 7}, {11, -2}};
    const QList<QPointF> fractions {{0.4, 0}, {0.3, 0.25}, {-1.45, 0.1}};
    QTest::newRow("whole pixels, 1:1") << QSizeF(200, 100) << 0.0 << 1.0 << whole;
    QTest::newRow("fractions, 0.73") << QSizeF(200, 100) << 0.0 << 0.73 << (whole + fractions);
    QTest::newRow("turned 30, whole pixels") << QSizeF(200, 100) << 30.0 << 1.0 << whole;
    QTest::newRow("turned 30, fractions") << QSizeF(200, 100) << 30.0 << 1.0 << fractions;
    // Larger than the device: moves within the copy's margin, then past it.
    QTest::newRow("grown past the device")
            << QSizeF(2000, 1000) << 0.0 << 1.0
            << QList<QPointF> {{3, 0}, {20, 5}, {-300, 0}, {0, -120}, {0.5, 0}};
    QTest::newRow("grown past the device, turned 30")
            << QSizeF(2000, 1000) << 30.0 << 1.0 << QList<QPointF> {{3, 0}, {-300, 40}, {2, 2}};
}

// The copy is kept while a move shifts the picture by whole device pixels and stays within it,
// and rebuilt otherwise: after any sequence of moves the picture shows what a picture placed
// there at once shows.
void tst_PictureGraphicItem::copyFollowsMoves()
{
    QFETCH(QSizeF, rect);
    QFETCH(double, angle);
    QFETCH(double, scale);
    QFETCH(QList<QPointF>, moves);

    const QPixmap pixmap = QPixmap::fromImage(smoothImage(1000, 500));
    const QRectF area(-50, -50, 400, 300);
    const QSize device = (area.size() * scale).toSize();
    auto place = [&](QGraphicsScene &scene, const QPointF &pos) {
        auto *item = new PictureGraphicItem;
        item->setRect(QRectF(QPointF(0, 0), rect), true);
        item->setPixmap(pixmap);
        item->setPos(pos);
        scene.addItem(item);
        if (angle != 0) {
            const QPointF c = item->rotationCentre() + item->pos();
            TestSupport::scenePathDrag(
                    &scene, {item->pos() + QPointF(rect.width() / 2, -15), pointerForAngle(c, angle)});
        }
        TestSupport::sendSceneHover(&scene, QPointF(1e5, 1e5));
        return item;
    };
    const QPointF start = rect.width() > area.width() ? QPointF(-700, -300) : QPointF(60, 40);
    QGraphicsScene moved;
    PictureGraphicItem *item = place(moved, start);
    QCOMPARE(item->angle(), angle);
    render(moved, area, device);
    for (const QPointF &step : moves) {
        item->setPos(item->pos() + step);
        const QImage shown = render(moved, area, device);
        QGraphicsScene fresh;
        place(fresh, item->pos());
        const QImage expected = render(fresh, area, device);
        // A turned copy is drawn by the painter at another place inside the copy when it was
        // rebuilt elsewhere, and its rounding may move a channel by a level; a stale copy shows
        // the picture's edges a pixel off instead.
        const int worst = TestSupport::largestDifference(shown, expected);
        QVERIFY2(worst <= (angle != 0 ? 1 : 0),
                 qPrintable(QStringLiteral("%1 levels off after the move to (%2, %3)")
                                    .arg(worst)
                                    .arg(item->pos().x())
                                    .arg(item->pos().y())));
    }
}

// On screen the viewport lies inside its window at an offset, and its painter maps to the
// window's backing store. The part of a large picture that is copied must be the part in the
// viewport: the window's pixels show the same as with the full rescale, up to the edges.
void tst_PictureGraphicItem::paintInOffsetViewport()
{
    const QPixmap pixmap = QPixmap::fromImage(smoothImage(3000, 1500));
    QImage shown[2];
    for (int which = 0; which < 2; ++which) {
        QGraphicsScene scene(-2000, -2000, 4000, 4000);
        scene.setBackgroundBrush(Qt::black);
        PictureGraphicItem *item = which == 0 ? new PictureGraphicItem : new NaivePicture;
        item->setRect(QRectF(0, 0, 1500, 750), true);
        item->setPixmap(pixmap);
        item->setPos(-750, -375);
        scene.addItem(item);
        QWidget window;
        window.resize(520, 400);
        QGraphicsView view(&scene, &window);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setGeometry(90, 70, 400, 300);
        view.centerOn(0, 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        view.viewport()->repaint();
        shown[which] = window.screen()->grabWindow(window.winId()).toImage().copy(QRect(90, 70, 400, 300));
        QCOMPARE(shown[which].size(), QSize(400, 300));
        if (which == 0)
            QVERIFY(!item->screenCopySize().isEmpty());
    }
    const Difference diff = difference(shown[0], shown[1]);
    QVERIFY2(diff.covered > 0.99 * 400 * 300, qPrintable(QString::number(diff.covered)));
    QVERIFY2(diff.offShare <= 0.02 && diff.mean < 2.0,
             qPrintable(QStringLiteral("%1 %% off, mean %2").arg(100 * diff.offShare).arg(diff.mean)));
}

void tst_PictureGraphicItem::setImageTakesDecodedImage()
{
    const QImage source = TestSupport::makeTestImage(300, 200, 7);
    QImage decoded = source;
    Fixture viaImage;
    viaImage.item->setImage(std::move(decoded));
    QCOMPARE(viaImage.item->pixmap().size(), QSize(300, 200));
    Fixture viaPixmap;
    viaPixmap.item->setPixmap(QPixmap::fromImage(source));
    const QRectF area(-20, -20, 240, 140);
    QCOMPARE(render(viaImage.scene, area, QSize(240, 140)), render(viaPixmap.scene, area, QSize(240, 140)));
    Fixture empty;
    QVERIFY(render(viaImage.scene, area, QSize(240, 140)) != render(empty.scene, area, QSize(240, 140)));
}

TARNWICK_TEST_MAIN(tst_PictureGraphicItem)
#include "tst_picturegraphicitem.moc"
