#include "workspace/record/MeasurementCsv.h"

#include "workspace/basics/DurableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cerrno>
#include <climits>
#include <cmath>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MeasurementCsv", text);
}

const QByteArray &byteOrderMark()
{
    static const QByteArray bom("\xEF\xBB\xBF");
    return bom;
}

const QStringList &pickNames()
{
    static const QStringList names {QStringLiteral("landmark1"), QStringLiteral("landmark2"),
                                    QStringLiteral("p1"), QStringLiteral("p2")};
    return names;
}

QStringList buildColumns()
{
    QStringList c {QStringLiteral("time"), QStringLiteral("user")};
    for (int n = 1; n <= 3; ++n) {
        const QString p = QStringLiteral("picture%1_").arg(n);
        for (const char *suffix : {"file", "sha256", "width_px", "height_px", "x", "y", "w", "h", "angle"})
            c << p + QLatin1String(suffix);
    }
    for (const QString &name : pickNames()) {
        for (const char *suffix : {"picture", "x", "y", "grid_x", "grid_y", "src_x", "src_y"})
            c << name + QLatin1Char('_') + QLatin1String(suffix);
    }
    c << QStringLiteral("p3_x") << QStringLiteral("p3_y") << QStringLiteral("p3_grid_x")
      << QStringLiteral("p3_grid_y") << QStringLiteral("ratio") << QStringLiteral("t")
      << QStringLiteral("crossing_angle") << QStringLiteral("warnings") << QStringLiteral("picture");
    // Added after the columns that tables already on disk have, which readers find where they were.
    for (int n = 1; n <= 3; ++n) {
        const QString p = QStringLiteral("picture%1_").arg(n);
        for (const char *suffix : {"window_centre", "window_width", "invert", "pixel_spacing_row_mm",
                                   "pixel_spacing_col_mm", "pixel_spacing_source"})
            c << p + QLatin1String(suffix);
    }
    c << QStringLiteral("scene_units_per_pixel");
    // The SOP Instance UIDs of the JPEG pictures' Secondary Captures that the DICOM report references.
    for (int n = 1; n <= 3; ++n)
        c << QStringLiteral("picture%1_capture_uid").arg(n);
    // A row's own name, and the row it revises.
    c << QStringLiteral("row_id") << QStringLiteral("revises");
    // The repeat series the row was read in; empty for a reading outside one.
    c << QStringLiteral("series_id");
    return c;
}

// Fields per picture of the display and spacing columns.
constexpr int displayFieldCount = 6;

// Tables begun before the display and spacing were kept end at picture; then at
// pixel_spacing_source of picture 3; then at scene_units_per_pixel; the current ones at
// picture3_capture_uid.
constexpr int firstColumnCount = 66;
constexpr int displayColumnCount = firstColumnCount + 3 * displayFieldCount;
constexpr int zoomColumnCount = displayColumnCount + 1;
constexpr int captureColumnCount = zoomColumnCount + 3;
constexpr int revisionColumnCount = captureColumnCount + 2;

void appendPick(QStringList &out, const std::optional<MeasurementRecord::Pick> &pick)
{
    if (!pick) {
        for (int i = 0; i < 7; ++i)
            out << QString();
        return;
    }
    const bool onPicture = pick->picture > 0;
    out << (onPicture ? QString::number(pick->picture) : QString()) << MeasurementCsv::number(pick->scene.x())
        << MeasurementCsv::number(pick->scene.y()) << MeasurementCsv::number(pick->grid.x())
        << MeasurementCsv::number(pick->grid.y())
        << (onPicture ? MeasurementCsv::number(pick->source.x()) : QString())
        << (onPicture ? MeasurementCsv::number(pick->source.y()) : QString());
}

QString optionalNumber(const std::optional<double> &v)
{
    return v ? MeasurementCsv::number(*v) : QString();
}

// Reads fields in column order, remembering the first one that is not what the writer writes.
class FieldReader
{
    Q_DECLARE_TR_FUNCTIONS(MeasurementCsv)

public:
    explicit FieldReader(const QStringList &fields)
        : m_fields(fields)
    {
    }

