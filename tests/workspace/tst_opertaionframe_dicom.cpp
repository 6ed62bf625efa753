#include "items/DisplayAdjustDialog.h"
#include "items/LineItem.h"
#include "items/PictureGraphicItem.h"
#include "items/PointItem.h"
#include "items/SelectCircleItem.h"
#include "shell/LogWriter.h"
#include "tests/support/DicomTestFile.h"
#include "tests/support/TestSupport.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/OpertaionFrame.h"
#include "workspace/pictures/ImageOpening.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace WorkspaceTest;
// Lets QVariant hold a DicomTestFile, which addColumn and QFETCH need for the "file" column; the
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(DicomTestFile)

// DICOM pictures in the workspace: opened by path with the pixels the library
// renders and the load tip with the spacing and frames; measured and saved as a JPEG picture is;
// and their display (and any picture's) changed through the right-click menu without moving a
// single number of the measurement.
class tst_OpertaionFrameDicom : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void openFile_data();
    void openFile();
    void displayChangesNoMeasurement();
    void escapeCancelsAnOpen();

private:
    QTemporaryDir m_dir;
};

namespace {

QString configPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/config");
}

// A log that can't be opened, as before the first save, counts as no lines, so sizes before and
// after a save can be compared. fromLatin1 makes one character of each byte, so equal lines mean
// equal bytes.
QStringList logLines()
{
    QFile file(configPath() + QStringLiteral("/2024-03-05_log.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// MONOCHROME1 shows the lowest value brightest. DICOM puts the spacing between rows first, so
// 0.139\0.143 is 0.139 mm between rows and 0.143 mm between columns; the load tip names the
// columns first and reads 0.143 × 0.139.
DicomTestFile dx(int width, int height)
{
    DicomTestFile f(width, height);
    f.photometric = QStringLiteral("MONOCHROME1");
    f.windowCentre = QStringLiteral("30000");
    f.windowWidth = QStringLiteral("40000");
    f.imagerPixelSpacing = QStringLiteral("0.139\\0.143");
    return f;
}

// Right click at a scene point of the workspace's view, answered by choosing text in the menu.
bool chooseFromMenu(Workspace &w, const QPointF &scenePos, const QString &text)
{
    QStringList seen;
    // Has to exist before the event is sent, so that it is in place when the menu opens. The
    // function returns true only if a menu was answered and text turned up in seen.
    TestSupport::WidgetAnswer<QMenu> answer(
            [&](QMenu *menu) { TestSupport::chooseAction(menu, text, &seen); });
    const QPoint at = w.view->mapFromScene(scenePos);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, w.view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(w.view->viewport(), &event);
    settle();
    return answer.seen() && seen.contains(text);
}

// Every number the measurement and the saved record are made of.
QStringList geometry(QGraphicsScene *scene)
{
    // Items come in stacking order, so a change of order shows up as well as a change of place.
    // Seventeen significant digits tell any two different doubles apart, which makes comparing the
    // strings as strict as comparing the numbers.
    QStringList out;
    for (QGraphicsItem *item : scene->items(Qt::AscendingOrder)) {
        const QRectF r = item->sceneBoundingRect();
        QString line = QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                               .arg(item->type())
                               .arg(item->pos().x(), 0, 'g', 17)
                               .arg(item->pos().y(), 0, 'g', 17)
                               .arg(r.x(), 0, 'g', 17)
                               .arg(r.y(), 0, 'g', 17)
                               .arg(r.width(), 0, 'g', 17)
                               .arg(r.height(), 0, 'g', 17);
        if (auto *picture = dynamic_cast<PictureGraphicItem *>(item))
            line += QStringLiteral(" %1").arg(picture->angle(), 0, 'g', 17);
        out << line;
    }
    return out;
}

} // namespace

void tst_OpertaionFrameDicom::initTestCase()
{
    QVERIFY(m_dir.isValid());
    setLogClockForTesting([]() { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); });
    // The fixed date gives every run the same log file, so the lines of an earlier run are removed
    // first.
    QDir(configPath()).removeRecursively();
}

void tst_OpertaionFrameDicom::cleanupTestCase()
{
    setLogClockForTesting(nullptr);
}

void tst_OpertaionFrameDicom::openFile_data()
{
    QTest::addColumn<DicomTestFile>("file");
    QTest::addColumn<int>("voi");
    QTest::addColumn<QString>("note"); // what the load tip says after "第1张医学影像加载成功！"

    QTest::newRow("16-bit MONOCHROME1 DX with a window")
            << dx(1001, 751) << int(DicomTestFile::Voi::FirstWindow)
            << QStringLiteral("像素间距 0.143 × 0.139 毫米（列 × 行，取自成像器像素间距 (0018,1164)）。");
    DicomTestFile lossless = dx(1001, 751);
    lossless.encoding = DicomTestFile::Encoding::JpegLossless;
    lossless.pixelSpacing = QStringLiteral("0.2\\0.25"); // before the imager's
    QTest::newRow("JPEG lossless")
            << lossless << int(DicomTestFile::Voi::FirstWindow)
            << QStringLiteral("像素间距 0.25 × 0.2 毫米（列 × 行，取自像素间距 (0028,0030)）。");
    DicomTestFile rle(1001, 751);
    rle.encoding = DicomTestFile::Encoding::Rle;
    QTest::newRow("RLE") << rle << int(DicomTestFile::Voi::MinMax) << QStringLiteral("文件未给出像素间距。");
    // A window of NaN from the file would go into the measurement record: the picture's range is
    // shown instead, and the tip says so.
    DicomTestFile nanWindow(1001, 751);
    nanWindow.windowCentre = QStringLiteral("nan");
    nanWindow.windowWidth = QStringLiteral("400");
    QTest::newRow("a window of NaN")
            << nanWindow << int(DicomTestFile::Voi::MinMax)
            << QStringLiteral("文件未给出像素间距。文件中的窗宽窗位无效，已改用图像的灰度范围显示。");
    DicomTestFile frames = rle;
    frames.frames = 3;
    QTest::newRow("three frames") << frames << int(DicomTestFile::Voi::MinMax)
                                  << QStringLiteral("文件未给出像素间距。该文件共3帧，已打开第1帧。");
}

void tst_OpertaionFrameDicom::openFile()
{
    QFETCH(DicomTestFile, file);
    QFETCH(int, voi);
    QFETCH(QString, note);
    const QString path = m_dir.filePath(QStringLiteral("%1.dcm").arg(QTest::currentDataTag()));
    QString error;
    QVERIFY2(file.write(path, &error), qPrintable(error));

    Workspace w;
    QVERIFY(w.open(path));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(w.tips.count(), 1);
    QCOMPARE(w.lastTipCode(), 1);
    QCOMPARE(w.lastTipText(), QStringLiteral("第1张医学影像加载成功！") + note);
    const QList<PictureGraphicItem *> pictures = w.pictures();
    QCOMPARE(pictures.size(), 1);
    PictureGraphicItem *picture = pictures.first();
    QCOMPARE(picture->pos(), QPointF(-762, -439));
    QCOMPARE(picture->size(), QSizeF(200, 150));
    const QImage shown = picture->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage reference
            = DicomTestFile::render(path, DicomTestFile::Voi(voi)).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!reference.isNull());
    QCOMPARE(shown, reference);
    QCOMPARE(picture->details().frameCount, file.frames);
    QVERIFY(picture->details().dicom);
}

