#include "items/BackImageQGraphics.h"
#include "items/PictureGraphicItem.h"
#include "items/RotatableRect.h"
#include "tests/support/TestSupport.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/OpertaionFrame.h"
#include "workspace/pictures/MedicalImageReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>

using namespace WorkspaceTest;

// The workspace frame: scene and background, cursor position, panning, recentring, opening images
// through the real file dialog (and refusing files that are no good), wheel scaling and the lock.
class tst_OpertaionFrameOpen : public QObject
{
    Q_OBJECT

private:
    // Bytes of a JPEG that TestSupport writes, for files that are then cut or altered.
    static QByteArray jpegBytes(int width, int height)
    {
        // The directory and the file in it are deleted on return; only the bytes are kept. A
        // failure gives an empty array, which the callers notice: refusedFiles_data() by its size,
        // harmlessDecoderNoteStillLoads() by finding no marker in it.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("source.jpg"));
        if (!TestSupport::writeJpeg(path, width, height, 90))
            return QByteArray();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    }

    // The same JPEG with the frame size in its baseline SOF segment replaced.
    static QByteArray withFrameSize(QByteArray jpeg, int width, int height)
    {
        // Counted from the marker, bytes 2 and 3 are the segment length, 4 the sample precision, 5
        // and 6 the height, 7 and 8 the width, high byte first. Height comes before width, the
        // reverse of the parameters. A height of 12600 is 0x3138 and is written as 0x31, 0x38. The
        // image data is left alone, so only the claim in the header changes. Without a baseline
        // marker the result is empty.
        const int sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
        if (sof < 0)
            return QByteArray();
        jpeg[sof + 5] = char(height >> 8);
        jpeg[sof + 6] = char(height & 0xff);
        jpeg[sof + 7] = char(width >> 8);
        jpeg[sof + 8] = char(width & 0xff);
        return jpeg;
    }

    // True only when all the bytes were taken. An empty array succeeds with 0 of 0 bytes, which is
    // how the empty file is made.
    static bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // Goes by position and size alone and knows nothing of the outline that is drawn;
    // wheelAfterEdgeDrag() compares the two.
    static QPointF centreOf(const PictureGraphicItem *p)
    {
        return p->pos() + QPointF(p->size().width() / 2, p->size().height() / 2);
    }

private slots:
    void construction();
    void cursorPosition_data();
    void cursorPosition();
    void panning_data();
    void panning();
    void resizeRecentresAndDropsThePan();
    void openThreeImages();
    void sceneReachesPastTheGrips();
    void cancelledDialogChangesNothing();
    // The dialog offers JPEG, DICOM and every file.
    void filters();
    // What the dialog accepted is what is read: a typed Chinese name, a file gone or replaced by a
    // directory after the accept.
    void dialogHandsOverThePath_data();
    void dialogHandsOverThePath();
    void refusedFiles_data();
    void refusedFiles();
    void notAFile_data();
    void notAFile();
    void harmlessDecoderNoteStillLoads();
    void fourthImageRefusedBeforeTheDialog();
    void wheelScalesAboutTheCentre();
    void wheelAfterEdgeDrag_data();
    void wheelAfterEdgeDrag();
    void lock_data();
    void lock();
};

void tst_OpertaionFrameOpen::construction()
{
    Workspace w;
    QVERIFY(w.view && w.scene);
    // The background's rectangle, reaching 11 further up for the grips of pictures at the top row.
    QCOMPARE(w.scene->sceneRect(), QRectF(-1082, -470, 2165, 930));
    QCOMPARE(w.scene->parent(), nullptr);
    const QList<BackImageQGraphics *> backgrounds = itemsOf<BackImageQGraphics>(w.scene);
    QCOMPARE(backgrounds.size(), 1);
    QCOMPARE(backgrounds.first()->pos(), QPointF(-1082, -459));
    QCOMPARE(backgrounds.first()->size(), QSizeF(2165, 919));
    QCOMPARE(backgrounds.first()->zValue(), 0.0);
    QCOMPARE(w.scene->items().size(), 1);

    auto *layout = qobject_cast<QHBoxLayout *>(w.frame.layout());
    QVERIFY(layout);
    QCOMPARE(layout->count(), 1);
    QCOMPARE(layout->itemAt(0)->widget(), w.view);
    QCOMPARE(layout->spacing(), 0);
    QCOMPARE(layout->contentsMargins(), QMargins());
    QCOMPARE(w.frame.property("IsNoBorder").toBool(), true);
}