    int at() const { return m_at; }
    const QString &peek() const { return m_fields.at(m_at); }
    QString text() { return m_fields.at(m_at++); }
    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    double number()
    {
        const QString &s = m_fields.at(m_at);
        bool ok = false;
        const double v = s.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            fail(tr("%1 不是有限的数：“%2”").arg(MeasurementCsv::columns().at(m_at), s));
        ++m_at;
        return v;
    }

    int integer(int lowest, int highest)
    {
        const QString &s = m_fields.at(m_at);
        bool ok = false;
        const int v = s.toInt(&ok);
        if (!ok || v < lowest || v > highest)
            fail(tr("%1 不是 %2 到 %3 的整数：“%4”")
                         .arg(MeasurementCsv::columns().at(m_at))
                         .arg(lowest)
                         .arg(highest)
                         .arg(s));
        ++m_at;
        return v;
    }

    QPointF point()
    {
        const double x = number();
        return QPointF(x, number());
    }

    bool allEmpty(int count) const
    {
        for (int i = 0; i < count; ++i) {
            if (!m_fields.at(m_at + i).isEmpty())
                return false;
        }
        return true;
    }

    void skip(int count) { m_at += count; }

    // Skips fields that must be empty, since the row lacks what they belong to; the first filled
    // one is named, with why.
    void requireEmpty(int count, const QString &because)
    {
        for (int i = 0; i < count; ++i) {
            if (!m_fields.at(m_at + i).isEmpty()) {
                fail(tr("%1 有值，但 %2").arg(MeasurementCsv::columns().at(m_at + i), because));
                break;
            }
        }
        m_at += count;
    }

    // A group (a picture, P3) exists when its first field is filled; an absent group is
    // written as empty fields only. True, with the group skipped, when it is absent.
    bool skipEmptyGroup(int count)
    {
        if (!m_fields.at(m_at).isEmpty())
            return false;
        for (int i = 1; i < count; ++i) {
            if (!m_fields.at(m_at + i).isEmpty()) {
                fail(tr("%1 为空，同组的 %2 却有值")
                             .arg(MeasurementCsv::columns().at(m_at),
                                  MeasurementCsv::columns().at(m_at + i)));
                break;
            }
        }
        m_at += count;
        return true;
    }

    void fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
    }

private:
    const QStringList &m_fields;
    int m_at = 0;
    QString m_error;
};

// A pick exists when any of its fields is filled. A point dragged off every picture has no
// picture and so no source pixels.
std::optional<MeasurementRecord::Pick> readPick(FieldReader &r)
{
    if (r.allEmpty(7)) {
        r.skip(7);
        return std::nullopt;
    }
    MeasurementRecord::Pick pick;
    const bool onPicture = !r.peek().isEmpty();
    if (onPicture)
        pick.picture = r.integer(1, 3);
    else
        r.skip(1);
    pick.scene = r.point();
    pick.grid = r.point();
    if (onPicture) {
        pick.source = r.point();
    } else {
        if (!r.allEmpty(2))
            r.fail(QCoreApplication::translate("MeasurementCsv", "%1 有值，但该点不在任何影像上")
                           .arg(MeasurementCsv::columns().at(r.at())));
        r.skip(2);
    }
    return pick;
}

std::optional<double> readOptionalNumber(FieldReader &r)
{
    if (r.peek().isEmpty()) {
        r.text();
        return std::nullopt;
    }
    return r.number();
}

// A picture's display and spacing: all filled for a picture of the row (the spacing and its tag
// only when the file gave one), all empty for a picture that was not loaded.
void readDisplay(FieldReader &r, std::optional<MeasurementRecord::Picture> &picture, int n)
{
    if (!picture) {
        r.requireEmpty(displayFieldCount,
                       QCoreApplication::translate("MeasurementCsv", "没有第%1张影像").arg(n));
        return;
    }
    DisplaySettings display;
    display.centre = r.number();
    display.width = r.number();
    display.invert = r.integer(0, 1) == 1;
    picture->display = display;
    if (r.skipEmptyGroup(3))
        return;
    const int rowColumn = r.at();
    const double rowMm = r.number();
    const double colMm = r.number();
    if (!(rowMm > 0) || !(colMm > 0))
        r.fail(QCoreApplication::translate("MeasurementCsv", "%1 或 %2 不是正数")
                       .arg(MeasurementCsv::columns().at(rowColumn),
                            MeasurementCsv::columns().at(rowColumn + 1)));
    picture->pixelSpacing = QSizeF(colMm, rowMm);
    static const QRegularExpression tag(QStringLiteral("^[0-9A-F]{4},[0-9A-F]{4}$"));
    const int tagColumn = r.at();
    picture->spacingTag = r.text();
    if (!tag.match(picture->spacingTag).hasMatch())
        r.fail(QCoreApplication::translate("MeasurementCsv", "%1 不是 DICOM 标签：“%2”")
                       .arg(MeasurementCsv::columns().at(tagColumn), picture->spacingTag));
}

