#include "items/BackImageQGraphics.h"
#include "items/PictureGraphicItem.h"
#include "items/PointItem.h"
#include "items/SelectCircleItem.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TinyFilesystem.h"
#include "workspace/basics/DurableFile.h"
#include "workspace/record/MeasurementPicture.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

// A smooth ramp, so that a pixel read from the wrong source position shows as a wrong value.
QImage ramp(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 128));
    }
    return image;
}

const QDateTime kTime(QDate(2024, 3, 5), QTime(14, 7, 9));

// A workspace scene with its blue stand-in for the grid, two pictures at different detail (5 and 2
// source pixels per scene unit), a handle and a labelled point.
struct Scene
{
    Scene()
    {
        background = new BackImageQGraphics;
        QPixmap blue(100, 100);
        blue.fill(Qt::blue);
        background->setPixmap(blue);
        background->setSize(2165, 919);
        background->setPos(-1082, -459);
        scene.addItem(background);

        detailed = addPicture(ramp(300, 200), QRectF(0, 0, 60, 40), QPointF(-200, -100));
        coarse = addPicture(ramp(400, 100), QRectF(0, 0, 200, 50), QPointF(0, 0));
        handle = new SelectCircleItem;
        handle->setPos(100, 25);
        scene.addItem(handle);
        point = new PointItem;
        point->setPos(-150, -80);
        point->setText(QStringLiteral("P1"));
        scene.addItem(point);
    }

    PictureGraphicItem *addPicture(QImage image, const QRectF &rect, const QPointF &pos)
    {
        auto *picture = new PictureGraphicItem;
        picture->setRect(rect, true);
        picture->setImage(std::move(image));
        picture->setPos(pos);
        scene.addItem(picture);
        return picture;
    }

    QGraphicsScene scene;
    BackImageQGraphics *background = nullptr;
    PictureGraphicItem *detailed = nullptr;
    PictureGraphicItem *coarse = nullptr;
    SelectCircleItem *handle = nullptr;
    PointItem *point = nullptr;
};

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
            && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString show(QRgb c)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Pixels in rows [0, height) and columns [0, width) of the colour, within 40 levels.
int countNear(const QImage &image, QRgb colour, int width, int height)
{
    int n = 0;
    for (int y = 0; y < height && y < image.height(); ++y) {
        for (int x = 0; x < width && x < image.width(); ++x)
            n += near(image.pixel(x, y), colour, 40) ? 1 : 0;
    }
    return n;
}

} // namespace

// The annotated picture: what part of the scene, at what resolution, what it shows, and how it is
// written to disk.
class tst_MeasurementPicture : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void regionAndDetail();
    void longerSideIsCapped();
    void showsThePicturesAtTheirSourcePixels();
    void marksAndTextBand();
    void farCrossingAtTheEdge_data();
    void farCrossingAtTheEdge();
    void noteAtThePictureScaleAndNoSelectionRing();
    void writesUnderTheTimeAndNeverOverwrites();
    void finalNameOnlyEverWhole_data();
    void finalNameOnlyEverWhole();
    void writeFailures();
    void diskFullLeavesNoFile();
};

void tst_MeasurementPicture::regionAndDetail()
{
    Scene s;
    QRectF marks = s.detailed->sceneBoundingRect() | s.coarse->sceneBoundingRect()
            | s.handle->sceneBoundingRect() | s.point->sceneBoundingRect();
    QCOMPARE(MeasurementPicture::region(&s.scene), marks.adjusted(-40, -40, 40, 40));
    QCOMPARE(MeasurementPicture::detail(&s.scene), 5.0);
    QCOMPARE(MeasurementPicture::defaultFolder(),
             QCoreApplication::applicationDirPath() + "/config/measurements");

    const QImage image = MeasurementPicture::render(&s.scene, QString(), {});
    const QRectF region = MeasurementPicture::region(&s.scene);
    QCOMPARE(image.size(), QSize(int(std::ceil(region.width() * 5)), int(std::ceil(region.height() * 5))));
    // The render hides the grid for itself only.
    QVERIFY(s.background->isVisible());

    QGraphicsScene empty;
    QVERIFY(MeasurementPicture::render(&empty, QStringLiteral("x"), {}).isNull());
}

