// The loupe over the workspace view: what its crosshair shows is what a double click picks, it
// draws the items magnified and the pictures opaque and smooth, it stays beside the pointer, and
// the user's choice (M) is remembered.

#include "items/BackImageQGraphics.h"
#include "items/LineItem.h"
#include "items/MagnifiedPaint.h"
#include "items/PictureGraphicItem.h"
#include "items/PointItem.h"
#include "items/SelectCircleItem.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/view/ElementsGraphicsView.h"
#include "workspace/view/Loupe.h"

#include <QAction>
#include <QGraphicsScene>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

namespace {

constexpr double Pi = 3.141592653589793;

using WorkspaceTest::viewportMouse;

// A view as the workspace has it, over a scene of its own, shown and active (shortcuts need that).
struct Fixture
{
    Fixture()
        : scene(-1000, -800, 2000, 1600)
    {
        view.setScene(&scene);
        view.resize(800, 600);
        view.show();
        view.activateWindow();
        loupe = view.loupe();
    }
    QGraphicsScene scene;
    ElementsGraphicsView view;
    Loupe *loupe = nullptr; // owned by the view
};

// A locked picture whose source is black but for one white pixel.
PictureGraphicItem *addDarkPicture(QGraphicsScene *scene, const QSize &source, const QPoint &bright,
                                   const QRectF &rect)
{
    QImage image(source, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setPixel(bright, qRgb(255, 255, 255));
    auto *picture = new PictureGraphicItem;
    picture->setRect(rect, true);
    picture->setImage(std::move(image));
    scene->addItem(picture);
    return picture;
}

// Turns an editable picture to a whole angle by its grip, as the user does (the step truncates
// toward zero, so the pointer aims half a degree to the safe side).
void turnByGrip(QGraphicsScene *scene, PictureGraphicItem *picture, double angle)
{
    const QRectF r = picture->rect();
    const QPointF centre = picture->pos() + r.center();
    const QPointF grip = picture->pos() + QPointF(r.center().x(), r.top() - 15);
    const double aim = (angle <= 180 ? angle - 0.5 : angle + 0.5) * Pi / 180;
    TestSupport::sceneDrag(scene, grip, centre + 70 * QPointF(std::sin(aim), -std::cos(aim)), Qt::LeftButton,
                           1);
}

// Centroid of the blue channel above the loupe's own dark fill, over the magnified area (its rim
// left out). The crosshair has no blue in it, so the blue shows the picture alone.
QPointF blueCentroid(const QImage &image, double *peak, int *partial)
{
    double sum = 0, sx = 0, sy = 0;
    *peak = 0;
    *partial = 0;
    for (int y = 1; y < Loupe::Side - 1; ++y) {
        for (int x = 1; x < Loupe::Side - 1; ++x) {
            const int blue = qBlue(image.pixel(x, y));
            const double w = std::max(0, blue - 30);
            *peak = std::max(*peak, double(blue));
            if (blue > 40 && blue < 215)
                ++*partial;
            sum += w;
            sx += w * (x + 0.5);
            sy += w * (y + 0.5);
        }
    }
    return sum > 0 ? QPointF(sx / sum, sy / sum) : QPointF(-1, -1);
}

// A picture of its own source size at pos whose colours change across it, so that any part of it
// drawn where another should be shows; translucent where the format has an alpha channel.
PictureGraphicItem *addPatternPicture(QGraphicsScene *scene, const QSize &source, const QPointF &pos, int hue,
                                      QImage::Format format)
{
    QImage image(source, format);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x)
            image.setPixelColor(x, y,
                                QColor::fromHsv(hue, 80 + (x * 7 + y * 3) % 170, 60 + (x + y * 5) % 190,
                                                image.hasAlphaChannel() ? 140 : 255));
    }
    auto *picture = new PictureGraphicItem;
    picture->setRect(QRectF(QPointF(0, 0), QSizeF(source)), true);
    picture->setImage(std::move(image));
    picture->setPos(pos);
    scene->addItem(picture);
    return picture;
}

bool isRed(QRgb c)
{
    return qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90;
}

} // namespace

Q_DECLARE_METATYPE(DisplaySettings)