void tst_OpertaionFrameOpen::cursorPosition_data()
{
    QTest::addColumn<QPointF>("scenePos");
    QTest::addColumn<QPointF>("expected");
    // Marks lie 35 scene units apart and positions count from the first one, with y growing
    // downwards: 70 units below it reads as 2, 35 units above it as -1.
    const QPointF firstMark(-1029.0913, -399.1112);
    QTest::newRow("first mark") << firstMark << QPointF(0, 0);
    QTest::newRow("one interval right") << firstMark + QPointF(35, 0) << QPointF(1, 0);
    QTest::newRow("above the first mark") << firstMark + QPointF(0, -35) << QPointF(0, -1);
    QTest::newRow("left of and below it") << firstMark + QPointF(-35, 70) << QPointF(-1, 2);
    QTest::newRow("ten intervals right") << firstMark + QPointF(350, 0) << QPointF(10, 0);
}

void tst_OpertaionFrameOpen::cursorPosition()
{
    QFETCH(QPointF, scenePos);
    QFETCH(QPointF, expected);
    Workspace w;
    QSignalSpy positions(&w.frame, &OpertaionFrame::signal_OnCurPosChanged);
    // An event sits on a whole pixel, so the spot is off by a fraction. For the first mark the
    // nearest pixel lies at (-1029, -399), which is 0.0913 and 0.1112 units away and reads as
    // about 0.003 intervals; the tolerance below allows 0.5 / 35, about 0.014.
    const QPoint pixel = w.view->mapFromScene(scenePos);
    viewportMouse(w.view, QEvent::MouseMove, pixel, Qt::NoButton, Qt::NoButton);
    QCOMPARE(positions.count(), 1);
    const QPointF reported = positions.first().first().toPointF();
    // The viewport pixel nearest the point is at most half a scene unit away from it.
    const double tolerance = 0.5 / 35 + 1e-9;
    QVERIFY2(qAbs(reported.x() - expected.x()) <= tolerance && qAbs(reported.y() - expected.y()) <= tolerance,
             qPrintable(QStringLiteral("(%1, %2)").arg(reported.x()).arg(reported.y())));
}

void tst_OpertaionFrameOpen::panning_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("pans");
    // Ctrl pans on its own; with Shift added the view has to stay where it is.
    QTest::newRow("ctrl + left drag") << int(Qt::ControlModifier) << true;
    QTest::newRow("left drag without ctrl") << int(Qt::NoModifier) << false;
    QTest::newRow("ctrl + shift + left drag") << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
}

void tst_OpertaionFrameOpen::panning()
{
    QFETCH(int, modifiers);
    QFETCH(bool, pans);
    Workspace w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.frame));
    const QPoint middle = w.view->viewport()->rect().center();
    // After a resize the view rests at the top-left end of its scroll range, where the scene
    // reaches above the background for the top row's grips.
    QCOMPARE(w.view->mapToScene(QPoint(0, 0)), QPointF(-1082, -470));
    const QPointF centreBefore = w.view->mapToScene(middle);

    // The frame's view centre starts far outside the scene; a drag of (-2000, -2100) pixels
    // brings it to the scene point (0, -50) (frame 1000 x 700: centre (-2000, -2150)).
    viewportDrag(w.view, QPoint(900, 650), QPoint(-1100, -1450), Qt::KeyboardModifiers(modifiers), 20);
    const QPointF centreAfter = w.view->mapToScene(middle);
    if (!pans) {
        QCOMPARE(centreAfter, centreBefore);
        return;
    }
    QVERIFY2(qAbs(centreAfter.x() - 0) <= 1 && qAbs(centreAfter.y() + 50) <= 1,
             qPrintable(QStringLiteral("(%1, %2)").arg(centreAfter.x()).arg(centreAfter.y())));
    // The content follows the cursor: dragging right and down shows what lies left and above.
    viewportDrag(w.view, QPoint(400, 300), QPoint(500, 340), Qt::ControlModifier);
    const QPointF centreFollowed = w.view->mapToScene(middle);
    QVERIFY(qAbs(centreFollowed.x() - (centreAfter.x() - 100)) <= 1);
    QVERIFY(qAbs(centreFollowed.y() - (centreAfter.y() - 40)) <= 1);
}