void tst_MeasurementPicture::longerSideIsCapped()
{
    Scene s;
    // 2000 source pixels over 20 scene units: 100 per unit, which would make the picture 50 000
    // pixels wide.
    s.addPicture(ramp(2000, 100), QRectF(0, 0, 20, 1), QPointF(150, 60));
    QCOMPARE(MeasurementPicture::detail(&s.scene), 100.0);
    const QRectF region = MeasurementPicture::region(&s.scene);
    const QImage image = MeasurementPicture::render(&s.scene, QString(), {});
    QCOMPARE(image.width(), MeasurementPicture::MaxSide);
    QVERIFY(std::abs(image.height() - MeasurementPicture::MaxSide * region.height() / region.width()) <= 1);
}

void tst_MeasurementPicture::showsThePicturesAtTheirSourcePixels()
{
    Scene s;
    const QRectF region = MeasurementPicture::region(&s.scene);
    const QImage image = MeasurementPicture::render(&s.scene, QString(), {});
    auto pixelAt = [&](const QPointF &scenePos) {
        const QPointF p = (scenePos - region.topLeft()) * 5;
        return image.pixel(int(p.x()), int(p.y()));
    };
    // As the user sees them: opacity 0.7 over the grid (the test's blue), one output pixel per
    // source pixel of the detailed picture, whatever its position in the ramp.
    const QImage source = ramp(300, 200);
    for (const QPoint &src : {QPoint(10, 10), QPoint(150, 100), QPoint(290, 20), QPoint(37, 181)}) {
        const QRgb expected = source.pixel(src);
        const QRgb want = qRgb(qRound(0.7 * qRed(expected)), qRound(0.7 * qGreen(expected)),
                               qRound(0.7 * qBlue(expected) + 0.3 * 255));
        const QRgb got = pixelAt(s.detailed->mapSourceToScene(QPointF(src) + QPointF(0.5, 0.5)));
        QVERIFY2(near(got, want, 3),
                 qPrintable(QStringLiteral("source (%1, %2): %3, want %4")
                                    .arg(src.x())
                                    .arg(src.y())
                                    .arg(show(got), show(want))));
    }
    // Outside the pictures lies the grid.
    for (const QPointF &outside : {QPointF(-220, 20), QPointF(150, -100)})
        QVERIFY2(near(pixelAt(outside), qRgb(0, 0, 255), 2), qPrintable(show(pixelAt(outside))));
}

void tst_MeasurementPicture::marksAndTextBand()
{
    Scene s;
    const QRectF region = MeasurementPicture::region(&s.scene);
    const QImage plain = MeasurementPicture::render(&s.scene, QString(), {});
    // The handle's rim, 10 units right of its centre, in red.
    const QPointF rim = (QPointF(110, 25) - region.topLeft()) * 5;
    const QRgb rimPixel = plain.pixel(int(rim.x()) - 1, int(rim.y()));
    QVERIFY2(qRed(rimPixel) > 150 && qGreen(rimPixel) < 80, qPrintable(show(rimPixel)));
    // The point's label right of and above it.
    const QPointF label = (QPointF(-150, -80) - region.topLeft()) * 5;
    QVERIFY(countNear(plain.copy(int(label.x()), int(label.y()) - 80, 120, 80), qRgb(255, 0, 0), 120, 80)
            > 20);

    // The ratio and three warnings go in a band of their own above the scene, which stays whole
    // and unmoved below it: the top rows of the scene part, where the pictures begin, match.
    const QString ratio = QStringLiteral("P1P3占P1P2的百分比为0.400000");
    const QStringList warnings {QStringLiteral("P3在线段P1P2之外，位于P1一侧"),
                                QStringLiteral("两线夹角仅5.0°，小于10°"),
                                QStringLiteral("任一点移动1个屏幕像素，比例变化超过0.01")};
    const QImage noted = MeasurementPicture::render(&s.scene, ratio, warnings);
    QCOMPARE(noted.width(), plain.width());
    const int band = noted.height() - plain.height();
    QVERIFY2(band > 4 * 14, qPrintable(QString::number(band)));
    const QImage scenePart = noted.copy(0, band, plain.width(), plain.height());
    int differing = 0;
    for (int y = 0; y < plain.height() / 3; y += 3) {
        for (int x = 0; x < plain.width(); x += 3)
            differing += near(scenePart.pixel(x, y), plain.pixel(x, y), 8) ? 0 : 1;
    }
    QCOMPARE(differing, 0);
    QCOMPARE(countNear(plain, qRgb(0xFF, 0xB0, 0x00), plain.width(), plain.height()), 0);
    QVERIFY(countNear(noted, qRgb(0x4C, 0xD9, 0x64), noted.width(), band) > 50); // the ratio
    QVERIFY(countNear(noted, qRgb(0xFF, 0xB0, 0x00), noted.width(), band) > 150); // the warnings
    const QImage ratioOnly = MeasurementPicture::render(&s.scene, ratio, {});
    QVERIFY(ratioOnly.height() < noted.height());
    QCOMPARE(countNear(ratioOnly, qRgb(0xFF, 0xB0, 0x00), ratioOnly.width(), ratioOnly.height()), 0);
}