class tst_Loupe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void crosshairIsThePick_data();
    void crosshairIsThePick();
    void drawsMarksAtScreenSizeAndPicturesOpaque_data();
    void drawsMarksAtScreenSizeAndPicturesOpaque();
    void coveredItemsLeftOutChangeNothing_data();
    void coveredItemsLeftOutChangeNothing();
    void showsTheAdjustedDisplay_data();
    void showsTheAdjustedDisplay();
    void captionSaysWhatIsUnderIt_data();
    void captionSaysWhatIsUnderIt();
    void shiftWithoutMoving();
    void placement_data();
    void placement();
    void neverCoversThePointer();
    void shownOnlyWhenWantedSwitchedOnAndInside();
    void switchRemembered();

private:
    QTemporaryDir m_settings;
};

void tst_Loupe::initTestCase()
{
    QVERIFY(m_settings.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
}

void tst_Loupe::init()
{
    // Each test starts from the first run's choice: switched on.
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velmaris"),
              QStringLiteral("tarnwick"))
            .clear();
}

void tst_Loupe::crosshairIsThePick_data()
{
    QTest::addColumn<int>("notches"); // Ctrl + wheel notches from the start, in (+) or out (-)
    QTest::addColumn<bool>("shift");
    QTest::addColumn<double>("angle");
    QTest::addColumn<int>("sourcePerUnit"); // source pixels per scene unit

    QTest::newRow("start zoom") << 0 << false << 0.0 << 1;
    QTest::newRow("start zoom, Shift") << 0 << true << 0.0 << 1;
    QTest::newRow("zoomed out fully") << -17 << false << 0.0 << 1;
    QTest::newRow("zoomed in 12") << 12 << false << 0.0 << 2;
    QTest::newRow("zoomed in fully, Shift") << 25 << true << 0.0 << 2;
    QTest::newRow("turned 21, zoomed in 7") << 7 << false << 21.0 << 1;
    QTest::newRow("turned 339, zoomed out 5, Shift") << -5 << true << 339.0 << 1;
    QTest::newRow("turned 90, zoomed in fully") << 25 << false << 90.0 << 2;
}

// A single bright source pixel with its centre put under the crosshair: the loupe shows it there,
// the caption names it, and a double click at that pointer picks its centre.
void tst_Loupe::crosshairIsThePick()
{
    QFETCH(int, notches);
    QFETCH(bool, shift);
    QFETCH(double, angle);
    QFETCH(int, sourcePerUnit);

    Fixture f;
    const QPoint bright(83 * sourcePerUnit, 57 * sourcePerUnit);
    const QPointF brightCentre(bright.x() + 0.5, bright.y() + 0.5);
    PictureGraphicItem *picture
            = addDarkPicture(&f.scene, QSize(160, 120) * sourcePerUnit, bright, QRectF(0, 0, 160, 120));
    if (angle != 0)
        turnByGrip(&f.scene, picture, angle);
    QCOMPARE(picture->angle(), angle);
    picture->setEditable(false);
    for (int i = 0; i < std::abs(notches); ++i)
        notches > 0 ? f.view.zoomIn(2) : f.view.zoomOut(2);
    QCOMPARE(f.view.zoomFactor(), notches == 0 ? 1.0 : std::pow(2.718, (1 + 2 * notches) / 50.0));

    // The pointer rests on a viewport pixel; the picture goes where that pixel's pick lands on
    // the bright pixel's centre.
    const QPoint pointer(413, 287);
    const QPointF pick = f.view.mapToScene(pointer);
    picture->setPos(picture->pos() + pick - picture->mapSourceToScene(brightCentre));
    QCoreApplication::processEvents();

    const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
    f.loupe->setWanted(true);
    viewportMouse(&f.view, QEvent::MouseMove, pointer, Qt::NoButton, Qt::NoButton, modifiers);
    QVERIFY(f.loupe->isVisible());
    QVERIFY(!f.loupe->geometry().contains(pointer));
    QCOMPARE(f.loupe->magnification(), (shift ? 8 : 4) * f.view.zoomFactor());
    QCOMPARE(f.loupe->caption(), QStringLiteral("源图像素 %1.5, %2.5").arg(bright.x()).arg(bright.y()));

    const double loupePerSource = f.loupe->magnification() / sourcePerUnit;
    const QImage shown = f.loupe->grab().toImage();
    double peak = 0;
    int partial = 0;
    const QPointF blob = blueCentroid(shown, &peak, &partial);
    const double offBy = QLineF(blob, Loupe::crosshairPos()).length() / loupePerSource;
    QVERIFY2(offBy < 0.1,
             qPrintable(
                     QStringLiteral("the bright pixel shows %1 source pixels off the crosshair, at (%2, %3)")
                             .arg(offBy)
                             .arg(blob.x())
                             .arg(blob.y())));
    // Opaque: where the pixel covers loupe pixels whole, they are as bright as the source.
    // Smooth: it fades into its neighbours instead of ending at a hard edge.
    if (loupePerSource >= 6)
        QVERIFY2(peak >= 250, qPrintable(QString::number(peak)));
    if (loupePerSource >= 2)
        QVERIFY2(partial >= 4, qPrintable(QString::number(partial)));

    QSignalSpy picks(picture, &PictureGraphicItem::signal_OnSelectedPoint);
    viewportMouse(&f.view, QEvent::MouseButtonPress, pointer, Qt::LeftButton, Qt::LeftButton, modifiers);
    viewportMouse(&f.view, QEvent::MouseButtonRelease, pointer, Qt::LeftButton, Qt::NoButton, modifiers);
    viewportMouse(&f.view, QEvent::MouseButtonDblClick, pointer, Qt::LeftButton, Qt::LeftButton, modifiers);
    viewportMouse(&f.view, QEvent::MouseButtonRelease, pointer, Qt::LeftButton, Qt::NoButton, modifiers);
    QCOMPARE(picks.count(), 1);
    // The workspace's pick: the picture's position plus the reported point.
    const QPointF picked = picture->mapSceneToSource(picture->pos() + picks.first().at(1).toPointF());
    QVERIFY2(QLineF(picked, brightCentre).length() < 0.1,
             qPrintable(QStringLiteral("picked (%1, %2)").arg(picked.x()).arg(picked.y())));
}

