#include "workspace/record/MeasurementVerifier.h"

#include "items/RotatableRect.h"
#include "workspace/basics/DurableFile.h"
#include "workspace/basics/GeometryHelpers.h"
#include "workspace/record/FileHash.h"
#include "workspace/record/MeasurementCsv.h"
#include "workspace/session/Measurement.h"
#include "workspace/status/MeasurementWarnings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MeasurementVerifier", text);
}

QString show(const QPointF &p)
{
    return QStringLiteral("(%1, %2)").arg(MeasurementCsv::number(p.x()), MeasurementCsv::number(p.y()));
}

// The program computes what it records with the same functions from the same doubles, so a row
// it wrote agrees to the last bit; the margin (relative to the coordinates' size) only forgives
// another build's rounding, far below any edit that changes a digit a person would type.
bool agrees(double recorded, double recomputed, double scale)
{
    return std::abs(recorded - recomputed) <= 1e-12 * std::max(1.0, scale);
}

double scaleOf(std::initializer_list<QPointF> points)
{
    double s = 0;
    for (const QPointF &p : points)
        s = std::max({s, std::abs(p.x()), std::abs(p.y())});
    return s;
}

bool pointsAgree(const QPointF &recorded, const QPointF &recomputed, double scale)
{
    return agrees(recorded.x(), recomputed.x(), scale) && agrees(recorded.y(), recomputed.y(), scale);
}

// Grid units of a scene point, as the workspace shows them: its background (2165 x 919 pixels,
// centred on the scene's origin by whole pixels) has the grid's first mark at (52.9087, 59.8888)
// of its pixels and 35 pixels between marks.
QPointF gridOf(const QPointF &scene)
{
    const QPointF background(-1082, -459);
    const QPointF origin(52.9087, 59.8888);
    const double pitch = 35;
    return QPointF((scene.x() - background.x() - origin.x()) / pitch,
                   (scene.y() - background.y() - origin.y()) / pitch);
}

// Source pixels of a scene point on a picture placed as the row says: the picture's rectangle
// spans (0, 0, w, h) from its position, turned about its centre, as the picture item maps it.
QPointF sourceOf(const MeasurementRecord::Picture &picture, const QPointF &scene)
{
    const double w = picture.size.width();
    const double h = picture.size.height();
    RotatableRect geometry(RotatableRect::pictureBehaviour());
    geometry.setAngle(picture.angle, QPointF(w * 0.5, h * 0.5));
    geometry.setRect(QRectF(0, 0, w, h), true);
    const QPointF p0 = geometry.outline().first();
    const QPointF f = RotatableRect::rotatePoint(scene - picture.pos, p0, -picture.angle) - p0;
    return QPointF(f.x() * picture.widthPx / w, f.y() * picture.heightPx / h);
}

// Each file is hashed once per run, and again only when its size or time stamp has changed.
class HashCache
{
public:
    // The lower-case hex SHA-256 of a regular file, or empty with *failure saying why.
    QString hashOf(const QFileInfo &info, QString *failure)
    {
        const QString key = info.absoluteFilePath();
        const qint64 size = info.size();
        const QDateTime modified = info.lastModified();
        const auto it = m_entries.constFind(key);
        if (it != m_entries.constEnd() && it->size == size && it->modified == modified) {
            *failure = it->failure;
            return it->hex;
        }
        Entry entry {size, modified, QString(), QString()};
        entry.hex = sha256OfFile(info.filePath(), &entry.failure);
        m_entries.insert(key, entry);
        *failure = entry.failure;
        return entry.hex;
    }

private:
    struct Entry
    {
        qint64 size;
        QDateTime modified;
        QString hex;
        QString failure;
    };
    QHash<QString, Entry> m_entries;
};