void tst_MeasurementPicture::farCrossingAtTheEdge_data()
{
    QTest::addColumn<QPointF>("p3"); // scene
    QTest::addColumn<bool>("far");
    // The pictures and marks span x -240 ... 240 and y -135 ... 90 with their room.
    QTest::newRow("near: taken in") << QPointF(-270, -80) << false;
    QTest::newRow("far to the left (t about -20)") << QPointF(-3000, -80) << true;
    QTest::newRow("far below") << QPointF(0, 4000) << true;
}

// A far P3 would shrink the pictures to fit it in: it is shown by an arrow at the edge instead, and
// the pictures keep their detail; a near one is simply taken in.
void tst_MeasurementPicture::farCrossingAtTheEdge()
{
    QFETCH(QPointF, p3);
    QFETCH(bool, far);
    Scene s;
    const QImage without = MeasurementPicture::render(&s.scene, QString(), {});
    auto *point = new PointItem;
    point->setPos(p3);
    point->setText(QStringLiteral("P3"));
    s.scene.addItem(point);
    const QImage image = MeasurementPicture::render(&s.scene, QString(), {});
    const QRectF region = MeasurementPicture::region(&s.scene);
    QCOMPARE(region.contains(p3), !far);
    if (!far) {
        QVERIFY(image.width() > without.width());
        return;
    }
    QCOMPARE(image.size(), without.size());
    // The arrow: red near the edge that faces P3, none there without it.
    const bool left = p3.x() < -1000;
    const QRect edge = left ? QRect(0, 0, image.width() / 8, image.height())
                            : QRect(0, image.height() * 7 / 8, image.width(), image.height() / 8);
    const int red = countNear(image.copy(edge), qRgb(255, 0, 0), edge.width(), edge.height());
    const int redWithout = countNear(without.copy(edge), qRgb(255, 0, 0), edge.width(), edge.height());
    QVERIFY2(red > redWithout + 200, qPrintable(QStringLiteral("%1 %2").arg(red).arg(redWithout)));
}

// The amber note that keeps one size on screen is drawn at the picture's scale, as big beside the
// pictures as it is at zoom 1; the blue ring that marks the selected item is not drawn at all.
void tst_MeasurementPicture::noteAtThePictureScaleAndNoSelectionRing()
{
    Scene s;
    auto *note = new QGraphicsSimpleTextItem(QStringLiteral("夹角过小"));
    note->setBrush(QColor(0xFF, 0xB0, 0x00));
    note->setFlag(QGraphicsItem::ItemIgnoresTransformations, true);
    note->setPos(20, 5);
    s.scene.addItem(note);
    auto *ring = new QGraphicsPathItem;
    QPainterPath circle;
    circle.addEllipse(QPointF(0, 0), 14, 14);
    ring->setPath(circle);
    QPen pen(QColor(0, 190, 255), 2);
    pen.setCosmetic(true);
    ring->setPen(pen);
    ring->setPos(100, 25);
    s.scene.addItem(ring);

    const QImage image = MeasurementPicture::render(&s.scene, QString(), {});
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (near(image.pixel(x, y), qRgb(0xFF, 0xB0, 0x00), 40)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Five output pixels per scene unit: the note's glyphs are about five times a screen line.
    const int screenLine = QFontMetrics(note->font()).height();
    QVERIFY2(bottom - top > 2 * screenLine,
             qPrintable(QStringLiteral("%1 of %2").arg(bottom - top).arg(screenLine)));
    QCOMPARE(countNear(image, qRgb(0, 190, 255), image.width(), image.height()), 0);
    // Both stay as the workspace shows them.
    QVERIFY(note->flags() & QGraphicsItem::ItemIgnoresTransformations);
    QVERIFY(ring->isVisible());
}

void tst_MeasurementPicture::writesUnderTheTimeAndNeverOverwrites()
{
    Scene s;
    const QImage image = MeasurementPicture::render(&s.scene, QStringLiteral("0.4"), {});
    const QString folder = m_dir.filePath("measurements");
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        QString name;
        QString error;
        QVERIFY2(MeasurementPicture::write(image, kTime, &name, &error, folder), qPrintable(error));
        names << name;
    }
    QCOMPARE(names,
             (QStringList {"2024-03-05_140709.png", "2024-03-05_140709_1.png", "2024-03-05_140709_2.png"}));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
    QImage back(folder + "/" + names.last());
    QCOMPARE(back.convertToFormat(QImage::Format_RGB32), image);
}