void tst_Loupe::drawsMarksAtScreenSizeAndPicturesOpaque_data()
{
    QTest::addColumn<int>("notches");
    QTest::addColumn<bool>("shift");
    QTest::newRow("start zoom") << 0 << false;
    QTest::newRow("start zoom, Shift") << 0 << true;
    QTest::newRow("zoomed in 10, Shift") << 10 << true;
    QTest::newRow("zoomed out 8") << -8 << false;
}

// A handle, a labelled point and a line near the pointer lie in the loupe where the magnification
// puts them, but drawn as large as the view draws them, so that they hide no more of the picture
// than on screen; the grey picture between them shows at its own grey, not blended at the
// workspace's opacity.
void tst_Loupe::drawsMarksAtScreenSizeAndPicturesOpaque()
{
    QFETCH(int, notches);
    QFETCH(bool, shift);
    Fixture f;
    QImage grey(400, 300, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    auto *picture = new PictureGraphicItem;
    picture->setRect(QRectF(0, 0, 400, 300), true);
    picture->setImage(std::move(grey));
    picture->setPos(-200, -150);
    picture->setEditable(false);
    f.scene.addItem(picture);
    for (int i = 0; i < std::abs(notches); ++i)
        notches > 0 ? f.view.zoomIn(2) : f.view.zoomOut(2);
    const QPoint pointer = f.view.mapFromScene(QPointF(0, 0));
    const QPointF c = f.view.mapToScene(pointer);
    const double z = f.view.zoomFactor(); // screen pixels per scene unit
    const double m = (shift ? 8 : 4) * z; // loupe pixels per scene unit

    // Placed by their offsets in loupe pixels, so that every row has them inside the loupe.
    auto *handle = new SelectCircleItem; // radius 10
    handle->setPos(c + QPointF(55, -55) / m);
    f.scene.addItem(handle);
    auto *point = new PointItem; // diameter 5, label at its upper right
    point->setText(QStringLiteral("P2"));
    point->setPos(c + QPointF(-70, 45) / m);
    f.scene.addItem(point);
    auto *line = new LineItem; // a 1-unit-wide rectangle's outline, upright
    line->setRect(QRectF(0, 0, 1, 100 / m), true);
    line->setPos(c + QPointF(60, 20) / m);
    f.scene.addItem(line);
    // The point alone on screen: there the other items lie close enough to share its box.
    handle->setVisible(false);
    line->setVisible(false);
    const QImage screen = f.view.viewport()->grab().toImage();
    handle->setVisible(true);
    line->setVisible(true);

    f.loupe->setWanted(true);
    viewportMouse(&f.view, QEvent::MouseMove, pointer, Qt::NoButton, Qt::NoButton,
                  shift ? Qt::ShiftModifier : Qt::NoModifier);
    QVERIFY(f.loupe->isVisible());
    QCOMPARE(f.loupe->magnification(), m);
    const QImage shown = f.loupe->grab().toImage();
    const QPointF viewAt = f.view.mapFromScene(c);
    auto inLoupe = [&](const QPointF &scenePos) { return Loupe::crosshairPos() + (scenePos - c) * m; };
    auto inView = [&](const QPointF &scenePos) { return viewAt + (scenePos - c) * z; };
    auto pixel = [](const QImage &image, const QPointF &p) {
        return image.pixel(int(std::floor(p.x())), int(std::floor(p.y())));
    };
    // Red pixels' bounds in a box (image pixels) around a point.
    auto redBounds = [](const QImage &image, const QPointF &around, const QRectF &box) {
        QRect found;
        const QRect area = box.translated(around).toAlignedRect() & image.rect();
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (isRed(image.pixel(x, y)))
                    found |= QRect(x, y, 1, 1);
            }
        }
        return found.translated(-around.toPoint());
    };

    // The point and its label: the same red area round its place as on screen, within 2 pixels.
    const QRectF pointBox(-12, -45, 60, 57);
    const QRect onScreen = redBounds(screen, inView(point->pos()), pointBox);
    const QRect magnified = redBounds(shown, inLoupe(point->pos()), pointBox);
    const QString sizes = QStringLiteral("on screen %1 x %2 at (%3, %4), in the loupe %5 x %6 at (%7, %8)")
                                  .arg(onScreen.width())
                                  .arg(onScreen.height())
                                  .arg(onScreen.x())
                                  .arg(onScreen.y())
                                  .arg(magnified.width())
                                  .arg(magnified.height())
                                  .arg(magnified.x())
                                  .arg(magnified.y());
    QVERIFY2(onScreen.width() >= 8 && onScreen.height() >= 5, qPrintable(sizes)); // the label is there
    QVERIFY2(std::abs(magnified.left() - onScreen.left()) <= 2
                     && std::abs(magnified.right() - onScreen.right()) <= 2
                     && std::abs(magnified.top() - onScreen.top()) <= 2
                     && std::abs(magnified.bottom() - onScreen.bottom()) <= 2,
             qPrintable(sizes));
    QVERIFY(isRed(pixel(shown, inLoupe(point->pos()))));

    // The handle's rim at its on-screen radius round its magnified centre, the grey inside it.
    for (int k = 0; k < 8; ++k) {
        const QPointF dir(std::cos(k * Pi / 4), std::sin(k * Pi / 4));
        bool rim = false;
        for (double r = 10 * z - 1.5; r <= 10 * z + 1.5; r += 0.5)
            rim = rim || isRed(pixel(shown, inLoupe(handle->pos()) + r * dir));
        QVERIFY2(rim, qPrintable(QStringLiteral("rim %1").arg(k)));
        QCOMPARE(pixel(shown, inLoupe(handle->pos()) + 5 * z * dir), qRgb(128, 128, 128));
    }

    // The line where it lies, each of its two edges as wide as a stroke on screen.
    for (double y : {20.0, 50.0, 80.0}) {
        const QPointF row = inLoupe(line->pos()) + QPointF(0, y);
        int reddish = 0;
        for (int x = int(row.x()) - 20; x <= int(row.x()) + 20; ++x) {
            const QRgb p = shown.pixel(x, int(row.y()));
            if (qRed(p) - std::max(qGreen(p), qBlue(p)) > 40)
                ++reddish;
        }
        QVERIFY2(reddish >= 1 && reddish <= 2 * (z + 1.5),
                 qPrintable(QStringLiteral("%1 reddish pixels across the line").arg(reddish)));
    }
    // Between the items: the picture's own grey, at full opacity.
    QCOMPARE(pixel(shown, Loupe::crosshairPos() + QPointF(-20, -40)), qRgb(128, 128, 128));
}

