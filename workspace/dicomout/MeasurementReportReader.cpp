/*
 * Turns a DICOM structured report back into the measurement saved in it, or says why it will not.
 * The work is split between two processes: parseReport runs DCMTK in a child and streams back raw
 * fields, while read tests the file before that and the fields after it. The halves share only
 * ParsedReport, so its two stream operators must keep the same field order. A report is handed out
 * only once its record text parses and its ratio agrees with the numeric item. findByRowId repeats
 * that whole read over a folder until a row id matches.
 */
#include "workspace/dicomout/MeasurementReportReader.h"

#include "workspace/dicomout/MeasurementReport.h"
#include "workspace/record/MeasurementCsv.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmsr/dsrdoc.h>

#include <algorithm>
#include <cmath>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MeasurementReportReader", text);
}

QString text(const OFString &value)
{
    return QString::fromUtf8(value.c_str());
}

// Value and scheme must both match, since another scheme may use the same code value. The code
// meaning is not compared, so its wording can change without refusing earlier reports.
bool isOwn(const DSRCodedEntryValue &concept, const char *code)
{
    return concept.getCodeValue() == code
            && concept.getCodingSchemeDesignator() == MeasurementReport::codingScheme();
}

// The record text's three rows back to the record and the pictures' UIDs; empty when they are
// anything the writer would not have written.
QString parseRecord(const QByteArray &bytes, MeasurementReportReader::Report *report)
{
    const QList<MeasurementCsv::Row> rows = MeasurementCsv::decode(bytes);
    // Header, record and picture UIDs, in this order; the fixed indexes below rely on the count.
    if (rows.size() != 3)
        return QCoreApplication::translate("MeasurementReportReader", "应有 3 行，实有 %1 行")
                .arg(rows.size());
    for (const MeasurementCsv::Row &row : rows) {
        if (!row.defect.isEmpty())
            return row.defect;
    }
    // The header may have any width listed in columnCounts(), but must equal that many leading
    // names of columns(). Columns can thus be appended, with the new count listed, while renaming
    // or reordering one would refuse reports already written.
    const QStringList &header = rows.at(0).fields;
    if (!MeasurementCsv::columnCounts().contains(int(header.size()))
        || header != MeasurementCsv::columns().mid(0, header.size()))
        return QCoreApplication::translate("MeasurementReportReader", "表头不是测量记录表的表头");
    if (rows.at(1).fields.size() != header.size())
        return QCoreApplication::translate("MeasurementReportReader", "记录有 %1 列，表头有 %2 列")
                .arg(rows.at(1).fields.size())
                .arg(header.size());
    QString error;
    if (!MeasurementCsv::parseFields(rows.at(1).fields, &report->record, &error))
        return error;
    // The row's name, then one UID per picture, an empty one still taking its field: name, 1.2.3,
    // empty, 1.2.5 gives pictures 1 and 3 a UID and leaves picture 2 without.
    const QStringList &uids = rows.at(2).fields;
    if (uids.size() != 4 || uids.first() != QLatin1String(MeasurementReport::instancesRowName()))
        return QCoreApplication::translate("MeasurementReportReader", "缺少影像的 SOP 实例 UID");
    for (size_t n = 0; n < 3; ++n)
        report->pictureUids.at(n) = uids.at(int(n) + 1);
    return QString();
}

// How far the child's parse came: the report's fields once it has them all.
enum class Parsed { Whole, Unloadable, NotStructured, NotMeasurement };

// What the child's parse hands back, as the payload of its result.
struct ParsedReport
{
    // The starting value stands for a failed load, so that exit has only the condition to fill in.
    Parsed parsed = Parsed::Unloadable;
    QString condition; // DCMTK's own words, for a file it could not load or read
    std::optional<double> ratio;
    std::optional<QByteArray> recordText;
    QString trackingUid;
    QString sopClassUid;
    QString sopInstanceUid;
    QString studyUid;
    QString seriesUid;
};

// Each optional goes out as a flag and a value, with a filler when it is absent, so the layout is
// the same for every report and the reader never has to skip a field.
QDataStream &operator<<(QDataStream &stream, const ParsedReport &p)
{
    return stream << int(p.parsed) << p.condition << bool(p.ratio) << p.ratio.value_or(0.0)
                  << bool(p.recordText) << p.recordText.value_or(QByteArray()) << p.trackingUid
                  << p.sopClassUid << p.sopInstanceUid << p.studyUid << p.seriesUid;
}

QDataStream &operator>>(QDataStream &stream, ParsedReport &p)
{
    int parsed = 0;
    bool hasRatio = false;
    double ratio = 0;
    bool hasRecord = false;
    QByteArray recordText;
    stream >> parsed >> p.condition >> hasRatio >> ratio >> hasRecord >> recordText >> p.trackingUid
            >> p.sopClassUid >> p.sopInstanceUid >> p.studyUid >> p.seriesUid;
    // A number outside the enum is brought into its range, 7 becoming NotMeasurement. A payload
    // that is cut short reads as 0, which is Whole, so the stream's status has to be tested before
    // this field is used.
    p.parsed = Parsed(std::clamp(parsed, int(Parsed::Whole), int(Parsed::NotMeasurement)));
    if (hasRatio)
        p.ratio = ratio;
    if (hasRecord)
        p.recordText = recordText;
    return stream;
}

