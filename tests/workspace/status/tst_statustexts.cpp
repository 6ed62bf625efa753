// The status texts as functions of what they report, and the status line's standing tip and
// preview, with no window.

#include "workspace/status/StatusLine.h"
#include "workspace/status/StatusTexts.h"

#include "tests/support/TestSupport.h"
#include "workspace/basics/PictureDetails.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

// Checks the exact Chinese wording that StatusTexts builds from plain numbers and structs, then
// drives one StatusLine through a tip, a warning and a preview. Qt Test pairs each _data slot with
// the slot of the same name and runs that slot once per row, so the column names and types must
// match the QFETCH calls. The last test has no rows: it watches the line's signals through spies,
// and its steps build on each other.
class tst_StatusTexts : public QObject
{
    Q_OBJECT

private slots:
    void ratio_data();
    void ratio();
    void warnings_data();
    void warnings();
    void dicomNote_data();
    void dicomNote();
    void previewGivesTheStandingTipBack();
};

void tst_StatusTexts::ratio_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("preview");
    QTest::newRow("six decimals, not a percentage") << 0.4 << QStringLiteral("P1P3占P1P2的百分比为0.400000")
                                                    << QStringLiteral("预览：P1P3占P1P2的百分比为0.400000");
    // 2.0 / 3 is a double division; the sixth decimal rounds up, giving 0.666667.
    QTest::newRow("rounded") << 2.0 / 3 << QStringLiteral("P1P3占P1P2的百分比为0.666667")
                             << QStringLiteral("预览：P1P3占P1P2的百分比为0.666667");
    QTest::newRow("infinite, as QString::number writes it")
            << std::numeric_limits<double>::infinity() << QStringLiteral("P1P3占P1P2的百分比为inf")
            << QStringLiteral("预览：P1P3占P1P2的百分比为inf");
}

void tst_StatusTexts::ratio()
{
    QFETCH(double, ratio);
    QFETCH(QString, text);
    QFETCH(QString, preview);
    QCOMPARE(StatusTexts::ratio(ratio), text);
    QCOMPARE(StatusTexts::preview(ratio), preview);
}

void tst_StatusTexts::warnings_data()
{
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("angle");
    // Multiplied by scene units per pixel, this gives the change per screen pixel: 0.001 at zoom 1
    // reads as ±0.1 percentage points.
    QTest::addColumn<double>("sensitivity"); // |dt| per scene unit, the largest of the four
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QString>("warning");

    QTest::newRow("inside, steep, calm: nothing to say")
            << 0.4 << 90.0 << 0.001 << 1.0 << QStringList() << QString();
    // The sensitivity sentence follows any warning, even at a calm 0.001, yet adds no note of its
    // own.
    QTest::newRow("before P1")
            << -0.5 << 90.0 << 0.001 << 1.0 << QStringList {"P3在P1外侧"}
            << QStringLiteral("注意：P3在线段P1P2之外，位于P1一侧。比例的灵敏度约 ±0.1 个百分点/像素");
    // Two reasons give two notes but one sentence, joined by a semicolon; 5.04 is shown with one
    // decimal as 5.0.
    QTest::newRow("beyond P2 and shallow")
            << 1.5 << 5.04 << 0.001 << 1.0 << QStringList {"P3在P2外侧", "夹角过小"}
            << QStringLiteral("注意：P3在线段P1P2之外，位于P2一侧；两线夹角仅5.0°，小于10°。比例的灵敏度约 "
                              "±0.1 个百分点/像素");
    QTest::newRow("sensitive at zoom 1")
            << 0.5 << 45.0 << 0.011 << 1.0 << QStringList {"对位置误差敏感"}
            << QStringLiteral(
                       "注意：任一点移动1个屏幕像素，比例变化超过0.01。比例的灵敏度约 ±1.1 个百分点/像素");
    // 0.011 / 2.7729 is about 0.004 per pixel, below the 0.01 limit, whereas zoom 1 leaves 0.011
    // above it.
    QTest::newRow("the same, calm when zoomed in")
            << 0.5 << 45.0 << 0.011 << 2.7729 << QStringList() << QString();
}