QString writeFailure(const QString &path, const QString &reason)
{
    return QCoreApplication::translate("MeasurementCsv", "无法写入测量记录表 %1：%2")
            .arg(QDir::toNativeSeparators(path), reason);
}

// True when the file's last two bytes are the CRLF that ends every row the writer writes.
bool endsWithLineBreak(const QString &path, qint64 size)
{
    QFile file(path);
    if (size < 2 || !file.open(QIODevice::ReadOnly) || !file.seek(size - 2))
        return false;
    return file.read(2) == "\r\n";
}

} // namespace

QString MeasurementCsv::defaultPath()
{
    return configFolderPath() + QStringLiteral("/measurements.csv");
}

const QStringList &MeasurementCsv::columns()
{
    static const QStringList c = buildColumns();
    return c;
}

int MeasurementCsv::olderColumnCount()
{
    return firstColumnCount;
}

const QList<int> &MeasurementCsv::columnCounts()
{
    static const QList<int> counts {firstColumnCount,   displayColumnCount,  zoomColumnCount,
                                    captureColumnCount, revisionColumnCount, int(columns().size())};
    return counts;
}

QString MeasurementCsv::warningSeparator()
{
    // The warnings' own texts use the full-width comma, never this, so one field holds them on one line.
    return QStringLiteral("；");
}

QString MeasurementCsv::number(double value)
{
    // 17 significant digits are enough for every double to read back as itself; Qt drops the
    // sign of a negative zero, which is put back so that even that reads back unchanged.
    if (value == 0 && std::signbit(value))
        return QStringLiteral("-0");
    return QString::number(value, 'g', 17);
}

QStringList MeasurementCsv::fields(const MeasurementRecord &record)
{
    QStringList out;
    out.reserve(columns().size());
    const QDateTime t = record.time;
    // With its offset written out, the time means the same wherever the file is read.
    out << (t.isValid() ? t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate) : QString())
        << record.user;
    for (const std::optional<MeasurementRecord::Picture> &picture : record.pictures) {
        if (!picture) {
            for (int i = 0; i < 9; ++i)
                out << QString();
            continue;
        }
        out << picture->file << picture->sha256 << QString::number(picture->widthPx)
            << QString::number(picture->heightPx) << number(picture->pos.x()) << number(picture->pos.y())
            << number(picture->size.width()) << number(picture->size.height()) << number(picture->angle);
    }
    appendPick(out, record.landmark1);
    appendPick(out, record.landmark2);
    appendPick(out, record.p1);
    appendPick(out, record.p2);
    if (record.p3)
        out << number(record.p3->scene.x()) << number(record.p3->scene.y()) << number(record.p3->grid.x())
            << number(record.p3->grid.y());
    else
        out << QString() << QString() << QString() << QString();
    // The ratio as the status line shows it, so the table and the screen agree to the digit.
    out << (record.ratio ? QString::number(*record.ratio, 'f', 6) : QString()) << optionalNumber(record.t)
        << optionalNumber(record.crossingAngle) << record.warnings.join(warningSeparator()) << record.picture;
    for (const std::optional<MeasurementRecord::Picture> &picture : record.pictures) {
        if (!picture || !picture->display) {
            for (int i = 0; i < displayFieldCount; ++i)
                out << QString();
            continue;
        }
        out << number(picture->display->centre) << number(picture->display->width)
            << QString::number(picture->display->invert ? 1 : 0);
        if (picture->pixelSpacing.isEmpty())
            out << QString() << QString() << QString();
        else
            out << number(picture->pixelSpacing.height()) << number(picture->pixelSpacing.width())
                << picture->spacingTag;
    }
    out << optionalNumber(record.sceneUnitsPerPixel);
    for (const std::optional<MeasurementRecord::Picture> &picture : record.pictures)
        out << (picture ? picture->captureUid : QString());
    out << record.rowId << record.revises << record.seriesId;
    return out;
}