// DCMTK's read of the report at path, run in a decoding child: the first reader of a file that
// may be anyone's. Gives the fields the workspace needs, checked by this process afterwards.
MedicalImageReader::Result parseReport(const QString &path, const DecoderProcess::Context &)
{
    ParsedReport parsed;
    // Every exit goes through here, so a file that DCMTK rejects still yields a payload with its
    // reason, distinct from a child that died and left none.
    auto done = [&parsed]() {
        MedicalImageReader::Result result;
        QDataStream stream(&result.payload, QIODevice::WriteOnly);
        stream << parsed;
        return result;
    };
    DcmFileFormat format;
    const OFCondition loaded = format.loadFile(QFile::encodeName(path).constData());
    if (loaded.bad()) {
        parsed.condition = QString::fromLocal8Bit(loaded.text());
        return done();
    }
    DSRDocument document;
    const OFCondition read = document.read(*format.getDataset());
    if (read.bad()) {
        parsed.parsed = Parsed::NotStructured;
        parsed.condition = QString::fromLocal8Bit(read.text());
        return done();
    }

    DSRDocumentTree &tree = document.getTree();
    OFString templateId;
    OFString mappingResource;
    tree.getTemplateIdentification(templateId, mappingResource);
    // gotoRoot also puts the cursor where the walk below starts; it fails on an empty tree, and
    // the item is then not looked at. Root concept, template and mapping resource must all match.
    if (!tree.gotoRoot() || tree.getCurrentContentItem().getConceptName().getCodeValue() != "126000"
        || templateId != "1500" || mappingResource != "DCMR") {
        parsed.parsed = Parsed::NotMeasurement;
        return done();
    }
    parsed.parsed = Parsed::Whole;
    // Visits the root and then each item below it, at whatever depth. If an item occurs twice, the
    // later ratio or record text replaces the earlier one, whereas the first tracking UID that is
    // not empty stays.
    do {
        DSRContentItem &item = tree.getCurrentContentItem();
        const DSRCodedEntryValue &concept = item.getConceptName();
        // The value type is tested first because getNumericValuePtr gives null for an item that is
        // not numeric.
        if (item.getValueType() == DSRTypes::VT_Num && isOwn(concept, MeasurementReport::ratioCode())) {
            const DSRNumericMeasurementValue *number = item.getNumericValuePtr();
            Float64 floating = 0;
            // The decimal string has room for 16 characters and may be rounded; the floating point
            // value, where the report has one, is the double itself and is preferred.
            if (number->getFloatingPointRepresentation(floating).good())
                parsed.ratio = floating;
            else
                parsed.ratio = text(number->getNumericValue()).toDouble();
        } else if (item.getValueType() == DSRTypes::VT_Text
                   && isOwn(concept, MeasurementReport::recordCode())) {
            // Left as bytes, the form MeasurementCsv::decode takes.
            parsed.recordText = QByteArray(item.getStringValue().c_str());
        } else if (item.getValueType() == DSRTypes::VT_UIDRef && concept.getCodeValue() == "112040"
                   && parsed.trackingUid.isEmpty()) {
            parsed.trackingUid = text(item.getStringValue());
        }
    } while (tree.iterate());

    OFString value;
    // These UIDs come from the document's header, not from its content tree; they identify the
    // report itself, not the pictures.
    document.getSOPClassUID(value);
    parsed.sopClassUid = text(value);
    document.getSOPInstanceUID(value);
    parsed.sopInstanceUid = text(value);
    document.getStudyInstanceUID(value);
    parsed.studyUid = text(value);
    document.getSeriesInstanceUID(value);
    parsed.seriesUid = text(value);
    return done();
}

} // namespace

std::optional<MeasurementReportReader::Report> MeasurementReportReader::read(const QString &path,
                                                                             QString *refusal)
{
    DecoderProcess::Limits limits;
    limits.milliseconds = 10000;
    return read(path, refusal, &parseReport, limits);
}

