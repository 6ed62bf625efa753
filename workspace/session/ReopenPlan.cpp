#include "workspace/session/ReopenPlan.h"

#include <QCoreApplication>

#include <cmath>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ReopenPlan", text);
}

} // namespace

QString ReopenPlan::ratioTextOf(double ratio)
{
    return QCoreApplication::translate("OpertaionFrame", "P1P3占P1P2的百分比为")
            + QString::number(ratio, 'f', 6);
}

std::optional<ReopenPlan> ReopenPlan::of(const MeasurementRecord &record, bool blind, QString *refusal)
{
    auto refuse = [&](const QString &why) {
        if (refusal)
            *refusal = why;
        return std::nullopt;
    };
    ReopenPlan plan;
    plan.blind = blind;
    for (int n = 0; n < 3; ++n) {
        const std::optional<MeasurementRecord::Picture> &saved = record.pictures.at(size_t(n));
        if (!saved)
            return refuse(tr("该行没有第%1张影像，无法重新打开").arg(n + 1));
        if (saved->sha256.isEmpty())
            return refuse(tr("该行没有第%1张影像的 SHA-256，无法确认影像未被改动").arg(n + 1));
        Picture &p = plan.pictures.at(size_t(n));
        p.file = saved->file;
        p.sha256 = saved->sha256;
        p.sourceSize = QSize(saved->widthPx, saved->heightPx);
        p.pos = saved->pos;
        p.size = saved->size;
        p.angle = saved->angle;
        p.display = saved->display.value_or(DisplaySettings::fullRange());
    }
    if (blind)
        return plan;

    // The picks in the order they were made: the two landmarks (filed by their pictures' load
    // order, which is also the measurement's own order), the line, then P1 and P2.
    Measurement &m = plan.measurement;
    for (const std::optional<MeasurementRecord::Pick> *landmark : {&record.landmark1, &record.landmark2}) {
        if (!*landmark)
            continue;
        if ((*landmark)->picture < 1 || !m.placeLandmark((*landmark)->picture - 1, (*landmark)->scene))
            return refuse(tr("该行的标志点不在影像上，无法重新打开"));
    }
    if (record.p2 && !record.p1)
        return refuse(tr("该行的 P1、P2 不完整，无法重新打开"));
    if (record.p1) {
        if (!m.layReferenceLine())
            return refuse(tr("该行的两个标志点不能确定参考线，无法重新打开"));
        for (const std::optional<MeasurementRecord::Pick> *point : {&record.p1, &record.p2}) {
            if (*point && !m.placePoint((*point)->picture - 1, (*point)->scene))
                return refuse(tr("该行的 P1、P2 不完整，无法重新打开"));
        }
    }
    // With two landmarks and no point the row does not say whether the line was laid: it is left
    // unlaid, as the handles alone show it.
    if (record.ratio) {
        const std::optional<Measurement::Crossing> crossing = m.crossing();
        // The row's own figures are what --verify holds it to; a row whose points give another
        // ratio would reopen something other than what was saved.
        if (!crossing || ratioTextOf(crossing->ratio) != ratioTextOf(*record.ratio))
            return refuse(tr("该行的比例与其各点不符，无法重新打开（可用 --verify 检查该表）"));
        plan.ratioText = ratioTextOf(*record.ratio);
    }
    return plan;
}
