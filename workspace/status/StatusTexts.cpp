/*
 * Builds the sentences of the status line from values handed in, without keeping any state. The
 * warning texts and refusals are taken from MeasurementWarnings, while the sensitivity figure and
 * the DICOM note are put together here.
 */
#include "workspace/status/StatusTexts.h"

#include "workspace/basics/PictureDetails.h"
#include "workspace/status/MeasurementWarnings.h"

#include <QCoreApplication>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("StatusTexts", text);
}
} // namespace

namespace StatusTexts {

QString ratio(double ratio)
{
    return tr("P1P3占P1P2的百分比为") + QString::number(ratio, 'f', 6);
}

QString preview(double ratio)
{
    return tr("预览：P1P3占P1P2的百分比为%1").arg(ratio, 0, 'f', 6);
}

QString refusal(Measurement::Refusal refusal)
{
    return MeasurementWarnings::refusal(refusal);
}

QStringList warningReasons(const Measurement::Crossing &crossing, double sceneUnitsPerPixel,
                           QStringList *notes)
{
    // The scene units per pixel decide which warnings apply, so the result holds for that one
    // scale.
    return MeasurementWarnings::reasons(crossing, crossing.warnings(sceneUnitsPerPixel), notes);
}

QString warning(const Measurement::Crossing &crossing, double sceneUnitsPerPixel, QStringList *notes)
{
    const QStringList reasons = warningReasons(crossing, sceneUnitsPerPixel, notes);
    // By now notes has been overwritten with an empty list, so a caller's earlier short forms are
    // gone too.
    if (reasons.isEmpty())
        return QString();
    // The change is a fraction of the ratio; times 100 it is in percentage points, so 0.012 reads
    // as 1.2.
    const QString sensitivity
            = tr("约 ±%1 个百分点/像素")
                      .arg(100 * crossing.ratioChangePerPixel(sceneUnitsPerPixel), 0, 'f', 1);
    // Both texts go in with one arg() call, so a percent sign followed by a digit inside the
    // reasons would not be taken for a placeholder.
    return tr("注意：%1。比例的灵敏度%2").arg(reasons.join(tr("；")), sensitivity);
}

QString dicomNote(const PictureDetails &details)
{
    if (!details.dicom)
        return QString();
    const QSizeF spacing = details.pixelSpacing;
    // QSizeF::isEmpty() is true when either side is zero or less, so a spacing is given only when
    // both are positive.
    QString note = spacing.isEmpty() ? tr("文件未给出像素间距。")
                                     : tr("像素间距 %1 × %2 毫米（列 × 行，取自%3）。")
                                               .arg(spacing.width())
                                               .arg(spacing.height())
                                               .arg(details.spacingSource);
    if (details.frameCount > 1)
        note += tr("该文件共%1帧，已打开第1帧。").arg(details.frameCount);
    return note + details.windowNote;
}

QString loaded(int count, const PictureDetails &details)
{
    // For a picture that is not DICOM the note is empty and the success sentence stands alone.
    return tr("第%1张医学影像加载成功！").arg(count) + dicomNote(details);
}

QString tooManyPictures(int places)
{
    return tr("已加载%1张医学影像，不能再加载更多！").arg(places);
}

QString needThreePictures()
{
    return tr("请加载3张医学影像后再进行该操作！");
}

QString landmarkAt(int count, QPointF grid)
{
    // arg() writes a double with up to six significant digits by default: 1234.5678 reads 1234.57.
    return tr("已经选取第%1个点,坐标为(%2, %3)").arg(count).arg(grid.x()).arg(grid.y());
}

QString coincidentLandmarks()
{
    return tr("两个支点位于同一位置，请移动其中一个支点后再双击支点！");
}

QString remeasured()
{
    return tr("已清除所有选点，请重新选取支点！");
}

QString history(bool undone, const QString &step)
{
    return undone ? tr("已撤销：%1").arg(step) : tr("已重做：%1").arg(step);
}

QString locked(bool locked)
{
    return locked ? tr("所有医学影像图层被锁定！") : tr("所有医学影像图层被解锁！");
}

QString noLandmarkToSave()
{
    return tr("请选择完支点后保存！");
}

QString nothingToUndo()
{
    return tr("没有可撤销的操作！");
}

QString loupeSwitched(bool on)
{
    return on ? tr("放大镜已开启（按M切换，此选择在下次启动时保留）")
              : tr("放大镜已关闭（按M切换，此选择在下次启动时保留）");
}

} // namespace StatusTexts
