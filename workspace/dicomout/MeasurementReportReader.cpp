#include "workspace/dicomout/MeasurementReportReader.h"

#include "workspace/dicomout/MeasurementReport.h"
#include "workspace/record/MeasurementCsv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmsr/dsrdoc.h>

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
    if (rows.size() != 3)
        return QCoreApplication::translate("MeasurementReportReader", "应有 3 行，实有 %1 行")
                .arg(rows.size());
    for (const MeasurementCsv::Row &row : rows) {
        if (!row.defect.isEmpty())
            return row.defect;
    }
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
    const QStringList &uids = rows.at(2).fields;
    if (uids.size() != 4 || uids.first() != QLatin1String(MeasurementReport::instancesRowName()))
        return QCoreApplication::translate("MeasurementReportReader", "缺少影像的 SOP 实例 UID");
    for (size_t n = 0; n < 3; ++n)
        report->pictureUids.at(n) = uids.at(int(n) + 1);
    return QString();
}

} // namespace

std::optional<MeasurementReportReader::Report> MeasurementReportReader::read(const QString &path,
                                                                             QString *refusal)
{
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
    DcmFileFormat format;
    const OFCondition loaded = format.loadFile(QFile::encodeName(path).constData());
    if (loaded.bad())
        return refuse(tr("无法读取 %1：%2").arg(shown, QString::fromLocal8Bit(loaded.text())));
    DSRDocument document;
    const OFCondition read = document.read(*format.getDataset());
    if (read.bad())
        return refuse(tr("%1 不是 DICOM 结构化报告（%2）").arg(shown, QString::fromLocal8Bit(read.text())));

    DSRDocumentTree &tree = document.getTree();
    OFString templateId;
    OFString mappingResource;
    tree.getTemplateIdentification(templateId, mappingResource);
    if (!tree.gotoRoot() || tree.getCurrentContentItem().getConceptName().getCodeValue() != "126000"
        || templateId != "1500" || mappingResource != "DCMR")
        return refuse(tr("%1 不是影像测量报告（TID 1500）").arg(shown));

    std::optional<double> ratio;
    std::optional<QByteArray> recordText;
    Report report;
    do {
        DSRContentItem &item = tree.getCurrentContentItem();
        const DSRCodedEntryValue &concept = item.getConceptName();
        if (item.getValueType() == DSRTypes::VT_Num && isOwn(concept, MeasurementReport::ratioCode())) {
            const DSRNumericMeasurementValue *number = item.getNumericValuePtr();
            Float64 floating = 0;
            if (number->getFloatingPointRepresentation(floating).good())
                ratio = floating;
            else
                ratio = text(number->getNumericValue()).toDouble();
        } else if (item.getValueType() == DSRTypes::VT_Text
                   && isOwn(concept, MeasurementReport::recordCode())) {
            recordText = item.getStringValue().c_str();
        } else if (item.getValueType() == DSRTypes::VT_UIDRef && concept.getCodeValue() == "112040"
                   && report.trackingUid.isEmpty()) {
            report.trackingUid = text(item.getStringValue());
        }
    } while (tree.iterate());
    if (!ratio)
        return refuse(tr("%1 中没有本程序的 P1P3/P1P2 比例（编码 %2）")
                              .arg(shown, QLatin1String(MeasurementReport::codingScheme())));
    if (!recordText)
        return refuse(tr("%1 中没有本程序保存的测量记录（影像的位置、显示和各点），无法恢复测量").arg(shown));
    const QString broken = parseRecord(*recordText, &report);
    if (!broken.isEmpty())
        return refuse(tr("%1 中的测量记录无法读取：%2").arg(shown, broken));
    // The row keeps the ratio to the status line's six decimals, the report the whole double.
    if (!report.record.ratio || !(std::abs(*report.record.ratio - *ratio / 100.0) <= 5e-7 + 1e-12))
        return refuse(tr("%1 中的比例（%2%）与其测量记录不符").arg(shown).arg(*ratio));

    OFString value;
    report.report.file = QFileInfo(path).absoluteFilePath();
    document.getSOPClassUID(value);
    report.report.sopClassUid = text(value);
    document.getSOPInstanceUID(value);
    report.report.sopInstanceUid = text(value);
    document.getStudyInstanceUID(value);
    report.report.studyUid = text(value);
    document.getSeriesInstanceUID(value);
    report.report.seriesUid = text(value);
    report.report.modality = QStringLiteral("SR");
    return report;
}

std::optional<MeasurementReportReader::Report>
MeasurementReportReader::findByRowId(const QString &folder, const QString &rowId, const QString &stem)
{
    if (rowId.isEmpty())
        return std::nullopt;
    QStringList names
            = QDir(folder).entryList({QStringLiteral("*.dcm")}, QDir::Files, QDir::Name | QDir::Reversed);
    const QString first = stem + QStringLiteral(".dcm");
    if (!stem.isEmpty() && names.removeOne(first))
        names.prepend(first);
    for (const QString &name : qAsConst(names)) {
        std::optional<Report> report = read(folder + QLatin1Char('/') + name, nullptr);
        if (report && report->record.rowId.compare(rowId, Qt::CaseInsensitive) == 0)
            return report;
    }
    return std::nullopt;
}