bool MeasurementCsv::parseFields(const QStringList &fields, MeasurementRecord *record, QString *error)
{
    if (!columnCounts().contains(int(fields.size()))) {
        if (error)
            *error = tr("有 %1 个字段，应为 %2 个").arg(fields.size()).arg(columns().size());
        return false;
    }
    MeasurementRecord rec;
    FieldReader r(fields);

    const QString time = r.text();
    rec.time = QDateTime::fromString(time, Qt::ISODate);
    // Qt writes a zero offset as "Z", which it reads back as UTC.
    if (!rec.time.isValid() || rec.time.timeSpec() == Qt::LocalTime)
        r.fail(tr("time 不是带时区偏移的 ISO 8601 时间：“%1”").arg(time));
    rec.user = r.text();

    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    for (std::optional<MeasurementRecord::Picture> &slot : rec.pictures) {
        if (r.skipEmptyGroup(9))
            continue;
        MeasurementRecord::Picture picture;
        picture.file = r.text();
        const int shaColumn = r.at();
        picture.sha256 = r.text();
        if (!picture.sha256.isEmpty() && !hex.match(picture.sha256).hasMatch())
            r.fail(tr("%1 不是 SHA-256 值：“%2”").arg(columns().at(shaColumn), picture.sha256));
        picture.widthPx = r.integer(1, INT_MAX);
        picture.heightPx = r.integer(1, INT_MAX);
        picture.pos = r.point();
        const double w = r.number();
        picture.size = QSizeF(w, r.number());
        picture.angle = r.number();
        slot = picture;
    }
    rec.landmark1 = readPick(r);
    rec.landmark2 = readPick(r);
    rec.p1 = readPick(r);
    rec.p2 = readPick(r);
    if (!r.skipEmptyGroup(4)) {
        MeasurementRecord::Crossing crossing;
        crossing.scene = r.point();
        crossing.grid = r.point();
        rec.p3 = crossing;
    }
    rec.ratio = readOptionalNumber(r);
    rec.t = readOptionalNumber(r);
    rec.crossingAngle = readOptionalNumber(r);
    const QString warnings = r.text();
    if (!warnings.isEmpty()) {
        static const QRegularExpression separators(QStringLiteral("[\n；]"));
        rec.warnings = warnings.split(separators);
    }
    rec.picture = r.text();
    if (fields.size() >= displayColumnCount) {
        for (int n = 0; n < int(rec.pictures.size()); ++n)
            readDisplay(r, rec.pictures[n], n + 1);
    }
    if (fields.size() > displayColumnCount) {
        const int column = r.at();
        rec.sceneUnitsPerPixel = readOptionalNumber(r);
        if (rec.sceneUnitsPerPixel && !(*rec.sceneUnitsPerPixel > 0))
            r.fail(tr("%1 不是正数").arg(columns().at(column)));
    }
    if (fields.size() > zoomColumnCount) {
        // A UID is at most 64 characters of digits and dots.
        static const QRegularExpression uid(QStringLiteral("^[0-9.]{1,64}$"));
        for (std::optional<MeasurementRecord::Picture> &picture : rec.pictures) {
            const int column = r.at();
            const QString value = r.text();
            if (value.isEmpty())
                continue;
            if (!uid.match(value).hasMatch())
                r.fail(tr("%1 不是 DICOM UID：“%2”").arg(columns().at(column), value));
            else if (!picture)
                r.fail(tr("%1 有值，但该影像未加载").arg(columns().at(column)));
            else
                picture->captureUid = value;
        }
    }
    if (fields.size() > captureColumnCount) {
        // A row without a row_id is named by its row number, as the rows of older tables are.
        static const QRegularExpression uuid(
                QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
        static const QRegularExpression rowNumber(QStringLiteral("^[1-9][0-9]{0,9}$"));
        const int idColumn = r.at();
        rec.rowId = r.text();
        if (!rec.rowId.isEmpty() && !uuid.match(rec.rowId).hasMatch())
            r.fail(tr("%1 不是 UUID：“%2”").arg(columns().at(idColumn), rec.rowId));
        const int revisesColumn = r.at();
        rec.revises = r.text();
        if (!rec.revises.isEmpty() && !uuid.match(rec.revises).hasMatch()
            && !rowNumber.match(rec.revises).hasMatch())
            r.fail(tr("%1 既不是 UUID 也不是行号：“%2”").arg(columns().at(revisesColumn), rec.revises));
        if (fields.size() > revisionColumnCount) {
            const int seriesColumn = r.at();
            rec.seriesId = r.text();
            if (!rec.seriesId.isEmpty() && !uuid.match(rec.seriesId).hasMatch())
                r.fail(tr("%1 不是 UUID：“%2”").arg(columns().at(seriesColumn), rec.seriesId));
        }
    }

    if (!r.ok()) {
        if (error)
            *error = r.error();
        return false;
    }
    *record = rec;
    return true;
}

QByteArray MeasurementCsv::encodeRow(const QStringList &fields)
{
    QString line;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(',');
        const QString &f = fields.at(i);
        if (f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('"')) || f.contains(QLatin1Char('\n'))
            || f.contains(QLatin1Char('\r'))) {
            QString quoted = f;
            quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
            line += QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            line += f;
        }
    }
    return line.toUtf8() + "\r\n";
}