void tst_StatusTexts::warnings()
{
    QFETCH(double, t);
    QFETCH(double, angle);
    QFETCH(double, sensitivity);
    QFETCH(double, zoom);
    QFETCH(QStringList, notes);
    QFETCH(QString, warning);
    Measurement::Crossing c;
    c.t = t;
    // The ratio loses the sign, so only t can tell which side P3 lies on: -0.5 is before P1,
    // though its ratio is 0.5.
    c.ratio = std::abs(t);
    c.angle = angle;
    // The largest value sits second, among smaller ones and a zero, so taking the first, the last
    // or the sum would not give the expected figures.
    c.sensitivity = {sensitivity / 2, sensitivity, 0, sensitivity / 3};
    // The old entry must disappear in every row, including those that expect no notes.
    QStringList gotNotes {"stale"};
    QCOMPARE(StatusTexts::warning(c, 1 / zoom, &gotNotes), warning);
    QCOMPARE(gotNotes, notes);
    QCOMPARE(StatusTexts::warningReasons(c, 1 / zoom).size(), notes.size());
}

void tst_StatusTexts::dicomNote_data()
{
    QTest::addColumn<bool>("dicom");
    QTest::addColumn<QSizeF>("spacing");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QString>("loaded");
    QTest::newRow("a JPEG: the tip alone")
            << false << QSizeF() << 1 << QStringLiteral("第2张医学影像加载成功！");
    QTest::newRow("DICOM without spacing")
            << true << QSizeF() << 1 << QStringLiteral("第2张医学影像加载成功！文件未给出像素间距。");
    // Unequal spacings reveal a swap: the width, 0.125, is printed first, as the column value.
    QTest::newRow("DICOM with spacing and frames")
            << true << QSizeF(0.125, 0.25) << 4
            << QStringLiteral(
                       "第2张医学影像加载成功！像素间距 0.125 × 0.25 毫米（列 × 行，取自Pixel Spacing）。"
                       "该文件共4帧，已打开第1帧。");
}

void tst_StatusTexts::dicomNote()
{
    QFETCH(bool, dicom);
    QFETCH(QSizeF, spacing);
    QFETCH(int, frames);
    QFETCH(QString, loaded);
    PictureDetails details;
    details.dicom = dicom;
    details.pixelSpacing = spacing;
    // Set for every row, so the rows without spacing also show that the source is then left
    // unnamed.
    details.spacingSource = QStringLiteral("Pixel Spacing");
    details.frameCount = frames;
    QCOMPARE(StatusTexts::loaded(2, details), loaded);
}

void tst_StatusTexts::previewGivesTheStandingTipBack()
{
    StatusLine line;
    // A spy records only what is emitted after it is created, so both come before the first tip.
    QSignalSpy tips(&line, &StatusLine::tipChanged);
    QSignalSpy warnings(&line, &StatusLine::warningChanged);
    line.tip(1, StatusTexts::ratio(0.4));
    line.setWarning(QStringLiteral("注意：甲"));
    line.showPreview(StatusTexts::preview(0.5), QStringLiteral("注意：乙"));
    QVERIFY(line.isPreviewShown());
    // The preview does not replace the standing tip.
    QCOMPARE(line.text(), StatusTexts::ratio(0.4));
    QCOMPARE(line.warning(), QStringLiteral("注意：甲"));
    line.withdrawPreview();
    // Withdrawing emits the standing tip again with its code; the outer parentheses keep the
    // commas in the braces from splitting the macro's arguments.
    QCOMPARE(tips.last(), (QList<QVariant> {1, StatusTexts::ratio(0.4)}));
    QCOMPARE(warnings.last().at(0).toString(), QStringLiteral("注意：甲"));
    // Withdrawn once; again, nothing is said.
    const int said = tips.count();
    line.withdrawPreview();
    QCOMPARE(tips.count(), said);

    // A tip in front of a preview ends it: its warning is empty, and nothing comes back after it.
    line.showPreview(StatusTexts::preview(0.5), QStringLiteral("注意：乙"));
    line.tip(0, StatusTexts::needThreePictures());
    QVERIFY(!line.isPreviewShown());
    // The standing warning 注意：甲 is gone too, so a warning has to be set after the tip it
    // accompanies.
    QCOMPARE(line.warning(), QString());
    line.withdrawPreview();
    QCOMPARE(tips.last(), (QList<QVariant> {0, StatusTexts::needThreePictures()}));
}

int main(int argc, char *argv[])
{
    // Installed before the application object, so messages from its construction already reach the
    // handler.
    TestSupport::installStartupMessageHandler();
    QCoreApplication app(argc, argv);
    tst_StatusTexts tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_statustexts.moc"