// The same measurement on JPEG, JPEG, JPEG and on JPEG, DICOM, JPEG, the second with every
// display changed before and after: the same items in the same places, the same ratio, the
// same saved line, bit for bit.
void tst_OpertaionFrameDicom::displayChangesNoMeasurement()
{
    QStringList jpegs;
    QVERIFY(writePictures(m_dir, &jpegs));
    const QString dicom = m_dir.filePath(QStringLiteral("knee.dcm"));
    QVERIFY(dx(3000, 2000).write(dicom));

    const QPointF handle1(-500, -300), handle2(100, -200), p1(-300, -100), p2(300, -350);
    struct Run
    {
        QStringList geometry;
        QStringList tips;
        QString saved;
    };
    auto measure = [&](const QStringList &paths, bool adjust, Run *run) {
        Workspace w;
        QVERIFY(w.openPaths(paths));
        const QList<PictureGraphicItem *> pictures = w.pictures();
        if (adjust) {
            QVERIFY(chooseFromMenu(w, QPointF(-400, -200), QStringLiteral("反相")));
            TestSupport::WidgetAnswer<DisplayAdjustDialog> dialog([](DisplayAdjustDialog *d) {
                auto *slider = d->findChild<QSlider *>(QStringLiteral("m_qsWidth_DisplayAdjust"));
                if (slider)
                    QTest::keyClick(slider, Qt::Key_PageDown);
                QTest::mouseClick(d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                                  Qt::LeftButton);
            });
            QVERIFY(chooseFromMenu(w, QPointF(250, -100), QStringLiteral("亮度/对比度…")));
            QVERIFY(dialog.seen());
            QVERIFY(pictures.at(0)->displaySettings().invert);
            QCOMPARE(pictures.at(1)->displaySettings().width, 40000.0 - 10); // one page step
        }
        w.tips.clear();
        for (const QPointF &p : {handle1, handle2})
            sceneDoubleClick(w.scene, p);
        sceneDoubleClick(w.scene, handle2); // on the handle: lays the reference line
        for (const QPointF &p : {p1, p2})
            sceneDoubleClick(w.scene, p);
        QCOMPARE(w.largeTips.count(), 1);
        if (adjust) {
            QVERIFY(chooseFromMenu(w, QPointF(900, -100), QStringLiteral("反相")));
            QVERIFY(chooseFromMenu(w, QPointF(250, -100), QStringLiteral("恢复原始显示")));
            QCOMPARE(pictures.at(1)->displaySettings(), pictures.at(1)->details().original);
            QVERIFY(pictures.at(2)->displaySettings().invert);
        }
        const int before = logLines().size();
        w.frame.slot_OnSaveDatas(false);
        QCOMPARE(logLines().size(), before + 1);
        for (const QList<QVariant> &tip : qAsConst(w.tips))
            run->tips << QString::number(tip.at(0).toInt()) + tip.at(1).toString();
        run->geometry = geometry(w.scene);
        run->saved = logLines().last();
    };
    Run jpeg, adjusted;
    measure(jpegs, false, &jpeg);
    measure({jpegs.at(0), dicom, jpegs.at(2)}, true, &adjusted);
    QVERIFY(jpeg.tips.last() == QStringLiteral("1保存数据成功！影像未标明病人，DICOM 报告使用匿名病人。"));
    QVERIFY(jpeg.tips.filter(QStringLiteral("P1P3占P1P2的百分比为")).size() == 1);
    QCOMPARE(adjusted.tips, jpeg.tips);
    QCOMPARE(adjusted.geometry, jpeg.geometry);
    QCOMPARE(adjusted.saved, jpeg.saved);
    QVERIFY2(jpeg.saved.startsWith(
                     QStringLiteral("[2024-03-05 14:07:09] ;-762,-439,600,400,0,-10,-10;-82,-439,600,400,0")),
             qPrintable(jpeg.saved));
}