void tst_MeasurementPicture::finalNameOnlyEverWhole_data()
{
    QTest::addColumn<int>("failAt"); // 0 none; 1 the write, after half the bytes; 2 the file's sync
    QTest::newRow("saved") << 0;
    QTest::newRow("write fails half way") << 1;
    QTest::newRow("sync fails") << 2;
}

// While the picture's bytes are written and synced nothing has its final name; after a failure
// nothing is left at all, and after success the final name holds the whole picture.
void tst_MeasurementPicture::finalNameOnlyEverWhole()
{
    QFETCH(int, failAt);
    Scene s;
    const QImage image = MeasurementPicture::render(&s.scene, QString(), {});
    const QString folder = m_dir.filePath(QStringLiteral("whole-%1").arg(failAt));
    const QString final = folder + "/2024-03-05_140709.png";
    QStringList seenDuringWrite;
    setLogFaultsForTesting([&](LogStep step, const QString &path, qint64 &bytes) {
        if (step == LogStep::SyncDirectory)
            return 0;
        seenDuringWrite << QString::number(int(step)) + (QFileInfo::exists(final) ? " final" : " none")
                        + (path.startsWith(folder + "/.") ? " hidden" : " named");
        if (step == LogStep::Write && failAt == 1) {
            bytes /= 2;
            return ENOSPC;
        }
        return step == LogStep::SyncFile && failAt == 2 ? EIO : 0;
    });
    QString name;
    QString error;
    const bool saved = MeasurementPicture::write(image, kTime, &name, &error, folder);
    setLogFaultsForTesting(nullptr);
    QCOMPARE(saved, failAt == 0);
    QCOMPARE(seenDuringWrite.first(), QStringLiteral("%1 none hidden").arg(int(LogStep::Write)));
    if (failAt != 1)
        QCOMPARE(seenDuringWrite.at(1), QStringLiteral("%1 none hidden").arg(int(LogStep::SyncFile)));
    if (!saved) {
        QVERIFY2(error.startsWith(QStringLiteral("无法写入标注图片 ")), qPrintable(error));
        QVERIFY2(error.contains(failAt == 1 ? "磁盘空间不足" : "输入/输出错误"), qPrintable(error));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
        return;
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList {"2024-03-05_140709.png"});
    QCOMPARE(QImage(final).convertToFormat(QImage::Format_RGB32), image);
}

void tst_MeasurementPicture::writeFailures()
{
    Scene s;
    const QImage image = MeasurementPicture::render(&s.scene, QString(), {});
    // A regular file where the folder belongs refuses root too.
    const QString blocked = m_dir.filePath("blocked");
    {
        QFile f(blocked);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QString name = QStringLiteral("unchanged");
    QString error;
    QVERIFY(!MeasurementPicture::write(image, kTime, &name, &error, blocked + "/measurements"));
    QVERIFY2(error.startsWith(QStringLiteral("无法创建文件夹 ")) && error.contains(blocked),
             qPrintable(error));
    QCOMPARE(name, QStringLiteral("unchanged"));
    QVERIFY(!MeasurementPicture::write(QImage(), kTime, &name, &error, m_dir.filePath("never")));
    QVERIFY(!QFileInfo::exists(m_dir.filePath("never")));
}

void tst_MeasurementPicture::diskFullLeavesNoFile()
{
    const QString folder = m_dir.filePath("tiny");
    TinyFilesystem fs(folder);
    if (!fs.isMounted())
        QSKIP(qPrintable(fs.reason()));
    QVERIFY(fs.fill());
    Scene s;
    const QImage image = MeasurementPicture::render(&s.scene, QString(), {});
    QString name;
    QString error;
    QVERIFY(!MeasurementPicture::write(image, kTime, &name, &error, folder));
    QVERIFY2(error.startsWith(QStringLiteral("无法写入标注图片 ")), qPrintable(error));
    // Neither the claimed name nor a temporary file stays behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {QStringLiteral("filler")});
}

TARNWICK_TEST_MAIN(tst_MeasurementPicture)
#include "tst_measurementpicture.moc"