void tst_OpertaionFrameOpen::resizeRecentresAndDropsThePan()
{
    Workspace w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.frame));
    const QPoint middle = w.view->viewport()->rect().center();
    viewportDrag(w.view, QPoint(900, 650), QPoint(-1100, -1450), Qt::ControlModifier, 20);
    QVERIFY(w.view->mapToScene(QPoint(0, 0)) != QPointF(-1082, -470));

    w.frame.resize(900, 600);
    QTRY_COMPARE(w.view->size(), QSize(900, 600));
    QCOMPARE(w.view->mapToScene(QPoint(0, 0)), QPointF(-1082, -470));
    // The pan is gone with it: the centre is again (450 - 2500, 300 - 2500), so a short pan drag
    // leaves the view where the scroll range ends.
    const QPointF before = w.view->mapToScene(middle);
    viewportDrag(w.view, QPoint(800, 500), QPoint(500, 300), Qt::ControlModifier);
    QCOMPARE(w.view->mapToScene(middle), before);
}

void tst_OpertaionFrameOpen::openThreeImages()
{
    Workspace w;
    QString title;
    QStringList filters;
    QString directory;
    for (int i = 1; i <= 3; ++i) {
        const QString path = w.dir.filePath(QStringLiteral("xray%1.jpg").arg(i));
        QVERIFY(TestSupport::writeJpeg(path, 3001, 2001, 85, quint32(i)));
        // One answer for each opening, set up before the slot is called. It notes title, filters
        // and directory while the dialog exists, for the checks after it is gone, and then enters
        // the path.
        FileDialogAnswer answer([&](QFileDialog *dialog) {
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            directory = dialog->directory().absolutePath();
            typeAndAccept(dialog, path);
        });
        w.frame.slot_OnOpenImage(false);
        QVERIFY(answer.seen());
        QCOMPARE(title, QStringLiteral("选择医学影像"));
        QVERIFY(!filters.isEmpty());
        QCOMPARE(filters.first(), QStringLiteral("影像文件 files(*.jpg)"));
        QCOMPARE(directory, QDir::current().absolutePath());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // Taken down while the file was read, not left for later.
        QCOMPARE(w.frame.findChildren<QFileDialog *>().size(), 0);
        QCOMPARE(w.tips.count(), i);
        QCOMPARE(w.lastTipCode(), 1);
        QCOMPARE(w.lastTipText(), QStringLiteral("第%1张医学影像加载成功！").arg(i));
    }

    const QList<PictureGraphicItem *> pictures = w.pictures();
    QCOMPARE(pictures.size(), 3);
    // The places are not evenly spaced: the second is 680 units right of the first, the third 700
    // right of the second.
    const QList<QPointF> positions {{-762, -439}, {-82, -439}, {618, -439}};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(pictures.at(i)->pos(), positions.at(i));
        // A fifth of the pixel size without the fraction: 3001 / 5 gives 600 and 2001 / 5 gives
        // 400. The pixmap below still holds all the pixels; only the item is smaller.
        QCOMPARE(pictures.at(i)->size(), QSizeF(600, 400));
        QCOMPARE(pictures.at(i)->rect(), QRectF(0, 0, 600, 400));
        QCOMPARE(pictures.at(i)->pixmap().size(), QSize(3001, 2001));
        QCOMPARE(pictures.at(i)->scene(), w.scene);
    }
}