// Empty when the file's bytes hash to sha256; otherwise what differs. *note is set instead when
// there is nothing to hash (no file any more, not a regular file, unreadable).
QString checkPicture(int n, const MeasurementRecord::Picture &picture, QStringList *notes, HashCache &hashes)
{
    const QString column = QStringLiteral("picture%1").arg(n);
    const QFileInfo info(picture.file);
    if (!info.isAbsolute())
        return QCoreApplication::translate("MeasurementVerifier", "%1_file 不是绝对路径：“%2”")
                .arg(column, picture.file);
    if (picture.sha256.isEmpty()) {
        notes->append(
                QCoreApplication::translate("MeasurementVerifier", "%1 保存时未能计算 SHA-256").arg(column));
        return QString();
    }
    if (!info.exists()) {
        notes->append(QCoreApplication::translate("MeasurementVerifier", "%1 的文件已不存在，未校验 SHA-256")
                              .arg(column));
        return QString();
    }
    // A device or a pipe could be read for ever; only what a picture can be is hashed.
    if (!info.isFile()) {
        notes->append(QCoreApplication::translate("MeasurementVerifier", "%1 不是普通文件，未校验 SHA-256")
                              .arg(column));
        return QString();
    }
    QString failure;
    const QString actual = hashes.hashOf(info, &failure);
    if (actual.isEmpty()) {
        notes->append(
                QCoreApplication::translate("MeasurementVerifier", "%1 的文件无法读取（%2），未校验 SHA-256")
                        .arg(column, failure));
        return QString();
    }
    if (actual != picture.sha256)
        return QCoreApplication::translate("MeasurementVerifier", "%1 的 SHA-256 不符（现为 %2）")
                .arg(column, actual);
    return QString();
}

// A landmark's or P1's, P2's grid and source pixels against its scene position and its picture.
void checkPick(const QString &name, const MeasurementRecord::Pick &pick, const MeasurementRecord &record,
               QStringList *differs)
{
    const QPointF grid = gridOf(pick.scene);
    if (!pointsAgree(pick.grid, grid, scaleOf({grid})))
        *differs << QCoreApplication::translate("MeasurementVerifier", "%1 的网格坐标不符：记录 %2，重算 %3")
                            .arg(name, show(pick.grid), show(grid));
    if (pick.picture <= 0)
        return;
    const std::optional<MeasurementRecord::Picture> &picture = record.pictures[size_t(pick.picture - 1)];
    if (!picture) {
        *differs << QCoreApplication::translate("MeasurementVerifier", "%1_picture 为 %2，但没有第%2张影像")
                            .arg(name)
                            .arg(pick.picture);
        return;
    }
    if (!(picture->size.width() > 0) || !(picture->size.height() > 0)) {
        *differs << QCoreApplication::translate("MeasurementVerifier",
                                                "第%1张影像的大小不是正数，无法重算 %2 的影像像素坐标")
                            .arg(pick.picture)
                            .arg(name);
        return;
    }
    const QPointF source = sourceOf(*picture, pick.scene);
    const double extent = std::max(picture->widthPx, picture->heightPx);
    if (!pointsAgree(pick.source, source, std::max(extent, scaleOf({source})))) {
        *differs << QCoreApplication::translate("MeasurementVerifier",
                                                "%1 的影像像素坐标不符：记录 %2，重算 %3")
                            .arg(name, show(pick.source), show(source));
        return;
    }
    const double slack = 1e-9 * extent;
    if (source.x() < -slack || source.y() < -slack || source.x() > picture->widthPx + slack
        || source.y() > picture->heightPx + slack)
        *differs << QCoreApplication::translate("MeasurementVerifier",
                                                "%1 的影像像素坐标 %2 在第%3张影像（%4 × %5 像素）之外")
                            .arg(name, show(pick.source))
                            .arg(pick.picture)
                            .arg(picture->widthPx)
                            .arg(picture->heightPx);
}

QString joinedWarnings(const QStringList &warnings)
{
    return warnings.join(MeasurementCsv::warningSeparator());
}

void compareWarnings(const QStringList &recorded, const QStringList &recomputed, QStringList *differs)
{
    if (recorded != recomputed)
        *differs << QCoreApplication::translate("MeasurementVerifier", "warnings 不符：记录“%1”，重算“%2”")
                            .arg(joinedWarnings(recorded), joinedWarnings(recomputed));
}

class Checker
{
    Q_DECLARE_TR_FUNCTIONS(MeasurementVerifier)

public:
    QStringList check(const MeasurementRecord &record, QStringList *notes);

private:
    HashCache m_hashes;
};

