#include "MeasurementVerifier.h"

#include "Measurement.h"
#include "MeasurementCsv.h"
#include "workspace/record/FileHash.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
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

// Empty when the file's bytes hash to sha256; otherwise what differs. *note is set instead when
// there is nothing to hash (no file any more, not a regular file, unreadable).
QString checkPicture(int n, const MeasurementRecord::Picture &picture, QStringList *notes)
{
    const QString column = QStringLiteral("picture%1").arg(n);
    const QFileInfo info(picture.file);
    if (!info.isAbsolute())
        return tr("%1_file 不是绝对路径：“%2”").arg(column, picture.file);
    if (picture.sha256.isEmpty()) {
        notes->append(tr("%1 保存时未能计算 SHA-256").arg(column));
        return QString();
    }
    if (!info.exists()) {
        notes->append(tr("%1 的文件已不存在，未校验 SHA-256").arg(column));
        return QString();
    }
    // A device or a pipe could be read for ever; only what a picture can be is hashed.
    if (!info.isFile()) {
        notes->append(tr("%1 不是普通文件，未校验 SHA-256").arg(column));
        return QString();
    }
    QString error;
    const QString actual = sha256OfFile(picture.file, &error);
    if (actual.isEmpty()) {
        notes->append(tr("%1 的文件无法读取（%2），未校验 SHA-256").arg(column, error));
        return QString();
    }
    if (actual != picture.sha256)
        return tr("%1 的 SHA-256 不符（现为 %2）").arg(column, actual);
    return QString();
}

void writeStdout(const QString &text)
{
    // UTF-8 whatever the locale: the lines carry Chinese and file names.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

QStringList MeasurementVerifier::check(const MeasurementRecord &record, QStringList *notes)
{
    QStringList differs;
    for (int n = 0; n < 3; ++n) {
        if (!record.pictures[n])
            continue;
        const QString problem = checkPicture(n + 1, *record.pictures[n], notes);
        if (!problem.isEmpty())
            differs << problem;
    }

    const bool complete = record.landmark1 && record.landmark2 && record.p1 && record.p2;
    if (!complete) {
        if (record.p3 || record.ratio || record.t || record.crossingAngle)
            differs << tr("没有两个支点和 P1、P2，却记有 P3、比例、t 或交角");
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
        return differs;
    }
    if (!record.p3) {
        differs << tr("p3 为空，重算为 %1").arg(show(crossing->p3));
    } else if (!agrees(record.p3->scene.x(), crossing->p3.x(), scale)
               || !agrees(record.p3->scene.y(), crossing->p3.y(), scale)) {
        differs << tr("P3 不符：记录 %1，重算 %2").arg(show(record.p3->scene), show(crossing->p3));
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
    return differs;
}

MeasurementVerifier::Report MeasurementVerifier::verifyFile(const QString &path)
{
    Report report;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        report.lines << tr("%1：无法读取：%2")
                                .arg(path, QFileInfo(path).isDir() ? tr("是文件夹") : file.errorString());
        return report;
    }
    const QList<MeasurementCsv::Row> rows = MeasurementCsv::decode(file.readAll());
    // What a full disk leaves when the table's first write fails: a file with nothing in it.
    if (rows.isEmpty() && file.size() == 0) {
        report.ok = true;
        return report;
    }
    const QStringList &columns = MeasurementCsv::columns();
    // A table begun before the pictures' display and spacing were kept has the older header; the
    // saves since then add their whole rows to it.
    const bool older
            = !rows.isEmpty() && rows.first().fields == columns.mid(0, MeasurementCsv::olderColumnCount());
    if (rows.isEmpty() || (rows.first().fields != columns && !older) || !rows.first().defect.isEmpty()) {
        report.lines << tr("%1：第1行不是测量记录表的表头").arg(path);
        return report;
    }
    const int headerCount = rows.first().fields.size();
    auto countError = [&](const MeasurementCsv::Row &row) {
        return tr("有 %1 个字段，应为 %2 个").arg(row.fields.size()).arg(headerCount);
    };

    static const QRegularExpression pictureName(
            QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{6}(_\\d+)?\\.png$"));
    report.ok = true;
    for (int i = 1; i < rows.size(); ++i) {
        const MeasurementCsv::Row &row = rows.at(i);
        QStringList differs;
        QStringList notes;
        MeasurementRecord record;
        QString error;
        if (!row.defect.isEmpty()) {
            differs << row.defect;
            if (row.fields.size() != headerCount)
                differs << countError(row);
        } else if (row.fields.size() != headerCount && !(older && row.fields.size() == columns.size())) {
            // A row of the older length under the full header is one torn where those columns end.
            differs << countError(row);
        } else if (!MeasurementCsv::parseFields(row.fields, &record, &error)) {
            differs << error;
        } else {
            // A name cut short by a torn write would still fill the last field.
            if (!record.picture.isEmpty() && !pictureName.match(record.picture).hasMatch())
                differs << tr("picture 不是程序写的图片名：“%1”").arg(record.picture);
            differs << check(record, &notes);
        }

        QString line = tr("第%1行：").arg(row.number);
        if (differs.isEmpty()) {
            line += QStringLiteral("OK");
            if (!notes.isEmpty())
                line += tr("（%1）").arg(notes.join(tr("；")));
        } else {
            report.ok = false;
            line += tr("不符：%1").arg(differs.join(tr("；")));
        }
        report.lines << line;
    }
    return report;
}

int MeasurementVerifier::runCommandLine(int argc, char *argv[])
{
    if (argc != 3 || std::strcmp(argv[1], "--verify") != 0) {
        writeStdout(tr("用法：tarnwick --verify 测量记录表.csv") + QLatin1Char('\n'));
        return 2;
    }
    const Report report = verifyFile(QFile::decodeName(argv[2]));
    writeStdout(report.lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    return report.ok ? 0 : 1;
}