// The top row's grips lie above the background: the scene reaches past them, so they show in the
// view as it first comes up and the view pans no further than the topmost of them.
void tst_OpertaionFrameOpen::sceneReachesPastTheGrips()
{
    Workspace w;
    QVERIFY(w.openImages(3));
    const QRectF visible = w.view->mapToScene(w.view->viewport()->rect()).boundingRect();
    double top = 0;
    for (PictureGraphicItem *picture : w.pictures()) {
        const QRectF grip = picture->mapRectToScene(
                picture->geometry().zonePolygon(RotatableRect::Zone::Grip).boundingRect());
        QVERIFY(grip.top() < -459);
        QVERIFY(w.scene->sceneRect().contains(grip));
        top = std::min(top, grip.top());
        // The first picture's grip is within the view as it comes up (at the scene's top left).
        if (picture == w.pictures().first())
            QVERIFY2(visible.contains(grip),
                     qPrintable(QStringLiteral("%1 %2").arg(visible.top()).arg(grip.top())));
    }
    QVERIFY(w.scene->sceneRect().top() <= top);
    QVERIFY(w.scene->sceneRect().top() >= top - 2); // past the ring's pen, not further
}

void tst_OpertaionFrameOpen::cancelledDialogChangesNothing()
{
    Workspace w;
    FileDialogAnswer answer([](QFileDialog *dialog) { dialog->reject(); });
    w.frame.slot_OnOpenImage(false);
    QVERIFY(answer.seen());
    // Cancelling is not a failed load, so not even a refusal tip appears.
    QCOMPARE(w.tips.count(), 0);
    QCOMPARE(w.pictures().size(), 0);
    QCOMPARE(w.frame.findChildren<QFileDialog *>().size(), 0);
}

void tst_OpertaionFrameOpen::filters()
{
    Workspace w;
    QStringList filters;
    FileDialogAnswer answer([&](QFileDialog *dialog) {
        filters = dialog->nameFilters();
        dialog->reject();
    });
    w.frame.slot_OnOpenImage(false);
    QVERIFY(answer.seen());
    QCOMPARE(filters,
             QStringList({QStringLiteral("影像文件 files(*.jpg)"),
                          QStringLiteral("DICOM 影像 (*.dcm *.dicom)"), QStringLiteral("所有文件 (*)")}));
    QCOMPARE(w.tips.count(), 0);
}

void tst_OpertaionFrameOpen::dialogHandsOverThePath_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("afterAccept"); // 0 nothing, 1 removed, 2 a directory in its place
    QTest::addColumn<bool>("loads");
    QTest::newRow("Chinese characters and spaces in the path")
            << QStringLiteral("膝关节 影像/左膝 正位 1.jpg") << 0 << true;
    QTest::newRow("removed after the accept") << QStringLiteral("gone.jpg") << 1 << false;
    QTest::newRow("a directory after the accept") << QStringLiteral("x.jpg") << 2 << false;
}

void tst_OpertaionFrameOpen::dialogHandsOverThePath()
{
    QFETCH(QString, fileName);
    QFETCH(int, afterAccept);
    QFETCH(bool, loads);
    Workspace w;
    const QString path = w.dir.filePath(fileName);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(TestSupport::writeJpeg(path, 500, 300));
    FileDialogAnswer answer([&](QFileDialog *dialog) {
        // The dialog takes only an existing file; what lies there when the workspace reads it
        // changes once the dialog has accepted it.
        connect(dialog, &QFileDialog::fileSelected, dialog, [&]() {
            if (afterAccept != 0)
                QFile::remove(path);
            if (afterAccept == 2)
                QDir().mkpath(path);
        });
        typeAndAccept(dialog, path);
    });
    w.frame.slot_OnOpenImage(false);
    QVERIFY(answer.seen());
    QCOMPARE(w.tips.count(), 1);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(w.frame.findChildren<QFileDialog *>().size(), 0);
    if (loads) {
        QCOMPARE(w.lastTipCode(), 1);
        QCOMPARE(w.lastTipText(), QStringLiteral("第1张医学影像加载成功！"));
        QCOMPARE(w.pictures().size(), 1);
        QCOMPARE(w.pictures().first()->size(), QSizeF(100, 60));
    } else {
        QCOMPARE(w.lastTipCode(), 0);
        QVERIFY2(w.lastTipText().contains(QFileInfo(path).fileName()), qPrintable(w.lastTipText()));
        QVERIFY2(w.lastTipText().contains(QStringLiteral("无法读取")), qPrintable(w.lastTipText()));
        QCOMPARE(w.pictures().size(), 0);
    }
}

