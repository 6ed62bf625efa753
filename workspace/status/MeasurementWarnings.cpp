/*
 * Words the warnings and refusals of a measurement, either translated for the screen or as the
 * fixed source text a table records. The same literal is both the translation key and the recorded
 * wording, which lets shown() recognise a recorded text and translate it. The literals in reason()
 * and refusal() must therefore stay identical to the list in shown(): one changed on one side only
 * would no longer be matched.
 */
#include "workspace/status/MeasurementWarnings.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// The workspace's own texts, under the frame's context where they were first written; the
// recorded wording is the source text itself.
QString tr(const char *text, MeasurementWarnings::Wording wording = MeasurementWarnings::Shown)
{
    return wording == MeasurementWarnings::Recorded
            ? QString::fromUtf8(text)
            : QCoreApplication::translate("MeasurementWarnings", text);
}

} // namespace

QString MeasurementWarnings::reason(const Measurement::Crossing &crossing, Measurement::Warning warning,
                                    Wording wording)
{
    switch (warning) {
    case Measurement::BeforeP1:
        return tr("P3在线段P1P2之外，位于P1一侧", wording);
    case Measurement::BeyondP2:
        return tr("P3在线段P1P2之外，位于P2一侧", wording);
    case Measurement::ShallowCrossing:
        // The angle is rounded to one decimal, so 7.26 is written as 7.3; shown() later takes that
        // number back out of the text.
        return tr("两线夹角仅%1°，小于10°", wording).arg(crossing.angle, 0, 'f', 1);
    case Measurement::Sensitive:
        return tr("任一点移动1个屏幕像素，比例变化超过0.01", wording);
    case Measurement::NoWarning:
        break;
    }
    return QString();
}

QStringList MeasurementWarnings::reasons(const Measurement::Crossing &crossing, Measurement::Warnings which,
                                         QStringList *names, Wording wording)
{
    QStringList reasons;
    QStringList shortNames;
    // This array sets the order of the reasons, whatever the values of the flags. Both lists grow
    // in step, so a reason and its short name share an index.
    const std::pair<Measurement::Warning, const char *> order[] = {
            {Measurement::BeforeP1, QT_TRANSLATE_NOOP("MeasurementWarnings", "P3在P1外侧")},
            {Measurement::BeyondP2, QT_TRANSLATE_NOOP("MeasurementWarnings", "P3在P2外侧")},
            {Measurement::ShallowCrossing, QT_TRANSLATE_NOOP("MeasurementWarnings", "夹角过小")},
            {Measurement::Sensitive, QT_TRANSLATE_NOOP("MeasurementWarnings", "对位置误差敏感")},
    };
    for (const auto &[warning, name] : order) {
        if (which & warning) {
            reasons << reason(crossing, warning, wording);
            // No wording is passed on, so the short names are translated even when the reasons are
            // asked for as Recorded.
            shortNames << tr(name);
        }
    }
    // The caller's list is replaced, not added to; with no warning set it becomes empty.
    if (names)
        *names = shortNames;
    return reasons;
}

QString MeasurementWarnings::shown(const QString &recorded)
{
    // Every text reason() and refusal() give, with %1 where a number goes.
    static const char *const sources[] = {
            QT_TRANSLATE_NOOP("MeasurementWarnings", "P3在线段P1P2之外，位于P1一侧"),
            QT_TRANSLATE_NOOP("MeasurementWarnings", "P3在线段P1P2之外，位于P2一侧"),
            QT_TRANSLATE_NOOP("MeasurementWarnings", "两线夹角仅%1°，小于10°"),
            QT_TRANSLATE_NOOP("MeasurementWarnings", "任一点移动1个屏幕像素，比例变化超过0.01"),
            QT_TRANSLATE_NOOP("MeasurementWarnings",
                              "P1与P2位于同一位置，无法确定P1P2所在直线，未计算比例！"),
            QT_TRANSLATE_NOOP("MeasurementWarnings",
                              "参考线与P1P2所在直线平行或重合，两线没有唯一交点，未计算比例！"),
    };
    for (const char *source : sources) {
        const QString text = QString::fromUtf8(source);
        // The text is escaped first so that its own punctuation matches literally. That escapes
        // the placeholder too, so the escaped form of %1 is what must be looked for. Anchoring
        // makes the whole recorded text match, not a part of it.
        const QRegularExpression pattern(
                QRegularExpression::anchoredPattern(QRegularExpression::escape(text).replace(
                        QRegularExpression::escape(QStringLiteral("%1")), QStringLiteral("(.+)"))));
        const QRegularExpressionMatch match = pattern.match(recorded);
        if (!match.hasMatch())
            continue;
        QString result = tr(source);
        // Only a source with %1 has a capture group: a recorded angle of 7.3 is put into the
        // translated sentence as the same characters, without being rounded again.
        return match.lastCapturedIndex() >= 1 ? result.arg(match.captured(1)) : result;
    }
    return recorded;
}

QString MeasurementWarnings::refusal(Measurement::Refusal refusal, Wording wording)
{
    switch (refusal) {
    case Measurement::Refusal::SamePoint:
        return tr("P1与P2位于同一位置，无法确定P1P2所在直线，未计算比例！", wording);
    case Measurement::Refusal::NoCrossing:
        return tr("参考线与P1P2所在直线平行或重合，两线没有唯一交点，未计算比例！", wording);
    case Measurement::Refusal::None:
        break;
    }
    return QString();
}
