/*
 * Turns a finished measurement into a DICOM structured report and saves it. write() fills a TID
 * 1500 tree with observers, image references, the lengths that lengthsOf() can give, the ratio
 * with its points, and finally warnings, notes and the CSV record; it then builds a document from
 * that tree and hands it to DicomFileWriter. Failures of the checked steps collect in one string,
 * looked at once after the tree and once after the document, so a report with a recorded failure
 * is not saved. Notes are gathered along the way and written after the measurements.
 */
#include "workspace/dicomout/MeasurementReport.h"

#include "workspace/dicomout/DicomFileWriter.h"
#include "workspace/dicomout/DicomUid.h"
#include "workspace/record/MeasurementCsv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmsr/cmr/tid1500.h>
#include <dcmtk/dcmsr/codes/dcm.h>
#include <dcmtk/dcmsr/codes/ucum.h>
#include <dcmtk/dcmsr/dsrdoc.h>

#include <cmath>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MeasurementReport", text);
}

// Encodes as UTF-8, which matches the character set that write() declares for the document.
OFString of(const QString &text)
{
    return OFString(text.toUtf8().constData());
}

// A DS holds at most 16 characters; the exact double goes beside it as the floating-point value.
OFString decimal(double value)
{
    // Takes the highest precision whose text fits. One third has 18 characters at precision 16 and
    // 17 at 15; at 14 it is 0.33333333333333, exactly 16. Sign, point and exponent count too, so
    // the number of digits alone does not decide. One digit with sign and exponent fits in any
    // case, hence the last return needs no test.
    for (int precision = 16; precision > 1; --precision) {
        const QString text = QString::number(value, 'g', precision);
        if (text.size() <= 16)
            return of(text);
    }
    return of(QString::number(value, 'g', 1));
}

// The person observer's name is a PN: its component and repetition separators would split it.
OFString personName(const QString &user)
{
    QString name = user.trimmed();
    name.replace(QLatin1Char('^'), QLatin1Char(' ')).replace(QLatin1Char('='), QLatin1Char(' '));
    name.replace(QLatin1Char('\\'), QLatin1Char(' '));
    return of(name);
}

// A tag not known here is shown in the note as it stands.
QString spacingName(const QString &tag)
{
    if (tag == QLatin1String("0028,0030"))
        return QStringLiteral("Pixel Spacing (0028,0030)");
    if (tag == QLatin1String("0018,1164"))
        return QStringLiteral("Imager Pixel Spacing (0018,1164)");
    return tag;
}

// Storage classes whose images have one frame: a reference to one of them names no frame, even
// when its file claims several (the first is shown).
bool singleFrameClass(const QString &sopClassUid)
{
    // Compared by the whole UID, so a class that is not listed gets a frame number in addPoint()
    // once its file has more than one frame.
    static const QStringList classes {
            QStringLiteral("1.2.840.10008.5.1.4.1.1.1"), // CR
            QStringLiteral("1.2.840.10008.5.1.4.1.1.1.1"), // DX for presentation
            QStringLiteral("1.2.840.10008.5.1.4.1.1.1.1.1"), // DX for processing
            QStringLiteral("1.2.840.10008.5.1.4.1.1.1.2"), // MG
            QStringLiteral("1.2.840.10008.5.1.4.1.1.1.2.1"),
            QStringLiteral("1.2.840.10008.5.1.4.1.1.1.3"), // intra-oral
            QStringLiteral("1.2.840.10008.5.1.4.1.1.1.3.1"),
            QStringLiteral("1.2.840.10008.5.1.4.1.1.2"), // CT
            QStringLiteral("1.2.840.10008.5.1.4.1.1.4"), // MR
            QStringLiteral("1.2.840.10008.5.1.4.1.1.6.1"), // US
            QStringLiteral("1.2.840.10008.5.1.4.1.1.7"), // secondary capture
    };
    return classes.contains(sopClassUid);
}

// Every private code goes through here, so that each carries the scheme which write() also
// declares in the document's coding scheme list.
DSRCodedEntryValue ownCode(const char *value, const char *meaning)
{
    return DSRCodedEntryValue(value, MeasurementReport::codingScheme(), meaning);
}

} // namespace