void tst_OpertaionFrameOpen::refusedFiles_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("mentions"); // a word the refusal must contain besides the name

    const QByteArray good = jpegBytes(600, 400);
    // The rows below cut at 300 bytes and patch the middle, so the JPEG has to exist and be long
    // enough for those spots to fall in the header and in the image data.
    QVERIFY(good.size() > 2000);
    using E = MedicalImageReader::Error;
    // Markers where entropy-coded data belongs: an end of image, and one libjpeg does not know.
    QByteArray earlyEnd = good;
    // Two bytes take the place of two, so the file keeps its length and only the decoder's reading
    // of the data changes.
    earlyEnd.replace(good.size() / 2, 2, QByteArray("\xff\xd9", 2));
    QByteArray bogusMarker = good;
    bogusMarker.replace(good.size() / 2, 2, QByteArray("\xff\x12", 2));

    QTest::newRow("empty file") << "empty.jpg" << QByteArray() << int(E::Unreadable) << "无法读取";
    QTest::newRow("text named .jpg") << "notes.jpg" << QByteArray("patient notes, not an image\n")
                                     << int(E::Unreadable) << "无法读取";
    QTest::newRow("cut inside the header")
            << "header.jpg" << good.left(300) << int(E::Unreadable) << "无法读取";
    // In this row and the next two the header is whole and the image data is not, which counts as
    // Damaged; a header that gives no usable picture counts as Unreadable.
    QTest::newRow("cut in half") << "half.jpg" << good.left(good.size() / 2) << int(E::Damaged) << "损坏";
    QTest::newRow("end of image inside the data") << "early.jpg" << earlyEnd << int(E::Damaged) << "损坏";
    QTest::newRow("unknown marker inside the data")
            << "bogus.jpg" << bogusMarker << int(E::Damaged) << "损坏";
    // 65500 is the longest side libjpeg itself accepts, so this refusal has to come from the
    // reader's own limit. The next row has much shorter sides but still claims 20000 * 12600 = 252
    // million pixels.
    QTest::newRow("header claims 65500 x 65500")
            << "bomb.jpg" << withFrameSize(good, 65500, 65500) << int(E::TooLarge) << "65500";
    QTest::newRow("header claims 20000 x 12600")
            << "big.jpg" << withFrameSize(good, 20000, 12600) << int(E::TooLarge) << "250";
    QTest::newRow("header claims zero height")
            << "flat.jpg" << withFrameSize(good, 600, 0) << int(E::Unreadable) << "无法读取";
}

void tst_OpertaionFrameOpen::refusedFiles()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(int, error);
    QFETCH(QString, mentions);
    Workspace w;
    const QString path = w.dir.filePath(fileName);
    QVERIFY(writeFile(path, bytes));

    const MedicalImageReader::Result direct = MedicalImageReader::read(path);
    QCOMPARE(int(direct.error), error);
    QVERIFY(direct.image.isNull());
    QVERIFY2(direct.message.contains(fileName), qPrintable(direct.message));
    QVERIFY2(direct.message.contains(mentions), qPrintable(direct.message));

    QVERIFY(w.openThroughDialog(path));
    QCOMPARE(w.tips.count(), 1);
    QCOMPARE(w.lastTipCode(), 0);
    QCOMPARE(w.lastTipText(), direct.message);
    QCOMPARE(w.pictures().size(), 0);
    QCOMPARE(w.scene->items().size(), 1);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(w.frame.findChildren<QFileDialog *>().size(), 0);

    // A refusal takes no place: the next good image is still the first one.
    const QString goodPath = w.dir.filePath(QStringLiteral("good.jpg"));
    QVERIFY(TestSupport::writeJpeg(goodPath, 500, 250));
    QVERIFY(w.openThroughDialog(goodPath));
    QCOMPARE(w.lastTipText(), QStringLiteral("第1张医学影像加载成功！"));
    QCOMPARE(w.pictures().size(), 1);
    QCOMPARE(w.pictures().first()->pos(), QPointF(-762, -439));
}

void tst_OpertaionFrameOpen::notAFile_data()
{
    QTest::addColumn<bool>("makeDirectory");
    // The dialog hands out neither, so the loader is asked directly, as the frame asks it.
    QTest::newRow("a directory named .jpg") << true;
    QTest::newRow("removed between the dialog and the load") << false;
}

