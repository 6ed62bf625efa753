/*
 * Renders a small graphics scene into the annotated picture and checks the result pixel by pixel,
 * then checks how the picture is saved. Each test that needs content builds its own Scene, whose
 * items have known places and colours. region() gives the part of the scene to show and detail()
 * the pixels per scene unit; render() combines them into an image, and write() stores it under a
 * name made from the time. The pixel tests turn scene positions into image positions with the same
 * two figures, so a change to the margin or the scale shows up in them too.
 */
#include "BackImageQGraphics.h"
#include "MeasurementPicture.h"
#include "PictureGraphicItem.h"
#include "PointItem.h"
#include "SelectCircleItem.h"
#include "TestSupport.h"
#include "TinyFilesystem.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

// A smooth ramp, so that a pixel read from the wrong source position shows as a wrong value.
QImage ramp(int width, int height)
{
    // RGB32 has no transparency, so any darkening in the render comes from the item's opacity and
    // not from the image.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // The remainder keeps the channels within 0 to 255. In the 300 pixel wide ramp red climbs
        // to 255 and starts again at 0, so column 290 has red 34.
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 128));
    }
    return image;
}

// Fixed, so the expected file names can be written out: this time gives 2024-03-05_140709.
const QDateTime kTime(QDate(2024, 3, 5), QTime(14, 7, 9));