// Three CSV rows: the column names, the record's values, and a labelled row of instance UIDs. A
// picture without an identity leaves an empty field rather than none, so the position still tells
// the picture: with only picture 2 known, the fields are the label, empty, its UID, empty.
QByteArray MeasurementReport::recordText(const MeasurementRecord &record,
                                         const std::array<std::optional<DicomInstance>, 3> &instances)
{
    QStringList uids {QString::fromLatin1(instancesRowName())};
    for (const auto &instance : instances)
        uids << (instance ? instance->sopInstanceUid : QString());
    return MeasurementCsv::encodeRow(MeasurementCsv::columns())
            + MeasurementCsv::encodeRow(MeasurementCsv::fields(record)) + MeasurementCsv::encodeRow(uids);
}

const char *MeasurementReport::instancesRowName()
{
    return "sop_instance_uids";
}

// DICOM sets designators that begin with 99 aside for private schemes. Saved reports carry this
// text, so a changed value would no longer match their codes.
const char *MeasurementReport::codingScheme()
{
    return "99TARNWICK";
}

// A code value holds at most 16 characters; this one has 11.
const char *MeasurementReport::ratioCode()
{
    return "R-P1P3-P1P2";
}

const char *MeasurementReport::warningCode()
{
    return "WARNING";
}

const char *MeasurementReport::noteCode()
{
    return "NOTE";
}

const char *MeasurementReport::recordCode()
{
    return "RECORD";
}

// Gives nothing when P1, P2 or t is missing, when P1 and P2 lie on different pictures, or when
// their picture is absent. Picture numbers start at 1, so a number below that is refused before it
// is used as an index.
std::optional<MeasurementReport::Lengths> MeasurementReport::lengthsOf(const MeasurementRecord &record)
{
    if (!record.p1 || !record.p2 || !record.t || record.p1->picture < 1
        || record.p1->picture != record.p2->picture)
        return std::nullopt;
    const auto &picture = record.pictures.at(size_t(record.p1->picture - 1));
    if (!picture)
        return std::nullopt;
    Lengths lengths;
    lengths.picture = record.p1->picture;
    const QPointF a = record.p1->source;
    const QPointF b = record.p2->source;
    // P3 is computed from t, the fraction of the way from P1 to P2, and not taken from the
    // record's own P3. With P1 at (100, 100), P2 at (300, 100) and t = 0.25 it is (150, 100). A t
    // below 0 or above 1 puts it beyond the ends, possibly off the picture.
    lengths.p3Source = a + *record.t * (b - a);
    // Spacing is millimetres between columns (x) and between rows (y).
    lengths.millimetres = !picture->pixelSpacing.isEmpty() && !picture->spacingTag.isEmpty();
    // Without a spacing the factor 1 keeps the lengths in source pixels.
    const double sx = lengths.millimetres ? picture->pixelSpacing.width() : 1.0;
    const double sy = lengths.millimetres ? picture->pixelSpacing.height() : 1.0;
    // Each axis is scaled before the distance is taken, since columns and rows may be spaced
    // differently: 30 pixels across at 0.1 mm and 20 down at 0.2 mm are 3 mm and 4 mm, so 5 mm.
    auto length = [&](const QPointF &from, const QPointF &to) {
        return std::hypot((to.x() - from.x()) * sx, (to.y() - from.y()) * sy);
    };
    lengths.p1p2 = length(a, b);
    lengths.p1p3 = length(a, lengths.p3Source);
    return lengths;
}

// Only the last suffix is replaced: a.b.png gives a.b.dcm in the same folder.
QString MeasurementReport::pathBeside(const QString &picturePath)
{
    const QFileInfo info(picturePath);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".dcm");
}