// An open whose decode lasts (as a hanging decoder's would) leaves the window going: the status
// line says what is decoded and how to stop it, Esc stops it, and the workspace is as it was; the
// next open works.
void tst_OpertaionFrameDicom::escapeCancelsAnOpen()
{
    const QString first = m_dir.filePath(QStringLiteral("first.dcm"));
    const QString slow = m_dir.filePath(QStringLiteral("slow.dcm"));
    QVERIFY(dx(300, 200).write(first));
    QVERIFY(dx(300, 200).write(slow));
    Workspace w;
    QVERIFY(w.open(first));
    QCOMPARE(w.pictures().size(), 1);
    const QStringList before = geometry(w.scene);
    const int itemsBefore = w.scene->items().size();

    std::atomic<bool> heardCancel(false);
    // A read that goes on after Esc, as a JPEG decode does; it decodes nothing after the cancel,
    // so that no second decoder is started beside the next open's.
    ImageOpening::setStatusDelay(ImageOpening::statusDelayMs);
    ImageOpening::setReader([&heardCancel](const QString &, const std::atomic<bool> *cancel) {
        while (!cancel->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        heardCancel = true;
        MedicalImageReader::Result cancelled;
        cancelled.error = MedicalImageReader::Error::Cancelled;
        return cancelled;
    });
    QTimer escape;
    connect(&escape, &QTimer::timeout, this, [&]() {
        if (w.lastTipText().startsWith(QStringLiteral("正在解码")))
            QTest::keyClick(w.view, Qt::Key_Escape);
    });
    escape.start(10);
    const bool opened = w.open(slow);
    escape.stop();
    ImageOpening::setReader({});
    ImageOpening::setStatusDelay(-1);
    QVERIFY(opened);
    QTRY_VERIFY(heardCancel); // the window did not wait for the read to end

    QCOMPARE(w.tips.at(w.tips.size() - 2).at(1).toString(),
             QStringLiteral("正在解码医学影像“slow.dcm”……按 Esc 键取消"));
    QCOMPARE(w.lastTipCode(), 1);
    QCOMPARE(w.lastTipText(), QStringLiteral("已取消打开医学影像“slow.dcm”。"));
    QCOMPARE(w.pictures().size(), 1);
    QCOMPARE(w.scene->items().size(), itemsBefore);
    QCOMPARE(geometry(w.scene), before);
    QCOMPARE(QApplication::overrideCursor(), nullptr);

    QVERIFY(w.open(slow));
    QCOMPARE(w.pictures().size(), 2);
    QVERIFY(w.lastTipText().startsWith(QStringLiteral("第2张医学影像加载成功！")));
}

TARNWICK_TEST_MAIN(tst_OpertaionFrameDicom)
#include "tst_opertaionframe_dicom.moc"