QStringList Checker::check(const MeasurementRecord &record, QStringList *notes)
{
    QStringList differs;
    for (int n = 0; n < 3; ++n) {
        if (!record.pictures[size_t(n)])
            continue;
        const QString problem = checkPicture(n + 1, *record.pictures[size_t(n)], notes, m_hashes);
        if (!problem.isEmpty())
            differs << problem;
    }
    const std::pair<const char *, const std::optional<MeasurementRecord::Pick> *> picks[] = {
            {"landmark1", &record.landmark1},
            {"landmark2", &record.landmark2},
            {"p1", &record.p1},
            {"p2", &record.p2},
    };
    for (const auto &[name, pick] : picks) {
        if (*pick)
            checkPick(QLatin1String(name), **pick, record, &differs);
    }

    const bool complete = record.landmark1 && record.landmark2 && record.p1 && record.p2;
    if (!complete) {
        if (record.p3 || record.ratio || record.t || record.crossingAngle)
            differs << tr("没有两个支点和 P1、P2，却记有 P3、比例、t 或交角");
        compareWarnings(record.warnings, QStringList(), &differs);
        return differs;
    }
    const QPointF first = record.landmark1->scene;
    const QPointF last = record.landmark2->scene;
    const QPointF p1 = record.p1->scene;
    const QPointF p2 = record.p2->scene;
    const double scale = scaleOf({first, last, p1, p2});
    // What the workspace computes from these four points, by the same function.
    const std::optional<Measurement::Crossing> crossing = Measurement::evaluate(first, last, p1, p2);
    if (!crossing) {
        if (record.p3 || record.ratio || record.t || record.crossingAngle)
            differs << tr("参考线与 P1P2 没有唯一交点，却记有 P3、比例、t 或交角");
        const Measurement::Refusal refusal = segmentHasDirection(p1, p2) ? Measurement::Refusal::NoCrossing
                                                                         : Measurement::Refusal::SamePoint;
        compareWarnings(record.warnings,
                        {MeasurementWarnings::refusal(refusal, MeasurementWarnings::Recorded)}, &differs);
        return differs;
    }
    if (!record.p3) {
        differs << tr("p3 为空，重算为 %1").arg(show(crossing->p3));
    } else if (!pointsAgree(record.p3->scene, crossing->p3, scale)) {
        differs << tr("P3 不符：记录 %1，重算 %2").arg(show(record.p3->scene), show(crossing->p3));
    } else {
        const QPointF grid = gridOf(record.p3->scene);
        if (!pointsAgree(record.p3->grid, grid, scaleOf({grid})))
            differs << tr("p3 的网格坐标不符：记录 %1，重算 %2").arg(show(record.p3->grid), show(grid));
    }

    const QString t = MeasurementCsv::number(crossing->t);
    if (!record.t)
        differs << tr("t 为空，重算为 %1").arg(t);
    else if (!agrees(*record.t, crossing->t, 1))
        differs << tr("t 不符：记录 %1，重算 %2").arg(MeasurementCsv::number(*record.t), t);

    // The ratio is kept as the status line shows it, so it is compared in that form.
    const QString ratio = QString::number(crossing->ratio, 'f', 6);
    if (!record.ratio)
        differs << tr("ratio 为空，重算为 %1").arg(ratio);
    else if (QString::number(*record.ratio, 'f', 6) != ratio)
        differs << tr("ratio 不符：记录 %1，重算 %2").arg(QString::number(*record.ratio, 'f', 6), ratio);

    const QString angle = MeasurementCsv::number(crossing->angle);
    if (!record.crossingAngle)
        differs << tr("crossing_angle 为空，重算为 %1").arg(angle);
    else if (!agrees(*record.crossingAngle, crossing->angle, 90))
        differs << tr("crossing_angle 不符：记录 %1，重算 %2")
                           .arg(MeasurementCsv::number(*record.crossingAngle), angle);

    // The warnings as the workspace judged them; the sensitivity one only at the zoom the row keeps.
    if (record.sceneUnitsPerPixel) {
        compareWarnings(record.warnings,
                        MeasurementWarnings::reasons(*crossing,
                                                     crossing->warnings(*record.sceneUnitsPerPixel), nullptr,
                                                     MeasurementWarnings::Recorded),
                        &differs);
    } else {
        const QString sensitive = MeasurementWarnings::reason(*crossing, Measurement::Sensitive,
                                                              MeasurementWarnings::Recorded);
        QStringList recorded = record.warnings;
        recorded.removeAll(sensitive);
        compareWarnings(recorded,
                        MeasurementWarnings::reasons(*crossing,
                                                     crossing->warnings(1) & ~Measurement::Sensitive, nullptr,
                                                     MeasurementWarnings::Recorded),
                        &differs);
        notes->append(tr("行中没有 scene_units_per_pixel，未校验灵敏度警告"));
    }
    return differs;
}