QString MeasurementReport::write(const MeasurementRecord &record, const DicomSubject &subject,
                                 const std::array<std::optional<DicomInstance>, 3> &instances,
                                 const QString &path, const QString &trackingUid, QString *sopInstanceUid,
                                 const std::optional<Predecessor> &predecessor)
{
    // P3 is required as a sign that the measurement is complete; the coordinates written for it
    // further down come from lengthsOf().
    if (!record.ratio || !record.p1 || !record.p2 || !record.p3)
        return tr("测量尚未完成，没有可写入报告的比例");
    QString failure;
    // Keeps the first failure only. Later steps still run, and their own failures, often mere
    // consequences, must not hide the step that caused them.
    auto check = [&](const OFCondition &condition, const char *step) {
        if (condition.bad() && failure.isEmpty())
            failure = QStringLiteral("%1: %2").arg(QLatin1String(step),
                                                   QString::fromLocal8Bit(condition.text()));
        return condition.good();
    };

    TID1500_MeasurementReport report(CMR_CID7021::ImagingMeasurementReport);
    // The warnings and notes are Chinese.
    check(report.setLanguage(CID5000_Languages(DSRCodedEntryValue("zh", "RFC5646", "Chinese")),
                             CID5001_Countries(DSRCodedEntryValue("CN", "ISO3166_1", "China")), OFFalse),
          "language");
    check(report.addProcedureReported(CMR_CID100::ImagingProcedure), "procedure reported");
    // A reader whose login name was not known is not named: the device observer stands alone.
    if (!record.user.trimmed().isEmpty())
        check(report.getObservationContext().addPersonObserver(personName(record.user)), "person observer");
    // The observer's UID is derived from a fixed name, so reports from every machine name the same
    // device observer.
    check(report.getObservationContext().addDeviceObserver(of(DicomUid::fromName("tarnwick device observer")),
                                                           "tarnwick", "Velmaris", "tarnwick"),
          "device observer");

    // Image library: each referenced instance once.
    if (!report.getImageLibrary().hasImageLibrary())
        check(report.getImageLibrary().createNewImageLibrary(), "image library");
    check(report.getImageLibrary().addImageGroup(), "image library group");
    QStringList listed;
    for (const auto &instance : instances) {
        if (!instance || listed.contains(instance->sopInstanceUid))
            continue;
        listed << instance->sopInstanceUid;
        // The item holds just the class, instance UID and modality, which is why the entry is
        // added without image descriptors.
        DcmItem entry;
        entry.putAndInsertString(DCM_SOPClassUID, of(instance->sopClassUid).c_str());
        entry.putAndInsertString(DCM_SOPInstanceUID, of(instance->sopInstanceUid).c_str());
        entry.putAndInsertString(DCM_Modality, of(instance->modality).c_str());
        check(report.getImageLibrary().addImageEntry(entry, TID1600_ImageLibrary::withoutDescriptors),
              "image library entry");
    }

    QStringList notes;
    // Maps a picture number, counted from 1, to its identity. Null stands for a number out of
    // range as well as for a picture without an identity.
    auto instanceOf = [&](int picture) -> const DicomInstance * {
        if (picture < 1 || picture > 3 || !instances.at(size_t(picture - 1)))
            return nullptr;
        return &*instances.at(size_t(picture - 1));
    };
    using Group = TID1500_MeasurementReport::TID1501_Measurements;
    using Value = Group::MeasurementValue;
    check(report.addIndividualMeasurements(), "measurement group");
    Group &group = report.getIndividualMeasurements();
    check(group.setTrackingIdentifier("P1P3/P1P2"), "tracking identifier");
    // A revision is the same measurement to whoever tracks it.
    QString tracking = trackingUid.isEmpty() ? DicomUid::random() : trackingUid;
    if (predecessor && !predecessor->trackingUid.isEmpty())
        tracking = predecessor->trackingUid;
    check(group.setTrackingUniqueIdentifier(of(tracking)), "tracking UID");

    // A point on a picture with a DICOM identity, in that picture's source pixels.
    auto addPoint = [&](const char *name, int picture, const QPointF &source) {
        const DicomInstance *instance = instanceOf(picture);
        if (!instance) {
            notes << tr("%1 不在可引用的影像上，未给出其坐标").arg(QLatin1String(name));
            return;
        }
        DSRSpatialCoordinatesValue point(DSRTypes::GT_Point);
        // Graphic data is column first, then row, in single precision.
        point.getGraphicDataList().addItem(Float32(source.x()), Float32(source.y()));
        DSRImageReferenceValue image(of(instance->sopClassUid), of(instance->sopInstanceUid));
        // Naming frame 1 ties the point to the frame shown; with one frame there is nothing to
        // choose.
        if (instance->frames > 1 && !singleFrameClass(instance->sopClassUid))
            image.getFrameList().addItem(1);
        check(group.getMeasurement().addSpatialCoordinates(CODE_DCM_ImageRegion, point, image), name);
    };
    // Adds a measurement and makes it the current one for the addPoint() calls after it. The value
    // is stored twice, as short decimal text and as the exact double. The meaning tells apart
    // numbers that share a concept, as the two lengths do.
    auto addNumber = [&](const CMR_CID7469 &concept, double number, const CMR_CID7181 &unit,
                         const QString &meaning) {
        Value value(decimal(number), unit);
        check(value.setFloatingPointRepresentation(number), "floating point value");
        check(group.addMeasurement(concept, value), "measurement");
        check(group.getMeasurement().setEquivalentMeaningOfConceptName(of(meaning)), "equivalent meaning");
    };

    const std::optional<Lengths> lengths = lengthsOf(record);
    bool p3OnPicture = false;
    if (lengths) {
        const auto &picture = *record.pictures.at(size_t(lengths->picture - 1));
        const QPointF p3 = lengths->p3Source;
        // The far edges count as inside: on a picture 1000 pixels wide, x = 1000 is kept and
        // 1000.5 is not. Outside, only the point is left out; the length |P1P3| is still given.
        p3OnPicture = p3.x() >= 0 && p3.y() >= 0 && p3.x() <= picture.widthPx && p3.y() <= picture.heightPx;
        const CMR_CID7181 unit = lengths->millimetres ? CMR_CID7181(CMR_CID7181::Millimeter)
                                                      : CMR_CID7181(DSRCodedEntryValue(CODE_UCUM_Pixels));
        if (lengths->millimetres)
            notes << tr("长度以毫米计，像素间距取自影像%1的 %2")
                             .arg(lengths->picture)
                             .arg(spacingName(picture.spacingTag));
        else
            notes << tr("长度以影像%1的源像素计：该影像未给出像素间距").arg(lengths->picture);
        // From here the order matters: each length is followed at once by its own end points, and
        // P1 is therefore added to both.
        addNumber(CMR_CID7469(CMR_CID7469::Length), lengths->p1p2, unit, QStringLiteral("|P1P2|"));
        addPoint("P1", record.p1->picture, record.p1->source);
        addPoint("P2", record.p2->picture, record.p2->source);
        addNumber(CMR_CID7469(CMR_CID7469::Length), lengths->p1p3, unit, QStringLiteral("|P1P3|"));
        addPoint("P1", record.p1->picture, record.p1->source);
        if (p3OnPicture)
            addPoint("P3", lengths->picture, p3);
    } else {
        notes << tr("P1 与 P2 不在同一张影像上，未给出长度");
    }
    // The record holds the ratio as a fraction and the report gives percent: 0.375 is written as
    // 37.5. It is written even when no lengths could be given.
    addNumber(CMR_CID7469(ownCode(ratioCode(), "P1P3 to P1P2 ratio")), *record.ratio * 100.0,
              CMR_CID7181(CMR_CID7181::Percent), tr("P1P3占P1P2的百分比"));
    // The ratio is now the current measurement, so the landmarks and the points below belong to
    // it. A landmark that was not picked is passed over without a note.
    for (const auto &[name, pick] :
         {std::pair("Landmark 1", &record.landmark1), std::pair("Landmark 2", &record.landmark2)}) {
        if (*pick)
            addPoint(name, (*pick)->picture, (*pick)->source);
    }
    addPoint("P1", record.p1->picture, record.p1->source);
    addPoint("P2", record.p2->picture, record.p2->source);
    // p3OnPicture can be true only when lengths holds a value, so lengths may be read here without
    // a test of its own.
    if (p3OnPicture)
        addPoint("P3", lengths->picture, lengths->p3Source);
    else
        notes << tr("P3 不在 P1、P2 所在的影像内，未给出其坐标");

    // Each warning becomes an evaluation of its own under the same code, in the record's order.
    for (const QString &warning : record.warnings)
        check(group.addQualitativeEvaluation(ownCode(warningCode(), "Measurement warning"), of(warning)),
              "warning");
    if (subject.anonymous)
        notes << (subject.patientsDiffer ? tr("影像属于不同病人，报告使用以病例哈希值生成的匿名病人 ID")
                                         : tr("影像未标明病人，报告使用以病例哈希值生成的匿名病人 ID"));
    // P1 is added up to three times, once for each length and once for the ratio, and would leave
    // the same note each time. Notes have to be added above this point to reach the report.
    notes.removeDuplicates();
    for (const QString &note : qAsConst(notes))
        check(group.addQualitativeEvaluation(ownCode(noteCode(), "Report note"), of(note)), "note");
    // Embeds the whole CSV row, so the report carries the record it was made from together with
    // the UIDs of its pictures.
    check(group.addQualitativeEvaluation(ownCode(recordCode(), "Measurement record"),
                                         of(QString::fromUtf8(recordText(record, instances)))),
          "record");
    // Stops before a document is built from a tree that lacks a step.
    if (!failure.isEmpty())
        return tr("无法生成测量报告：%1").arg(failure);

    DSRDocument document(DSRTypes::DT_ComprehensiveSR);
    check(document.setTreeFromRootTemplate(report, OFTrue), "document tree");
    // The template builds an Enhanced SR tree; its points need the Comprehensive SR's SCOORDs, and a
    // PACS files both alike.
    check(document.changeDocumentType(DSRTypes::DT_ComprehensiveSR), "document type");
    check(document.setSpecificCharacterSetType(DSRTypes::CS_UTF8), "character set");
    // The report goes into the subject's study, either the patient's existing one or the one
    // derived from the case hash, as a new series each time.
    check(document.createNewSeriesInStudy(of(subject.studyUid)), "series");
    // An anonymous subject brings an ID, a study UID and a study ID; the other values set here are
    // then empty.
    check(document.setPatientName(of(subject.patientName)), "patient name");
    check(document.setPatientID(of(subject.patientId)), "patient ID");
    check(document.setPatientBirthDate(of(subject.patientBirthDate)), "patient birth date");
    check(document.setPatientSex(of(subject.patientSex)), "patient sex");
    check(document.setStudyDate(of(subject.studyDate)), "study date");
    check(document.setStudyTime(of(subject.studyTime)), "study time");
    check(document.setStudyID(of(subject.studyId)), "study ID");
    check(document.setAccessionNumber(of(subject.accessionNumber)), "accession number");
    check(document.setReferringPhysicianName(of(subject.referringPhysician)), "referring physician");
    check(document.setManufacturer("Velmaris"), "manufacturer");
    check(document.setManufacturerModelName("tarnwick"), "model name");
    check(document.setSoftwareVersions("0.0.0.0"), "software versions");
    check(document.setSeriesDescription("tarnwick measurement report"), "series description");
    // The C locale keeps the digits and the format independent of the user's settings, as DICOM
    // dates and times need. 5 March 2024, 09:07:30 is written as 20240305 and 090730.
    const QLocale c = QLocale::c();
    check(document.setContentDate(of(c.toString(record.time, QStringLiteral("yyyyMMdd")))), "content date");
    check(document.setContentTime(of(c.toString(record.time, QStringLiteral("HHmmss")))), "content time");
    check(document.completeDocument(), "completion");

    DSRCodingSchemeIdentificationList &schemes = document.getCodingSchemeIdentification();
    // The added scheme becomes the list's current entry, to which the name and the organisation
    // below apply, so it has to come first.
    check(schemes.addItem(codingScheme()), "coding scheme");
    check(schemes.setCodingSchemeName("Velmaris measurement codes"), "coding scheme name");
    check(schemes.setCodingSchemeResponsibleOrganization("Velmaris"), "coding scheme organisation");

    // Links a revision to the report it replaces by that report's study, series, class and
    // instance UIDs.
    if (predecessor)
        check(document.getPredecessorDocuments().addItem(
                      of(predecessor->report.studyUid), of(predecessor->report.seriesUid),
                      of(predecessor->report.sopClassUid), of(predecessor->report.sopInstanceUid)),
              "predecessor");
    // Every picture with an identity is listed as evidence, also one on which no point lies.
    for (const auto &instance : instances) {
        if (instance)
            check(document.getCurrentRequestedProcedureEvidence().addItem(
                          of(instance->studyUid), of(instance->seriesUid), of(instance->sopClassUid),
                          of(instance->sopInstanceUid)),
                  "evidence");
    }
    DcmFileFormat format;
    check(document.write(*format.getDataset()), "write");
    // Covers the document's steps since the earlier test. Nothing has been written to disk up to
    // here.
    if (!failure.isEmpty())
        return tr("无法生成测量报告：%1").arg(failure);
    // The writer's message already names the path, so it is returned unchanged.
    const QString saved = DicomFileWriter::save(format, path);
    if (!saved.isEmpty())
        return saved;
    // The UID is handed out only once the file is saved; after a failure the caller's string is as
    // it was.
    if (sopInstanceUid) {
        OFString uid;
        document.getSOPInstanceUID(uid);
        *sopInstanceUid = QString::fromLatin1(uid.c_str());
    }
    return QString();
}