void tst_Loupe::coveredItemsLeftOutChangeNothing_data()
{
    QTest::addColumn<QPointF>("at"); // scene point under the pointer
    QTest::addColumn<double>("angle"); // of the top picture
    QTest::addColumn<bool>("topTransparent"); // the top picture's source has an alpha channel
    QTest::addColumn<int>("notches");

    QTest::newRow("deep inside the top picture") << QPointF(60, 50) << 0.0 << false << 0;
    QTest::newRow("on the top picture's left edge") << QPointF(2, 50) << 0.0 << false << 0;
    QTest::newRow("just inside the top picture's left edge") << QPointF(18, 50) << 0.0 << false << 0;
    QTest::newRow("top picture turned 30") << QPointF(60, 50) << 30.0 << false << 0;
    QTest::newRow("near a corner of the turned top picture") << QPointF(15, 15) << 30.0 << false << 0;
    QTest::newRow("top picture with an alpha channel") << QPointF(60, 50) << 0.0 << true << 0;
    QTest::newRow("zoomed out, the loupe beyond the top picture") << QPointF(60, 50) << 0.0 << false << -12;
}

// The loupe leaves out what an opaque picture covers over its whole area; what it shows must be
// what drawing every item shows, pixel for pixel, wherever the cover ends.
void tst_Loupe::coveredItemsLeftOutChangeNothing()
{
    QFETCH(QPointF, at);
    QFETCH(double, angle);
    QFETCH(bool, topTransparent);
    QFETCH(int, notches);

    Fixture f;
    QImage grid(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < grid.height(); ++y) {
        for (int x = 0; x < grid.width(); ++x)
            grid.setPixel(x, y, ((x / 4 + y / 4) % 2) ? qRgb(200, 200, 40) : qRgb(20, 90, 20));
    }
    auto *background = new BackImageQGraphics;
    background->setPixmap(QPixmap::fromImage(grid));
    background->setSize(600, 500);
    background->setPos(-300, -250);
    f.scene.addItem(background);
    PictureGraphicItem *lower
            = addPatternPicture(&f.scene, QSize(300, 240), QPointF(-120, -100), 220, QImage::Format_RGB32);
    auto *line = new LineItem; // between the two pictures
    line->setRect(QRectF(0, 0, 1, 200), true);
    line->setPos(40, -60);
    f.scene.addItem(line);
    PictureGraphicItem *top
            = addPatternPicture(&f.scene, QSize(160, 120), QPointF(0, 0), 10,
                                topTransparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (angle != 0)
        turnByGrip(&f.scene, top, angle);
    QCOMPARE(top->angle(), angle);
    auto *point = new PointItem; // above both
    point->setPos(at + QPointF(8, 8));
    f.scene.addItem(point);
    lower->setEditable(false);
    top->setEditable(false);
    for (int i = 0; i < std::abs(notches); ++i)
        notches > 0 ? f.view.zoomIn(2) : f.view.zoomOut(2);
    f.view.centerOn(at);
    const QPoint pointer = f.view.mapFromScene(at);

    f.loupe->setWanted(true);
    viewportMouse(&f.view, QEvent::MouseMove, pointer, Qt::NoButton, Qt::NoButton);
    QVERIFY(f.loupe->isVisible());
    const QImage shown = f.loupe->grab().toImage();

    // Every item drawn, over the loupe's own fill, with the hints the loupe paints with.
    const double m = f.loupe->magnification();
    const QPointF c = f.loupe->crosshairScenePos();
    const QPointF centre = Loupe::crosshairPos();
    const QRectF source(c.x() - centre.x() / m, c.y() - centre.y() / m, Loupe::Side / m, Loupe::Side / m);
    QImage all(Loupe::Side, Loupe::Side, QImage::Format_RGB32);
    all.fill(QColor(24, 24, 24));
    {
        QPainter painter(&all);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        MagnifiedPaint magnified(&painter, {}, f.loupe->markScale());
        f.scene.render(&painter, QRectF(0, 0, Loupe::Side, Loupe::Side), source, Qt::IgnoreAspectRatio);
    }
    // The rim and the crosshair's rows and columns left out.
    const int mid = Loupe::Side / 2;
    int differing = 0;
    for (int y = 1; y < Loupe::Side - 1; ++y) {
        for (int x = 1; x < Loupe::Side - 1; ++x) {
            if (std::abs(x - mid) <= 1 || std::abs(y - mid) <= 1)
                continue;
            if ((shown.pixel(x, y) & 0xffffff) != (all.pixel(x, y) & 0xffffff))
                ++differing;
        }
    }
    QCOMPARE(differing, 0);
}

void tst_Loupe::showsTheAdjustedDisplay_data()
{
    QTest::addColumn<int>("notches");
    QTest::addColumn<double>("angle");
    QTest::addColumn<int>("sourcePerUnit");
    QTest::addColumn<DisplaySettings>("display");
    DisplaySettings inverted;
    inverted.invert = true;
    DisplaySettings window;
    window.centre = 100;
    window.width = 120;
    QTest::newRow("inverted, start zoom") << 0 << 0.0 << 1 << inverted;
    QTest::newRow("window 100 / 120, zoomed out 8, 3 source pixels a unit") << -8 << 0.0 << 3 << window;
    QTest::newRow("inverted, zoomed in 10, turned 30") << 10 << 30.0 << 2 << inverted;
    // More source pixels under the loupe than the part it reads holds: sampled down.
    QTest::newRow("inverted, zoomed out 8, 10 source pixels a unit") << -8 << 0.0 << 10 << inverted;
}

// The loupe shows a picture as the workspace shows it: through the brightness, contrast and
// inversion the user chose, at the place of each source pixel.
void tst_Loupe::showsTheAdjustedDisplay()
{
    QFETCH(int, notches);
    QFETCH(double, angle);
    QFETCH(int, sourcePerUnit);
    QFETCH(DisplaySettings, display);
    Fixture f;
    // Grey 60 left of the middle column, 200 from it on.
    const QSize size = QSize(160, 120) * sourcePerUnit;
    QImage image(size, QImage::Format_RGB32);
    image.fill(qRgb(60, 60, 60));
    for (int y = 0; y < size.height(); ++y)
        for (int x = size.width() / 2; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(200, 200, 200));
    auto *picture = new PictureGraphicItem;
    picture->setRect(QRectF(0, 0, 160, 120), true);
    picture->setImage(std::move(image));
    f.scene.addItem(picture);
    if (angle != 0)
        turnByGrip(&f.scene, picture, angle);
    picture->setEditable(false);
    picture->setDisplaySettings(display);
    for (int i = 0; i < std::abs(notches); ++i)
        notches > 0 ? f.view.zoomIn(2) : f.view.zoomOut(2);
    const QPoint pointer(413, 287);
    const QPointF c = f.view.mapToScene(pointer);
    // The middle of the picture under the pointer, a little off the boundary.
    picture->setPos(picture->pos() + c
                    - picture->mapSourceToScene(QPointF(size.width() / 2 + 0.3, size.height() / 2 + 0.3)));
    QCoreApplication::processEvents();

    f.loupe->setWanted(true);
    viewportMouse(&f.view, QEvent::MouseMove, pointer, Qt::NoButton, Qt::NoButton);
    QVERIFY(f.loupe->isVisible());
    const QImage shown = f.loupe->grab().toImage();
    const double m = f.loupe->magnification();
    const QVector<unsigned char> table = display.table(0, 1, 256, false);
    int left = 0, right = 0;
    for (int y = 4; y < Loupe::Side - 4; y += 6) {
        for (int x = 4; x < Loupe::Side - 4; x += 6) {
            const QPointF s
                    = picture->mapSceneToSource(c + (QPointF(x + 0.5, y + 0.5) - Loupe::crosshairPos()) / m);
            // Smoothing blends a pixel with its neighbours: judged two source pixels from any edge.
            const double fromMiddle = std::abs(s.x() - size.width() / 2);
            if (fromMiddle < 2 || s.x() < 2 || s.y() < 2 || s.x() > size.width() - 2
                || s.y() > size.height() - 2)
                continue;
            const int level = table.at(s.x() < size.width() / 2 ? 60 : 200);
            const QRgb pixel = shown.pixel(x, y);
            QVERIFY2(std::abs(qRed(pixel) - level) <= 1 && std::abs(qBlue(pixel) - level) <= 1,
                     qPrintable(QStringLiteral("loupe (%1, %2), source (%3, %4): %5, not %6")
                                        .arg(x)
                                        .arg(y)
                                        .arg(s.x())
                                        .arg(s.y())
                                        .arg(pixel, 0, 16)
                                        .arg(level)));
            ++(s.x() < size.width() / 2 ? left : right);
        }
    }
    QVERIFY2(left >= 20 && right >= 20, qPrintable(QStringLiteral("%1 / %2").arg(left).arg(right)));
}

void tst_Loupe::captionSaysWhatIsUnderIt_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<bool>("onPicture"); // else just beside it, within its grown bounding rectangle
    QTest::addColumn<bool>("coordinates");
    QTest::addColumn<QString>("caption"); // its start; empty: no caption at all
    const QString source = QStringLiteral("源图像素 ");
    const QString none = QStringLiteral("此处无医学影像");
    QTest::newRow("on the picture") << 0.0 << true << true << source;
    QTest::newRow("on the picture, coordinates not shown") << 0.0 << true << false << QString();
    QTest::newRow("on the turned picture") << 45.0 << true << true << source;
    QTest::newRow("beside the picture") << 0.0 << false << true << none;
    QTest::newRow("beside the picture, coordinates not shown") << 0.0 << false << false << none;
    QTest::newRow("in the corner beside the turned picture") << 45.0 << false << true << none;
}