void tst_OpertaionFrameOpen::notAFile()
{
    QFETCH(bool, makeDirectory);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan.jpg"));
    if (makeDirectory) {
        QVERIFY(QDir().mkpath(path));
    } else {
        // Written and then removed, so the path is one that did hold a good image a moment ago.
        QVERIFY(TestSupport::writeJpeg(path, 300, 200));
        QVERIFY(QFile::remove(path));
    }
    const MedicalImageReader::Result result = MedicalImageReader::read(path);
    QCOMPARE(result.error, MedicalImageReader::Error::Unreadable);
    QVERIFY(result.image.isNull());
    QVERIFY2(result.message.contains(QStringLiteral("scan.jpg")), qPrintable(result.message));
    QVERIFY2(result.message.contains(QStringLiteral("无法读取")), qPrintable(result.message));
}

void tst_OpertaionFrameOpen::harmlessDecoderNoteStillLoads()
{
    // Stray bytes between two segments make libjpeg note "extraneous bytes before marker"; the
    // image itself is whole and must load, and the note must not reach the log as a warning.
    QByteArray bytes = jpegBytes(600, 400);
    const int sos = bytes.indexOf(QByteArray("\xff\xda", 2));
    QVERIFY(sos > 0);
    bytes.insert(sos, QByteArray("\x00\x00\x00", 3));
    Workspace w;
    const QString path = w.dir.filePath(QStringLiteral("stray.jpg"));
    QVERIFY(writeFile(path, bytes));

    const MedicalImageReader::Result direct = MedicalImageReader::read(path);
    QVERIFY(direct.isOk());
    QCOMPARE(direct.image.size(), QSize(600, 400));
    QVERIFY(!direct.decoderMessages.isEmpty());
    QVERIFY(direct.decoderMessages.first().contains(QLatin1String("extraneous bytes")));

    QVERIFY(w.openThroughDialog(path));
    QCOMPARE(w.lastTipCode(), 1);
    QCOMPARE(w.pictures().size(), 1);
    QCOMPARE(w.pictures().first()->size(), QSizeF(120, 80));
}

void tst_OpertaionFrameOpen::fourthImageRefusedBeforeTheDialog()
{
    Workspace w;
    QVERIFY(w.openImages(3, 500, 300));
    // Drops the tips of the three loads, so that the count below is of the refusal alone.
    w.tips.clear();
    // No dialog may come up here. The answer is there to notice one, and would cancel it so that
    // the test can go on and fail.
    FileDialogAnswer answer([](QFileDialog *dialog) { dialog->reject(); });
    w.frame.slot_OnOpenImage(false);
    QVERIFY(!answer.seen());
    QCOMPARE(w.tips.count(), 1);
    QCOMPARE(w.lastTipCode(), 0);
    QVERIFY(w.lastTipText().contains(QLatin1String("3")));
    QCOMPARE(w.pictures().size(), 3);
}

void tst_OpertaionFrameOpen::wheelScalesAboutTheCentre()
{
    Workspace w;
    QVERIFY(w.openImages(1));
    PictureGraphicItem *picture = w.pictures().first();
    const QPointF centre = centreOf(picture);
    QCOMPARE(centre, QPointF(-462, -239));
    // Each notch goes through the view to the picture under the cursor, which asks the frame.
    for (int delta : {120, 120, -120}) {
        viewportWheel(w.view, exactPixel(w.view, centre), delta, Qt::NoModifier);
        QCOMPARE(centreOf(picture), centre);
    }
    // A notch up multiplies by 1.1 and a notch down by 0.9, so the two do not cancel out: the
    // product is 1.089 and the picture ends at 653.4 x 435.6.
    const double factor = 1.1 * 1.1 * 0.9;
    QVERIFY(qAbs(picture->size().width() - 600 * factor) < 1e-9);
    QVERIFY(qAbs(picture->size().height() - 400 * factor) < 1e-9);
    QCOMPARE(picture->rect().size(), picture->size());
    // Without a modifier the wheel over a picture scales the picture and leaves the zoom of the
    // view alone.
    QCOMPARE(w.view->zoomLevel(), 1.0);
}