// Refusals go from cheap to costly: the file's presence, kind and size, then the child's parse,
// then the content it sent back.
std::optional<MeasurementReportReader::Report>
MeasurementReportReader::read(const QString &path, QString *refusal, DecoderProcess::Work parse,
                              const DecoderProcess::Limits &limits)
{
    // Returning nullopt from here lets each check be a single statement. refusal may be null, as
    // it is when findByRowId searches.
    auto refuse = [&](const QString &why) {
        if (refusal)
            *refusal = why;
        return std::nullopt;
    };
    const QString shown = QDir::toNativeSeparators(path);
    if (!QFileInfo(path).isFile())
        return refuse(tr("找不到文件 %1").arg(shown));
    if (!DicomInstance::isDicomFile(path))
        return refuse(tr("%1 不是 DICOM 文件").arg(shown));
    // A report of this program is some kilobytes; anything far larger is another kind of object,
    // refused before DCMTK reads it whole.
    if (QFileInfo(path).size() > maxBytes)
        return refuse(tr("%1 有 %2 字节，不是本程序写的测量报告").arg(shown).arg(QFileInfo(path).size()));
    // Serves the child and later the returned report, so neither path depends on the current
    // directory.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const MedicalImageReader::Result result
            = DecoderProcess::run(QFileInfo(path).fileName(), parse, absolute, limits);
    // Tested ahead of the payload, so that a slow file gets its own reason and the limit in
    // seconds, 10000 ms shown as 10.
    if (result.error == MedicalImageReader::Error::TimedOut)
        return refuse(tr("%1 解码超时（超过%2秒），已停止读取，文件可能已损坏！")
                              .arg(shown)
                              .arg(limits.milliseconds / 1000.0));
    ParsedReport parsed;
    QDataStream stream(result.payload);
    stream >> parsed;
    if (!result.isOk() || stream.status() != QDataStream::Ok)
        return refuse(tr("%1 无法解码：读取它的过程意外终止，文件可能已损坏！").arg(shown));
    if (parsed.parsed == Parsed::Unloadable)
        return refuse(tr("无法读取 %1：%2").arg(shown, parsed.condition));
    if (parsed.parsed == Parsed::NotStructured)
        return refuse(tr("%1 不是 DICOM 结构化报告（%2）").arg(shown, parsed.condition));
    if (parsed.parsed == Parsed::NotMeasurement)
        return refuse(tr("%1 不是影像测量报告（TID 1500）").arg(shown));

    // In percent, while the row holds a fraction. 33.3333333 here against 0.333333 in the row
    // differs by about 3.3e-7 and passes; against 0.333334 it differs by about 6.7e-7 and is
    // refused. The comparison is written negated so that a NaN is refused too.
    const std::optional<double> &ratio = parsed.ratio;
    Report report;
    report.trackingUid = parsed.trackingUid;
    // Whole only means that the template matched; the program's own items can still be absent.
    if (!ratio)
        return refuse(tr("%1 中没有本程序的 P1P3/P1P2 比例（编码 %2）")
                              .arg(shown, QLatin1String(MeasurementReport::codingScheme())));
    if (!parsed.recordText)
        return refuse(tr("%1 中没有本程序保存的测量记录（影像的位置、显示和各点），无法恢复测量").arg(shown));
    // Fills the record and picture UIDs of report as it goes; on a reason the half-filled report
    // is dropped.
    const QString broken = parseRecord(*parsed.recordText, &report);
    if (!broken.isEmpty())
        return refuse(tr("%1 中的测量记录无法读取：%2").arg(shown, broken));
    // The row keeps the ratio to the status line's six decimals, the report the whole double.
    if (!report.record.ratio || !(std::abs(*report.record.ratio - *ratio / 100.0) <= 5e-7 + 1e-12))
        return refuse(tr("%1 中的比例（%2%）与其测量记录不符").arg(shown).arg(*ratio));

    // Only the file, UIDs and modality are set; the patient and study details of this
    // DicomInstance keep their defaults.
    report.report.file = absolute;
    report.report.sopClassUid = parsed.sopClassUid;
    report.report.sopInstanceUid = parsed.sopInstanceUid;
    report.report.studyUid = parsed.studyUid;
    report.report.seriesUid = parsed.seriesUid;
    report.report.modality = QStringLiteral("SR");
    return report;
}

std::optional<MeasurementReportReader::Report>
MeasurementReportReader::findByRowId(const QString &folder, const QString &rowId, const QString &stem)
{
    // An empty id would otherwise match a report whose row has none.
    if (rowId.isEmpty())
        return std::nullopt;
    // Reverse name order decides between reports that share a row id: the last by name wins,
    // unless the one named by stem matches.
    QStringList names
            = QDir(folder).entryList({QStringLiteral("*.dcm")}, QDir::Files, QDir::Name | QDir::Reversed);
    // Moved to the front rather than added, so it is read once, and a stem without a file adds
    // nothing: c, b, a with stem a becomes a, c, b.
    const QString first = stem + QStringLiteral(".dcm");
    if (!stem.isEmpty() && names.removeOne(first))
        names.prepend(first);
    for (const QString &name : qAsConst(names)) {
        // Each name costs a full read with its own time limit. A file that is refused, for
        // whatever reason, is passed over and the search goes on.
        std::optional<Report> report = read(folder + QLatin1Char('/') + name, nullptr);
        if (report && report->record.rowId.compare(rowId, Qt::CaseInsensitive) == 0)
            return report;
    }
    return std::nullopt;
}