// Never an empty caption band: off every picture the loupe says there is none; on one it gives
// the source pixel only while coordinates are shown, and has no band at all otherwise.
void tst_Loupe::captionSaysWhatIsUnderIt()
{
    QFETCH(double, angle);
    QFETCH(bool, onPicture);
    QFETCH(bool, coordinates);
    QFETCH(QString, caption);
    Fixture f;
    PictureGraphicItem *picture
            = addDarkPicture(&f.scene, QSize(160, 120), QPoint(3, 3), QRectF(0, 0, 160, 120));
    if (angle != 0)
        turnByGrip(&f.scene, picture, angle);
    QCOMPARE(picture->angle(), angle);
    picture->setEditable(false);
    const QRectF bounds = picture->sceneBoundingRect();
    // Beside it: 10 units left of its middle, or inside the corner of its turned bounds.
    const QPointF at = onPicture ? picture->mapSourceToScene(QPointF(80, 60))
            : angle == 0         ? picture->mapSourceToScene(QPointF(-10, 60))
                                 : bounds.topLeft() + QPointF(12, 12);
    QVERIFY(bounds.contains(at));
    f.view.centerOn(at);
    const QPoint pointer = f.view.mapFromScene(at);

    f.loupe->setCoordinatesShown(coordinates);
    QCOMPARE(f.loupe->coordinatesShown(), coordinates);
    f.loupe->setWanted(true);
    viewportMouse(&f.view, QEvent::MouseMove, pointer, Qt::NoButton, Qt::NoButton);
    QVERIFY(f.loupe->isVisible());
    QCOMPARE(f.loupe->isOverPicture(), onPicture);
    QVERIFY2(caption.isEmpty() ? f.loupe->caption().isEmpty() : f.loupe->caption().startsWith(caption),
             qPrintable(f.loupe->caption()));
    QCOMPARE(f.loupe->height(), Loupe::Side + (caption.isEmpty() ? 0 : Loupe::CaptionHeight));
    QVERIFY(!f.loupe->geometry().contains(pointer));
    if (caption.isEmpty())
        return;
    // The caption is drawn: light text in its band.
    const QImage shown = f.loupe->grab().toImage();
    int light = 0;
    for (int y = Loupe::Side + 2; y < shown.height() - 2; ++y) {
        for (int x = 2; x < shown.width() - 2; ++x)
            light += qGray(shown.pixel(x, y)) > 150;
    }
    QVERIFY2(light >= 20, qPrintable(QString::number(light)));
}