bool MeasurementCsv::append(const MeasurementRecord &record, QString *error, const QString &path)
{
    if (error)
        error->clear();
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // What the table cannot read back as this record is not written at all.
    const QStringList rowFields = fields(record);
    {
        MeasurementRecord back;
        QString why;
        if (!parseFields(rowFields, &back, &why))
            return fail(tr("测量记录有误，未写入测量记录表 %1：%2").arg(QDir::toNativeSeparators(path), why));
    }
    const QString folder = QFileInfo(path).absolutePath();
    QString reason = makeDurableFolder(folder);
    if (!reason.isEmpty())
        return fail(tr("无法创建文件夹 %1：%2").arg(QDir::toNativeSeparators(folder), reason));

    const bool creating = !QFileInfo::exists(path);
    QFile file(path);
    // As the log: one O_APPEND write lands at the end whole, even against another process.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        const int savedErrno = errno;
        return fail(writeFailure(path, savedErrno ? systemReasonText(savedErrno) : file.errorString()));
    }
    // Under the lock the length read here stays the end until this row is written: the header goes
    // in once, and cutting back a short write cannot take another writer's row with it.
    reason = lockWholeFile(file);
    if (!reason.isEmpty())
        return fail(writeFailure(path, reason));
    const auto unlock = qScopeGuard([&file] {
        if (file.isOpen())
            unlockWholeFile(file);
    });
    const qint64 before = file.size();

    QByteArray bytes;
    if (before == 0)
        bytes = byteOrderMark() + encodeRow(columns());
    else if (!endsWithLineBreak(path, before))
        // A row torn by an earlier crash, or the zeros a crash can leave where a row was to go,
        // keeps a line of its own, where --verify reports it, instead of swallowing the start of
        // this one.
        bytes = "\r\n";
    bytes += encodeRow(rowFields);

    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        const QString why = written < 0 ? file.errorString()
                                        : tr("只写入了 %1 字节，共 %2 字节").arg(written).arg(bytes.size());
        // No half row may stay behind (the disk ran full in the middle of it).
        if (written > 0)
            file.resize(before);
        return fail(writeFailure(path, why));
    }
    reason = syncFileData(file.handle(), path);
    if (!reason.isEmpty())
        return fail(writeFailure(path, reason));
    // Saved means readable: the bytes are read back from where they went.
    {
        QFile back(path);
        if (!back.open(QIODevice::ReadOnly) || !back.seek(before) || back.read(bytes.size()) != bytes) {
            file.resize(before);
            return fail(writeFailure(path, tr("写入后读回的内容与写入的不同")));
        }
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        return fail(writeFailure(path, file.errorString()));
    if (creating) {
        reason = syncDirectory(folder);
        if (!reason.isEmpty())
            return fail(writeFailure(path, reason));
    }
    return true;
}