// A workspace scene with its blue stand-in for the grid, two pictures at different detail (5 and 2
// source pixels per scene unit), a handle and a labelled point.
struct Scene
{
    Scene()
    {
        // The scene takes ownership of each item in addItem() and deletes it at its own end, so
        // the plain pointers kept here must not be deleted or used after that.
        background = new BackImageQGraphics;
        QPixmap blue(100, 100);
        blue.fill(Qt::blue);
        background->setPixmap(blue);
        // Far larger than the pictures. If region() counted the background or render() drew it,
        // the size checks and the black pixel checks would fail.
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

    // Gives the picture its size in scene units and its image separately. Image width over
    // rectangle width is the detail the tests count on: 300 pixels over 60 units make 5.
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

// Compares each channel on its own and ignores alpha. A tolerance of 0 asks for exactly the same
// colour.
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
    // The loops also stop at the image's edges, so a width or height larger than the image is
    // allowed.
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
    void marksAndCornerNote();
    void writesUnderTheTimeAndNeverOverwrites();
    void writeFailures();
    void diskFullLeavesNoFile();
};

void tst_MeasurementPicture::regionAndDetail()
{
    Scene s;
    // Pictures, handle and point, with 40 units added on each side. The background is left out on
    // purpose: it is no part of the expected region.
    QRectF marks = s.detailed->sceneBoundingRect() | s.coarse->sceneBoundingRect()
            | s.handle->sceneBoundingRect() | s.point->sceneBoundingRect();
    QCOMPARE(MeasurementPicture::region(&s.scene), marks.adjusted(-40, -40, 40, 40));
    // The finer of the two pictures decides, 5 against 2, so that no source pixel is lost. The
    // coarse one is enlarged.
    QCOMPARE(MeasurementPicture::detail(&s.scene), 5.0);
    QCOMPARE(MeasurementPicture::defaultFolder(),
             QCoreApplication::applicationDirPath() + "/config/measurements");

    const QImage image = MeasurementPicture::render(&s.scene, QString(), {});
    const QRectF region = MeasurementPicture::region(&s.scene);
    // Rounded up, so the last partial pixel still belongs to the image. The pictures alone span
    // 400 by 150 units, 480 by 230 with the margin, so the image is at least 2400 by 1150 pixels.
    QCOMPARE(image.size(), QSize(int(std::ceil(region.width() * 5)), int(std::ceil(region.height() * 5))));
    // The render hides the grid for itself only.
    QVERIFY(s.background->isVisible());

    QGraphicsScene empty;
    // With nothing to show there is no image, even when a note is given. write() refuses such a
    // null image in turn.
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
    // The region is wider than it is high, so the limit applies to the width.
    QCOMPARE(image.width(), MeasurementPicture::MaxSide);
    // The height must shrink by the same factor or the picture would be distorted. One pixel is
    // allowed for rounding.
    QVERIFY(std::abs(image.height() - MeasurementPicture::MaxSide * region.height() / region.width()) <= 1);
}

void tst_MeasurementPicture::showsThePicturesAtTheirSourcePixels()
{
    Scene s;
    const QRectF region = MeasurementPicture::region(&s.scene);
    const QImage image = MeasurementPicture::render(&s.scene, QString(), {});
    // Valid only while the render uses the full detail of 5. In a scene large enough to be scaled
    // down, the factor would have to be image width over region width.
    auto pixelAt = [&](const QPointF &scenePos) {
        const QPointF p = (scenePos - region.topLeft()) * 5;
        return image.pixel(int(p.x()), int(p.y()));
    };
    // Opacity 0.7 over black: each source pixel at 70 %, one output pixel per source pixel of the
    // detailed picture, whatever its position in the ramp.
    const QImage source = ramp(300, 200);
    // For (150, 100) the ramp holds (150, 100, 128), and 70 % of that is (105, 70, 90).
    for (const QPoint &src : {QPoint(10, 10), QPoint(150, 100), QPoint(290, 20), QPoint(37, 181)}) {
        const QRgb expected = source.pixel(src);
        const QRgb want = qRgb(qRound(0.7 * qRed(expected)), qRound(0.7 * qGreen(expected)),
                               qRound(0.7 * qBlue(expected)));
        // Half a pixel is added to aim at the middle of the source pixel. On its edge, a tiny
        // rounding error before int() cuts off the fraction could pick the neighbour.
        const QRgb got = pixelAt(s.detailed->mapSourceToScene(QPointF(src) + QPointF(0.5, 0.5)));
        QVERIFY2(near(got, want, 3),
                 qPrintable(QStringLiteral("source (%1, %2): %3, want %4")
                                    .arg(src.x())
                                    .arg(src.y())
                                    .arg(show(got), show(want))));
    }
    // Outside the pictures lies black, not the grid's blue.
    for (const QPointF &outside : {QPointF(-220, 20), QPointF(150, -100)})
        QVERIFY2(near(pixelAt(outside), qRgb(0, 0, 0), 0), qPrintable(show(pixelAt(outside))));
}

void tst_MeasurementPicture::marksAndCornerNote()
{
    Scene s;
    const QRectF region = MeasurementPicture::region(&s.scene);
    const QImage plain = MeasurementPicture::render(&s.scene, QString(), {});
    // The handle's rim, 10 units right of its centre, in red.
    const QPointF rim = (QPointF(110, 25) - region.topLeft()) * 5;
    // One pixel, or 0.2 scene units, back towards the centre, so the sample lands on the rim's
    // line and not just past it.
    const QRgb rimPixel = plain.pixel(int(rim.x()) - 1, int(rim.y()));
    QVERIFY2(qRed(rimPixel) > 150 && qGreen(rimPixel) < 80, qPrintable(show(rimPixel)));
    // The point's label right of and above it.
    const QPointF label = (QPointF(-150, -80) - region.topLeft()) * 5;
    // The cut-out is 120 by 80 pixels, 24 by 16 scene units, with its lower left corner at the
    // point. Counting red pixels instead of comparing shapes keeps the test independent of the
    // font.
    QVERIFY(countNear(plain.copy(int(label.x()), int(label.y()) - 80, 120, 80), qRgb(255, 0, 0), 120, 80)
            > 20);

    const QString ratio = QStringLiteral("P1P3占P1P2的百分比为0.400000");
    const QImage noted = MeasurementPicture::render(&s.scene, ratio, {QStringLiteral("交角小于 10°")});
    // The note is drawn over the picture and must not enlarge it, or positions in the image would
    // no longer match the region.
    QCOMPARE(noted.size(), plain.size());
    // The corner searched is a third of the height and about as wide as the full height: 1150
    // pixels high gives 383 rows and 1149 columns.
    const int corner = noted.height() / 3;
    // Shows that the warning colour is absent there without a note, so the pixels counted below
    // come from the note.
    QCOMPARE(countNear(plain, qRgb(0xFF, 0xB0, 0x00), corner * 3, corner), 0);
    QVERIFY(countNear(noted, qRgb(0x4C, 0xD9, 0x64), corner * 3, corner) > 50); // the ratio
    QVERIFY(countNear(noted, qRgb(0xFF, 0xB0, 0x00), corner * 3, corner) > 50); // the warning
    const QImage ratioOnly = MeasurementPicture::render(&s.scene, ratio, {});
    // Without warnings the ratio stands alone, and nothing in the warning colour is drawn.
    QCOMPARE(countNear(ratioOnly, qRgb(0xFF, 0xB0, 0x00), corner * 3, corner), 0);
}

void tst_MeasurementPicture::writesUnderTheTimeAndNeverOverwrites()
{
    Scene s;
    const QImage image = MeasurementPicture::render(&s.scene, QStringLiteral("0.4"), {});
    const QString folder = m_dir.filePath("measurements");
    QStringList names;
    // The same time three times over: the first picture gets the bare name, the later ones _1 and
    // _2, so a second save within one second does not replace the first. The folder does not exist
    // beforehand, so write() has to create it.
    for (int i = 0; i < 3; ++i) {
        QString name;
        QString error;
        QVERIFY2(MeasurementPicture::write(image, kTime, &name, &error, folder), qPrintable(error));
        names << name;
    }
    QCOMPARE(names,
             (QStringList {"2024-03-05_140709.png", "2024-03-05_140709_1.png", "2024-03-05_140709_2.png"}));
    // Hidden files are listed too, so a temporary file left behind would show. A point sorts
    // before an underscore, so the sorted listing has the order of writing.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
    QImage back(folder + "/" + names.last());
    // The PNG may be loaded in another pixel format, so it is converted first; the comparison is
    // then about the pixels themselves.
    QCOMPARE(back.convertToFormat(QImage::Format_RGB32), image);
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
    // A failed write must leave the caller's name alone, so that no record refers to a picture
    // that was not saved.
    QString name = QStringLiteral("unchanged");
    QString error;
    QVERIFY(!MeasurementPicture::write(image, kTime, &name, &error, blocked + "/measurements"));
    QVERIFY2(error.startsWith(QStringLiteral("无法创建文件夹 ")) && error.contains(blocked),
             qPrintable(error));
    QCOMPARE(name, QStringLiteral("unchanged"));
    // A null image must be refused before anything touches the disk: the check after this one
    // finds that not even the folder was made.
    QVERIFY(!MeasurementPicture::write(QImage(), kTime, &name, &error, m_dir.filePath("never")));
    QVERIFY(!QFileInfo::exists(m_dir.filePath("never")));
}

void tst_MeasurementPicture::diskFullLeavesNoFile()
{
    const QString folder = m_dir.filePath("tiny");
    TinyFilesystem fs(folder);
    if (!fs.isMounted())
        QSKIP(qPrintable(fs.reason()));
    // Filled before the write, so the folder exists but has no room for the image data. The
    // failure therefore comes from writing and not from creating the folder, and the message must
    // say so.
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