void writeTo(std::FILE *stream, const QString &text)
{
    // UTF-8 whatever the locale: the lines carry Chinese and file names.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString summaryOf(const MeasurementVerifier::Report &report, bool readToTheEnd)
{
    using Outcome = MeasurementVerifier::Report::Outcome;
    if (report.rowsChecked == 0)
        return QCoreApplication::translate("MeasurementVerifier", "未检查任何行");
    if (!readToTheEnd)
        return QCoreApplication::translate("MeasurementVerifier", "共检查 %1 行，其中 %2 行不符；表未能读完")
                .arg(report.rowsChecked)
                .arg(report.rowsDiffering);
    if (report.outcome == Outcome::Holds)
        return QCoreApplication::translate("MeasurementVerifier", "共检查 %1 行，全部符合")
                .arg(report.rowsChecked);
    return QCoreApplication::translate("MeasurementVerifier", "共检查 %1 行，其中 %2 行不符")
            .arg(report.rowsChecked)
            .arg(report.rowsDiffering);
}

} // namespace

QStringList MeasurementVerifier::check(const MeasurementRecord &record, QStringList *notes)
{
    Checker checker;
    return checker.check(record, notes);
}

int MeasurementVerifier::headerColumnCount(const MeasurementCsv::Row &header)
{
    if (!header.defect.isEmpty())
        return 0;
    // A table keeps the header it was begun with; the saves since then add their longer rows.
    const QStringList &columns = MeasurementCsv::columns();
    int headerCount = 0;
    for (int count : MeasurementCsv::columnCounts()) {
        if (header.fields.size() == count && header.fields == columns.mid(0, count))
            headerCount = count;
    }
    return headerCount;
}

// A revision names a row above it, by its row_id or (a row of an older form) its number; a
// row_id names one row only.
static QStringList revisionCheck(const MeasurementRecord &record, int number, QHash<QUuid, int> *earlierIds)
{
    QStringList differs;
    if (!record.revises.isEmpty()) {
        bool isNumber = false;
        const int revised = record.revises.toInt(&isNumber);
        const bool earlier = isNumber ? revised >= 2 && revised < number
                                      : earlierIds->contains(QUuid::fromString(record.revises));
        if (!earlier)
            differs << QCoreApplication::translate("MeasurementVerifier",
                                                   "revises 指向的“%1”不是表中更早的一行")
                               .arg(record.revises);
    }
    if (!record.rowId.isEmpty()) {
        const QUuid id = QUuid::fromString(record.rowId);
        const auto seen = earlierIds->constFind(id);
        if (seen != earlierIds->cend())
            differs << QCoreApplication::translate("MeasurementVerifier", "row_id 与第%1行相同").arg(*seen);
        else
            earlierIds->insert(id, number);
    }
    return differs;
}

struct MeasurementVerifier::RowChecker::State
{
    int headerCount = 0;
    Checker checker;
    // The row_ids seen so far, with the row that had each (16 bytes a row, so a table of any
    // length is checked in bounded memory all the same).
    QHash<QUuid, int> earlierIds;
};

MeasurementVerifier::RowChecker::RowChecker(int headerColumnCount)
    : d(std::make_unique<State>())
{
    d->headerCount = headerColumnCount;
}

MeasurementVerifier::RowChecker::~RowChecker() = default;