void tst_Loupe::shiftWithoutMoving()
{
    Fixture f;
    f.loupe->setWanted(true);
    viewportMouse(&f.view, QEvent::MouseMove, QPoint(300, 300), Qt::NoButton, Qt::NoButton);
    QCOMPARE(f.loupe->magnification(), 4.0);
    QTest::keyPress(&f.view, Qt::Key_Shift);
    QCOMPARE(f.loupe->magnification(), 8.0);
    QTest::keyRelease(&f.view, Qt::Key_Shift);
    QCOMPARE(f.loupe->magnification(), 4.0);
    f.view.zoomIn(2);
    QCOMPARE(f.loupe->magnification(), 4 * f.view.zoomFactor());
}

void tst_Loupe::placement_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("expected");
    const int g = Loupe::PointerClearance;
    const QSize s(Loupe::Side, Loupe::Side + Loupe::CaptionHeight);
    QTest::newRow("middle: upper right")
            << QPoint(400, 400) << QRect(QPoint(400 + g, 400 - g - s.height()), s);
    QTest::newRow("near the right edge: upper left")
            << QPoint(700, 400) << QRect(QPoint(700 - g - s.width(), 400 - g - s.height()), s);
    QTest::newRow("near the top: lower right") << QPoint(400, 100) << QRect(QPoint(400 + g, 100 + g), s);
    QTest::newRow("top right corner: lower left")
            << QPoint(790, 5) << QRect(QPoint(790 - g - s.width(), 5 + g), s);
    QTest::newRow("bottom left corner: upper right")
            << QPoint(3, 595) << QRect(QPoint(3 + g, 595 - g - s.height()), s);
}