void tst_OpertaionFrameOpen::wheelAfterEdgeDrag_data()
{
    QTest::addColumn<QPointF>("from"); // item coordinates of the 600 x 400 picture
    QTest::addColumn<QPointF>("to");
    // Each drag starts 4 units inside an edge and halfway along it: 596 is 600 - 4 and 396 is 400
    // - 4.
    QTest::newRow("left strip out by 6") << QPointF(4, 200) << QPointF(-6, 200);
    QTest::newRow("right strip in by 50") << QPointF(596, 200) << QPointF(546, 200);
    QTest::newRow("top strip out by 10") << QPointF(300, 4) << QPointF(300, -10);
    QTest::newRow("bottom strip in by 30") << QPointF(300, 396) << QPointF(300, 366);
}

// An edge drag grows or shrinks the picture about its centre; what the frame reads afterwards
// (position and size) must describe the picture where it is drawn, so the next wheel notch scales
// about the drawn centre instead of making the picture jump.
void tst_OpertaionFrameOpen::wheelAfterEdgeDrag()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    Workspace w;
    QVERIFY(w.openImages(1));
    PictureGraphicItem *picture = w.pictures().first();
    // The middle between two opposite corners of the outline, mapped to the scene. It does not use
    // size(), so it shows where the picture is drawn even if position and size say otherwise.
    const auto drawnCentre = [picture]() {
        const QPolygonF outline = picture->mapToScene(picture->outline());
        return (outline.at(0) + outline.at(2)) / 2;
    };
    const QPointF centre = drawnCentre();
    sceneDrag(w.scene, picture->pos() + from, picture->pos() + to);
    // A drag that missed the strip would leave the size as it was, and the checks below would then
    // pass without testing anything.
    QVERIFY(picture->size() != QSizeF(600, 400));
    QCOMPARE(drawnCentre(), centre);
    QCOMPARE(centreOf(picture), centre);
    for (int delta : {120, -120, -120}) {
        viewportWheel(w.view, exactPixel(w.view, centre), delta, Qt::NoModifier);
        const QPointF now = drawnCentre();
        QVERIFY2(qAbs(now.x() - centre.x()) < 1e-9 && qAbs(now.y() - centre.y()) < 1e-9,
                 qPrintable(QStringLiteral("(%1, %2)").arg(now.x()).arg(now.y())));
    }
}

void tst_OpertaionFrameOpen::lock_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("tip");
    QTest::newRow("checked locks") << int(Qt::Checked) << false << QStringLiteral("所有医学影像图层被锁定！");
    QTest::newRow("unchecked unlocks")
            << int(Qt::Unchecked) << true << QStringLiteral("所有医学影像图层被解锁！");
    // Only Checked locks; the state in between is treated like unchecked.
    QTest::newRow("partially checked unlocks")
            << int(Qt::PartiallyChecked) << true << QStringLiteral("所有医学影像图层被解锁！");
}

void tst_OpertaionFrameOpen::lock()
{
    QFETCH(int, state);
    QFETCH(bool, editable);
    QFETCH(QString, tip);
    Workspace w;
    QVERIFY(w.openImages(2, 500, 300));
    // Start from the opposite state, so that the slot has something to change.
    w.frame.slot_OnLockItems(editable ? Qt::Checked : Qt::Unchecked);
    // Confirms the starting point: in the rows that unlock, the pictures are locked by now, so
    // !editable is false and they must report just that.
    for (PictureGraphicItem *p : w.pictures())
        QCOMPARE(p->isEditable(), !editable);

    w.frame.slot_OnLockItems(state);
    QCOMPARE(w.lastTipCode(), 1);
    QCOMPARE(w.lastTipText(), tip);
    for (PictureGraphicItem *p : w.pictures()) {
        QCOMPARE(p->isEditable(), editable);
        // The two have to change together, since this flag is what lets Qt move an item with the
        // mouse.
        QCOMPARE(bool(p->flags() & QGraphicsItem::ItemIsMovable), editable);
    }
    // A picture opened after the change starts editable, whatever the lock says.
    QVERIFY(w.openImages(1, 500, 300));
    QCOMPARE(w.pictures().last()->isEditable(), true);
}

TARNWICK_TEST_MAIN(tst_OpertaionFrameOpen)
#include "tst_opertaionframe_open.moc"