QStringList MeasurementVerifier::RowChecker::check(const MeasurementCsv::Row &row, MeasurementRecord *record,
                                                   QStringList *notes)
{
    static const QRegularExpression pictureName(
            QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{6}(_\\d+)?\\.png$"));
    const int headerCount = d->headerCount;
    auto countError = [&] { return tr("有 %1 个字段，应为 %2 个").arg(row.fields.size()).arg(headerCount); };
    QStringList differs;
    QString error;
    const int count = int(row.fields.size());
    if (!row.defect.isEmpty()) {
        differs << row.defect;
        if (count != headerCount && count > 0)
            differs << countError();
    } else if (count < headerCount || !MeasurementCsv::columnCounts().contains(count)) {
        // A row of an older length under a newer header is one torn where those columns end.
        differs << countError();
    } else if (!MeasurementCsv::parseFields(row.fields, record, &error)) {
        differs << error;
    } else {
        // A name cut short by a torn write would still fill the last field.
        if (!record->picture.isEmpty() && !pictureName.match(record->picture).hasMatch())
            differs << tr("picture 不是程序写的图片名：“%1”").arg(record->picture);
        differs << d->checker.check(*record, notes);
        differs << revisionCheck(*record, row.number, &d->earlierIds);
    }
    // A row that does not read still has the name a later revision may give: it is an earlier
    // row of the table all the same.
    const int idColumn = int(MeasurementCsv::columns().indexOf(QLatin1String("row_id")));
    if (record->rowId.isEmpty() && count > idColumn) {
        const QUuid id = QUuid::fromString(row.fields.at(idColumn));
        if (!id.isNull() && !d->earlierIds.contains(id))
            d->earlierIds.insert(id, row.number);
    }
    return differs;
}

MeasurementVerifier::Report MeasurementVerifier::verifyFile(const QString &path)
{
    Report report;
    const Report done = verifyFile(path, [&report](const QString &line) { report.lines << line; });
    const QStringList lines = report.lines;
    report = done;
    report.lines = lines;
    return report;
}

MeasurementVerifier::Report
MeasurementVerifier::verifyFile(const QString &path, const std::function<void(const QString &)> &onLine)
{
    Report report;
    auto unreadable = [&](const QString &why) {
        onLine(tr("%1：%2").arg(path, why));
        report.outcome = Report::Outcome::Unreadable;
        report.ok = false;
        report.summary = summaryOf(report, false);
        return report;
    };
    const QFileInfo info(path);
    QFile file(path);
    if (info.exists() && info.isDir())
        return unreadable(tr("无法读取：是文件夹"));
    if (info.exists() && !info.isFile())
        return unreadable(tr("无法读取：不是普通文件"));
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int savedErrno = errno;
        return unreadable(
                tr("无法读取：%1").arg(savedErrno ? systemReasonText(savedErrno) : file.errorString()));
    }

    MeasurementCsv::Reader reader(&file);
    MeasurementCsv::Row header;
    if (!reader.next(&header)) {
        if (!reader.error().isEmpty())
            return unreadable(tr("无法读取：%1").arg(reader.error()));
        // What a full disk leaves when the table's first write fails: a file with nothing in it.
        return unreadable(tr("文件是空的，没有表头和测量记录"));
    }
    const int headerCount = headerColumnCount(header);
    if (headerCount == 0)
        return unreadable(tr("第1行不是测量记录表的表头"));

    RowChecker checker(headerCount);
    MeasurementCsv::Row row;
    while (reader.next(&row)) {
        QStringList notes;
        MeasurementRecord record;
        const QStringList differs = checker.check(row, &record, &notes);

        ++report.rowsChecked;
        QString line = tr("第%1行：").arg(row.number);
        if (differs.isEmpty()) {
            line += QStringLiteral("OK");
            if (!notes.isEmpty())
                line += tr("（%1）").arg(notes.join(tr("；")));
        } else {
            ++report.rowsDiffering;
            line += tr("不符：%1").arg(differs.join(tr("；")));
        }
        onLine(line);
    }
    if (!reader.error().isEmpty()) {
        onLine(tr("%1：第%2行之后无法读取：%3").arg(path).arg(row.number).arg(reader.error()));
        report.outcome = Report::Outcome::Unreadable;
        report.summary = summaryOf(report, false);
        return report;
    }
    if (report.rowsChecked == 0)
        return unreadable(tr("表中只有表头，没有测量记录"));
    report.outcome = report.rowsDiffering == 0 ? Report::Outcome::Holds : Report::Outcome::RowsDiffer;
    report.ok = report.outcome == Report::Outcome::Holds;
    report.summary = summaryOf(report, true);
    return report;
}

int MeasurementVerifier::runCommandLine(int argc, char *argv[])
{
    if (argc != 3 || std::strcmp(argv[1], "--verify") != 0) {
        writeTo(stdout, tr("用法：tarnwick --verify 测量记录表.csv") + QLatin1Char('\n'));
        return 2;
    }
    const Report report = verifyFile(QFile::decodeName(argv[2]),
                                     [](const QString &line) { writeTo(stdout, line + QLatin1Char('\n')); });
    // Beside the rows' lines, which scripts read from standard output as they always were.
    writeTo(stderr, report.summary + QLatin1Char('\n'));
    switch (report.outcome) {
    case Report::Outcome::Holds:
        return 0;
    case Report::Outcome::RowsDiffer:
        return 1;
    case Report::Outcome::Unreadable:
        break;
    }
    return 2;
}