void tst_Loupe::placement()
{
    QFETCH(QPoint, pointer);
    QFETCH(QRect, expected);
    const QSize s(Loupe::Side, Loupe::Side + Loupe::CaptionHeight);
    QCOMPARE(Loupe::placement(pointer, s, QRect(0, 0, 800, 600)), expected);
}

// Over the whole viewport, and in one too small to hold it beside the pointer anywhere: the loupe
// keeps clear of the pointer, and inside the viewport whenever it fits.
void tst_Loupe::neverCoversThePointer()
{
    const QSize s(Loupe::Side, Loupe::Side + Loupe::CaptionHeight);
    const int g = Loupe::PointerClearance;
    for (const QRect &area : {QRect(0, 0, 800, 600), QRect(0, 0, 300, 280)}) {
        const bool fits = area.width() >= 2 * (s.width() + g) || area.height() >= 2 * (s.height() + g);
        for (int y = 0; y < area.height(); y += 13) {
            for (int x = 0; x < area.width(); x += 17) {
                const QRect r = Loupe::placement(QPoint(x, y), s, area);
                QVERIFY(!r.intersects(QRect(x - g + 1, y - g + 1, 2 * g - 1, 2 * g - 1)));
                if (fits)
                    QVERIFY2(area.contains(r), qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
            }
        }
    }
    // Through the view: the widget goes where placement says.
    Fixture f;
    f.loupe->setWanted(true);
    viewportMouse(&f.view, QEvent::MouseMove, QPoint(760, 40), Qt::NoButton, Qt::NoButton);
    QCOMPARE(f.loupe->geometry(), Loupe::placement(QPoint(760, 40), s, f.view.viewport()->rect()));
}

void tst_Loupe::shownOnlyWhenWantedSwitchedOnAndInside()
{
    Fixture f;
    viewportMouse(&f.view, QEvent::MouseMove, QPoint(300, 300), Qt::NoButton, Qt::NoButton);
    QVERIFY(!f.loupe->isVisible());
    f.loupe->setWanted(true);
    QVERIFY(f.loupe->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.view.viewport(), &leave);
    QVERIFY(!f.loupe->isVisible());
    viewportMouse(&f.view, QEvent::MouseMove, QPoint(310, 300), Qt::NoButton, Qt::NoButton);
    QVERIFY(f.loupe->isVisible());
    f.loupe->setSwitchedOn(false);
    QVERIFY(!f.loupe->isVisible());
    f.loupe->setSwitchedOn(true);
    QVERIFY(f.loupe->isVisible());
    f.loupe->setWanted(false);
    QVERIFY(!f.loupe->isVisible());
}

// M switches it off and on wherever the focus is in the window; a new workspace starts with the
// last choice.
void tst_Loupe::switchRemembered()
{
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.view));
        QAction *toggle = f.loupe->toggleAction();
        QCOMPARE(toggle->shortcut(), QKeySequence(Qt::Key_M));
        QVERIFY(toggle->isChecked());
        f.loupe->setWanted(true);
        viewportMouse(&f.view, QEvent::MouseMove, QPoint(300, 300), Qt::NoButton, Qt::NoButton);
        QVERIFY(f.loupe->isVisible());
        QTest::keyClick(&f.view, Qt::Key_M);
        QVERIFY(!f.loupe->isSwitchedOn());
        QVERIFY(!toggle->isChecked());
        QVERIFY(!f.loupe->isVisible());
    }
    {
        Fixture f;
        QVERIFY(!f.loupe->isSwitchedOn());
        QVERIFY(!f.loupe->toggleAction()->isChecked());
        QVERIFY(QTest::qWaitForWindowActive(&f.view));
        f.loupe->toggleAction()->trigger(); // as the workspace menu does
        QVERIFY(f.loupe->isSwitchedOn());
    }
    Fixture f;
    QVERIFY(f.loupe->isSwitchedOn());
}

TARNWICK_TEST_MAIN(tst_Loupe)
#include "tst_loupe.moc"
