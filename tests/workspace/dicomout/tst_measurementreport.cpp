// The measurement as DICOM: the structured report and the captures of JPEG pictures, checked by
// the standard's own validator (dciodvfy), by DCMTK's dsrdump, and read back through DCMTK against
// the record's CSV row.

#include "tests/support/DicomTestFile.h"
#include "tests/support/JpegSeeds.h"
#include "tests/support/TestSupport.h"
#include "tests/workspace/record/MeasurementTestSupport.h"
#include "workspace/dicomout/DicomInstance.h"
#include "workspace/dicomout/DicomSubject.h"
#include "workspace/dicomout/MeasurementDicom.h"
#include "workspace/dicomout/MeasurementReport.h"
#include "workspace/dicomout/MeasurementReportReader.h"
#include "workspace/dicomout/SecondaryCapture.h"
#include "workspace/pictures/DecoderProcess.h"
#include "workspace/pictures/MedicalImageReader.h"
#include "workspace/record/MeasurementCsv.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmsr/cmr/tid1500.h>
#include <dcmtk/dcmsr/dsrdoc.h>

#include <cmath>
#include <csignal>

#include <unistd.h>

namespace {

using Instances = std::array<std::optional<DicomInstance>, 3>;

// The consistent record of the table's tests on pictures of 600 x 400 source pixels (one per scene
// unit), so the test's pictures stay small.
MeasurementRecord smallRecord(const QStringList &files)
{
    // Files must hold three paths to pictures that already exist, because each hash is taken from
    // the file's bytes here. Callers therefore write the pictures first and build the record
    // afterwards.
    MeasurementRecord r = MeasurementTest::consistentRecord();
    for (int n = 0; n < 3; ++n) {
        r.pictures[size_t(n)]->file = files.at(n);
        r.pictures[size_t(n)]->sha256 = MeasurementTest::sha256Of(files.at(n));
        r.pictures[size_t(n)]->widthPx = 600;
        r.pictures[size_t(n)]->heightPx = 400;
    }
    // All four measured points shrink by the same factor, so the ratio and the position of P3
    // along P1P2 stay what they were and only the lengths change. P3 itself is not scaled here:
    // report() works it out from P1, P2 and t.
    for (auto *pick : {&r.landmark1, &r.landmark2, &r.p1, &r.p2})
        (*pick)->source /= 5;
    // The single warning replaces whatever the record had and is not ASCII, so comparing it after
    // a round trip also checks that the report's text survives as UTF-8.
    r.warnings = QStringList {QStringLiteral("参考线与 P1P2 近乎平行")};
    return r;
}

// What the validator says: its error and warning lines.
struct Verdict
{
    // Only the errors decide a test. The warnings are kept so that they can be printed to the log.
    QStringList errors;
    QStringList warnings;
};

// Runs the validator on one file and sorts its output by the first word of each line. Callers
// check that errors is empty and quote the lines when it is not.
Verdict dciodvfy(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("dciodvfy"), {path});
    process.waitForFinished(60000);
    Verdict verdict;
    // Both streams are joined, so a finding counts whichever one the tool prints it to.
    const QString out
            = QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput());
    // Lines that begin with neither word, such as the name of the object class or plain notes, are
    // dropped.
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Error")))
            verdict.errors << line;
        else if (line.startsWith(QLatin1String("Warning")))
            verdict.warnings << line;
    }
    // A validator that crashes may have printed no error line at all. Its abnormal exit becomes an
    // error of its own, so that an empty list cannot come from a crash.
    if (process.exitStatus() != QProcess::NormalExit)
        verdict.errors << QStringLiteral("dciodvfy did not finish");
    // Warnings go to the test log with the file's name and fail nothing.
    for (const QString &warning : qAsConst(verdict.warnings))
        qInfo("%s: %s", qPrintable(QFileInfo(path).fileName()), qPrintable(warning));
    return verdict;
}

// Returns the tool's standard output alone, decoded as UTF-8. A dump that could not be made lacks
// the expected text, so the caller's contains() checks fail and print what there was.
QString dsrdump(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("dsrdump"), {path});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The report as DCMTK reads it back.
struct Point
{
    // Column first, then row, so x runs to the right and y runs down. The coordinates are filled
    // in when the SCOORD is met. The UID and the frames follow only when the IMAGE below it is
    // reached, and stay empty if there is none.
    QPointF at;
    QString sopInstanceUid;
    QList<int> frames; // Referenced Frame Number: of a multi-frame picture, the frame shown
};
struct Number
{
    // The code of the number's concept name. Both lengths share one code, so the tests look a
    // number up by its meaning instead.
    QString code;
    // Taken from the text item with code 121050 nested under the number, not from the concept
    // name's own meaning. It is empty if the number has no such item.
    QString meaning;
    QString unit;
    // The numeric value as the report spells it, kept beside the floating one so that a test can
    // check that the two agree.
    QString decimal;
    // Not-a-number until the report supplies a floating point representation, so that a number
    // without one cannot pass for a measured 0.
    double floating = std::nan("");
    QList<Point> points;
};
struct ReadBack
{
    // Empty if the file was read. Otherwise reading stopped early and the fields after the failed
    // step were left unfilled.
    QString error;
    QString charset;
    QString sopClassUid;
    QString studyUid;
    QString patientId;
    QString patientName;
    QStringList personObservers;
    // In the order in which the tree lists them, which the tests compare as well.
    QStringList library; // SOP instance UIDs in the image library
    QList<Number> numbers;
    QStringList warnings;
    QStringList notes;
    QString trackingUid;
};

// Decodes DCMTK's byte strings as UTF-8. That fits the report's texts as long as its character set
// is ISO_IR 192, which report() checks, and it fits UIDs and codes because they are ASCII.
QString text(const OFString &value)
{
    return QString::fromUtf8(value.c_str());
}

// Reads the header fields first and then walks the content tree once, depth first. DCMTK's own
// classes do the reading, so the program's writer is checked by something other than the program's
// reader.
ReadBack readBack(const QString &path)
{
    ReadBack r;
    DcmFileFormat format;
    if (format.loadFile(QFile::encodeName(path).constData()).bad()) {
        r.error = QStringLiteral("not readable");
        return r;
    }
    OFString value;
    // The character set is taken from the data set before DSRDocument interprets it, so the test
    // sees the value as it stands in the file.
    format.getDataset()->findAndGetOFStringArray(DCM_SpecificCharacterSet, value);
    r.charset = text(value);
    DSRDocument document;
    const OFCondition read = document.read(*format.getDataset());
    if (read.bad()) {
        r.error = QString::fromLatin1(read.text());
        return r;
    }
    document.getSOPClassUID(value);
    r.sopClassUid = text(value);
    document.getStudyInstanceUID(value);
    r.studyUid = text(value);
    document.getPatientID(value);
    r.patientId = text(value);
    document.getPatientName(value);
    r.patientName = text(value);

    DSRDocumentTree &tree = document.getTree();
    if (!tree.gotoRoot())
        return r;
    // TID 300 nests its points under the number they are inferred from; the image library and
    // the observer are elsewhere. An IMAGE under a SCOORD is the picture the point lies on.
    Number *current = nullptr;
    // The level of the number now open. An item at this level or above it ends the number. For a
    // number at level 4, its texts and points lie at level 5 or deeper, and the next item at level
    // 4 gives 4 <= 4 and closes it.
    size_t currentLevel = 0;
    bool inLibrary = false;
    size_t libraryLevel = 0;
    do {
        DSRContentItem &item = tree.getCurrentContentItem();
        const size_t level = tree.getLevel();
        // Both contexts are closed before the item itself is looked at. Otherwise the first item
        // after a number or after the image library would still be counted as part of it.
        if (current && level <= currentLevel)
            current = nullptr;
        if (inLibrary && level <= libraryLevel)
            inLibrary = false;
        const DSRCodedEntryValue &concept = item.getConceptName();
        const QString code = text(concept.getCodeValue());
        switch (item.getValueType()) {
        case DSRTypes::VT_Container:
            // The container is recognised by its code alone. Images met below it fill the library
            // list instead of being attached to a point.
            if (code == QLatin1String("111028")) { // Image Library
                inLibrary = true;
                libraryLevel = level;
            }
            break;
        case DSRTypes::VT_Num: {
            Number number;
            number.code = code;
            DSRNumericMeasurementValue *measured = item.getNumericValuePtr();
            number.decimal = text(measured->getNumericValue());
            number.unit = text(measured->getMeasurementUnit().getCodeValue());
            Float64 floating = 0;
            // The floating value is optional in a numeric item. If it is absent, the field keeps
            // its not-a-number.
            if (measured->getFloatingPointRepresentation(floating).good())
                number.floating = floating;
            r.numbers << number;
            // The pointer goes into the list itself, so another append could leave it dangling.
            // That does no harm, because this is the only place that appends and it sets the
            // pointer anew each time.
            current = &r.numbers.last();
            currentLevel = level;
            break;
        }
        case DSRTypes::VT_Text:
            // The meaning counts only inside an open number. Warnings and notes are recognised by
            // the program's own codes wherever they stand in the tree.
            if (current && code == QLatin1String("121050"))
                current->meaning = text(item.getStringValue());
            else if (code == QLatin1String(MeasurementReport::warningCode()))
                r.warnings << text(item.getStringValue());
            else if (code == QLatin1String(MeasurementReport::noteCode()))
                r.notes << text(item.getStringValue());
            break;
        case DSRTypes::VT_UIDRef:
            if (code == QLatin1String("112040"))
                r.trackingUid = text(item.getStringValue());
            break;
        case DSRTypes::VT_PName:
            // Each person observer is added to a list, so the test can tell a report that names
            // none from one that names an empty name.
            if (code == QLatin1String("121008"))
                r.personObservers << text(item.getStringValue());
            break;
        case DSRTypes::VT_SCoord:
            // Coordinates outside a number are ignored, and so is any graphic that is not a single
            // point. A number's list therefore holds its points in tree order, which report()
            // compares one by one.
            if (current) {
                const DSRGraphicDataList &data = item.getSpatialCoordinatesPtr()->getGraphicDataList();
                if (item.getSpatialCoordinatesPtr()->getGraphicType() == DSRTypes::GT_Point
                    && data.getNumberOfItems() == 1)
                    current->points << Point {
                            QPointF(data.getItem(1).Column, data.getItem(1).Row), QString(), {}};
            }
            break;
        case DSRTypes::VT_Image:
            if (inLibrary)
                r.library << text(item.getImageReferencePtr()->getSOPInstanceUID());
            else if (current && !current->points.isEmpty()) {
                // The walk is depth first, so the image below a SCOORD comes directly after it and
                // belongs to the last point added. An image that arrives before any point is
                // skipped.
                const DSRImageReferenceValue *image = item.getImageReferencePtr();
                current->points.last().sopInstanceUid = text(image->getSOPInstanceUID());
                // DCMTK's lists count from 1, hence the start at 1 and the inclusive end. A
                // reference without frame numbers leaves the list empty.
                for (size_t i = 1; i <= image->getFrameList().getNumberOfItems(); ++i)
                    current->points.last().frames << int(image->getFrameList().getItem(i));
            }
            break;
        default:
            break;
        }
    } while (tree.iterate());
    return r;
}

// Returns the first number with exactly this meaning, or null if there is none, so callers check
// the pointer before using it. It points into r and is valid only while r lives unchanged.
const Number *numberOf(const ReadBack &r, const QString &meaning)
{
    for (const Number &n : r.numbers) {
        if (n.meaning == meaning)
            return &n;
    }
    return nullptr;
}

// The point as a SCOORD holds it: 32-bit floats.
QPointF asFloat(const QPointF &p)
{
    // Converting to float and back gives the expected point the same rounding as the stored one.
    // For 0.1 the difference is about 1.5e-9, already more than QCOMPARE forgives between doubles.
    return QPointF(float(p.x()), float(p.y()));
}

} // namespace

// Qt Test runs initTestCase() first and then the private slots in the order of their declaration,
// calling a slot once for each row of its _data() function. The tests share one temporary folder,
// and nearly all work in a subfolder of their own, so that their counts of files do not disturb
// each other.
class tst_MeasurementReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void report_data();
    void report();
    void capturesAreKeptPerPictureAndStudy();
    void refusals();
    void pictureNoCaptureCarries();
    void progressiveCapture_data();
    void progressiveCapture();
    void reportReadBackAndRevised();
    void foreignReportsRefused_data();
    void foreignReportsRefused();
    void misbehavingParseRefused_data();
    void misbehavingParseRefused();

private:
    // Deleted with everything in it when the test object goes, including the captures and reports
    // the tests leave behind.
    QTemporaryDir m_dir;
};

void tst_MeasurementReport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A missing tool stops the whole run instead of skipping a test. Without the validator there
    // would be no error lines to find, and the checks on its verdict would mean nothing.
    for (const char *tool : {"dciodvfy", "dsrdump"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing: run scripts/setup").arg(QLatin1String(tool))));
    }
}

void tst_MeasurementReport::report_data()
{
    // Also the name of the row's folder, so that the rows can use the same file names without
    // meeting each other's files.
    QTest::addColumn<QString>("kind");
    // Numbered from 1, like the picture files, while the arrays in the test count from 0.
    QTest::addColumn<QList<int>>("jpegs"); // the pictures opened from JPEG files, the others DICOM
    QTest::addColumn<QString>("anonymous"); // the report's note on its anonymous patient; empty: none
    QTest::newRow("three JPEGs: captures, anonymous patient, lengths in pixels")
            << "jpeg" << QList<int> {1, 2, 3} << "影像未标明病人";
    QTest::newRow("three DICOM pictures of one patient: their study, lengths in mm")
            << "dicom" << QList<int>() << "";
    QTest::newRow("DICOM pictures of two patients: anonymous, says so")
            << "two patients" << QList<int>() << "影像属于不同病人";
    // Picture 1 is the DICOM one here, so the lengths are in millimetres although the other two
    // pictures have no spacing.
    QTest::newRow("a DICOM picture and two JPEGs: the captures join its patient's study")
            << "mixed" << QList<int> {2, 3} << "";
}

// A whole measurement written as a report: valid by dciodvfy, shown by dsrdump, and every number
// and point read back equal to what the CSV row holds.
void tst_MeasurementReport::report()
{
    QFETCH(QString, kind);
    QFETCH(QList<int>, jpegs);
    QFETCH(QString, anonymous);
    const QString folder = m_dir.filePath(kind);
    QVERIFY(QDir().mkpath(folder));
    QStringList files;
    // The study shared by all DICOM pictures of a row. It is compared with the report's study
    // whenever the patient is known.
    const QString study = QStringLiteral("1.2.826.0.1.3680043.10.1234.77");
    const QString name = QStringLiteral("王^小明");
    // Counts from 1 because the file names, the jpegs column and the instance UIDs do. The picture
    // made in round n ends up at files.at(n - 1).
    for (int n = 1; n <= 3; ++n) {
        if (jpegs.contains(n)) {
            files << folder + QStringLiteral("/picture%1.jpg").arg(n);
            QVERIFY(TestSupport::writeJpeg(files.last(), 600, 400, 90, quint32(n)));
            continue;
        }
        DicomTestFile dicom(600, 400);
        dicom.seed = quint32(n);
        // 16-bit MONOCHROME1 and MONOCHROME2, and a 12-bit one; the first gives a spacing.
        dicom.photometric = n == 2 ? QStringLiteral("MONOCHROME1") : QStringLiteral("MONOCHROME2");
        dicom.bitsStored = n == 3 ? 12 : 16;
        // The second landmark's picture has two frames, in a class that has frames; the third
        // claims two in a class that has one.
        dicom.frames = n == 1 ? 1 : 2;
        if (n == 2)
            dicom.sopClassUid = QStringLiteral("1.2.840.10008.5.1.4.1.1.7.3"); // multi-frame SC, words
        // DICOM gives the distance between rows first and that between columns second: 0.2 down
        // and 0.25 across. The record's QSizeF below holds width before height, so the same
        // spacing appears there as (0.25, 0.2).
        if (n == 1)
            dicom.pixelSpacing = QStringLiteral("0.2\\0.25");
        dicom.sopInstanceUid = QStringLiteral("1.2.826.0.1.3680043.10.1234.77.%1").arg(n);
        dicom.studyUid = study;
        dicom.seriesUid = study + QStringLiteral(".1");
        // Only the third picture changes hands, in both name and ID. The study stays the same, so
        // the patient is all that tells the pictures apart in that row.
        dicom.patientName = kind == QLatin1String("two patients") && n == 3 ? QStringLiteral("李^四") : name;
        dicom.patientId = kind == QLatin1String("two patients") && n == 3 ? QStringLiteral("P-2")
                                                                          : QStringLiteral("P-1");
        files << folder + QStringLiteral("/picture%1.dcm").arg(n);
        QString error;
        QVERIFY2(dicom.write(files.last(), &error), qPrintable(error));
    }
    // Has to come after the loop, since the record takes the hashes of the finished files.
    MeasurementRecord made = smallRecord(files);
    // An empty user must lead to a report without any person observer, which is checked further
    // down.
    if (kind == QLatin1String("two patients"))
        made.user.clear(); // a login name that was not known
    if (!jpegs.contains(1)) {
        made.pictures[0]->pixelSpacing = QSizeF(0.25, 0.2); // between columns, between rows
        made.pictures[0]->spacingTag = QStringLiteral("0028,0030");
    }
    // The report is compared with the row as the table holds it.
    MeasurementRecord record;
    QString error;
    // Whatever rounding the row's text brings is then part of the expected values too, so the
    // comparisons below can be strict.
    QVERIFY2(MeasurementCsv::parseFields(MeasurementCsv::fields(made), &record, &error), qPrintable(error));

    // Entries of JPEG pictures stay empty here. The subject is worked out from the pictures that
    // really are DICOM.
    Instances dicom;
    QStringList hashes;
    for (int n = 0; n < 3; ++n) {
        hashes << record.pictures[size_t(n)]->sha256;
        QCOMPARE(DicomInstance::isDicomFile(files.at(n)), !jpegs.contains(n + 1));
        if (!jpegs.contains(n + 1)) {
            DicomInstance instance;
            QVERIFY2(DicomInstance::read(files.at(n), &instance, &error), qPrintable(error));
            dicom[size_t(n)] = instance;
        }
    }
    // The order matters: the subject comes from the hashes and the DICOM pictures, the captures
    // are then written for that subject, and the report at last refers to both. A capture made
    // earlier would have no patient or study to carry.
    const DicomSubject subject = DicomSubject::of(DicomSubject::caseHash(hashes), dicom);
    QCOMPARE(subject.anonymous, !anonymous.isEmpty());
    // A copy, so that the captures complete the set for the report while dicom keeps only the
    // original DICOM pictures.
    Instances instances = dicom;
    for (int n = 0; n < 3; ++n) {
        if (jpegs.contains(n + 1)) {
            DicomInstance capture;
            QVERIFY2(SecondaryCapture::write(files.at(n), hashes.at(n), subject, &capture, &error,
                                             folder + QStringLiteral("/captures")),
                     qPrintable(error));
            instances[size_t(n)] = capture;
            const Verdict verdict = dciodvfy(capture.file);
            QVERIFY2(verdict.errors.isEmpty(), qPrintable(verdict.errors.join(QLatin1Char('\n'))));
        }
    }

    // The report is named after the record's picture, with the suffix .dcm in place of the
    // picture's own.
    const QString path = MeasurementReport::pathBeside(folder + QLatin1Char('/') + record.picture);
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("2024-03-05_140709.dcm"));
    QString uid;
    // The result is the error text, and empty means success. The UID comes back through the last
    // argument.
    error = MeasurementReport::write(record, subject, instances, path, QString(), &uid);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!uid.isEmpty());

    const Verdict verdict = dciodvfy(path);
    QVERIFY2(verdict.errors.isEmpty(), qPrintable(verdict.errors.join(QLatin1Char('\n'))));
    const QString dump = dsrdump(path);
    // The record's ratio of 0.4 has to appear as 40 with the unit %, in the form dsrdump prints.
    // The second check looks for a point at column 200, row 200.
    QVERIFY2(dump.contains(QStringLiteral("\"P1P3 to P1P2 ratio\")=\"40\" (%,UCUM,\"Percent\")")),
             qPrintable(dump));
    QVERIFY2(dump.contains(QStringLiteral("SCOORD:(,,\"Image Region\")=(POINT,200/200)")), qPrintable(dump));

    const ReadBack back = readBack(path);
    QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
    QCOMPARE(back.charset, QStringLiteral("ISO_IR 192"));
    QCOMPARE(back.sopClassUid, QStringLiteral("1.2.840.10008.5.1.4.1.1.88.33")); // Comprehensive SR
    // The list has one entry for a known user and none for an empty one. An observer with an empty
    // name would fail here.
    QCOMPARE(back.personObservers, record.user.isEmpty() ? QStringList() : QStringList {record.user});
    QVERIFY(!back.trackingUid.isEmpty());
    QCOMPARE(back.warnings, record.warnings);

    // The ratio in percent, its concept the program's own.
    const Number *ratio = numberOf(back, QStringLiteral("P1P3占P1P2的百分比"));
    QVERIFY(ratio);
    QCOMPARE(ratio->code, QLatin1String(MeasurementReport::ratioCode()));
    QCOMPARE(ratio->unit, QStringLiteral("%"));
    QCOMPARE(ratio->floating, *record.ratio * 100);
    QCOMPARE(ratio->decimal.toDouble(), *record.ratio * 100);
    // Its points: the landmarks on their own pictures, then P1, P2, P3 on picture 1.
    const QString p1Instance = instances[0]->sopInstanceUid;
    // P3 is not held as a point of its own but lies on the line from P1 to P2 at the fraction t: t
    // = 0 gives P1 and t = 1 gives P2.
    const QPointF p3 = record.p1->source + *record.t * (record.p2->source - record.p1->source);
    // The order is part of the check, since the points are compared by index. A landmark names its
    // picture from 1, hence the subtraction for the array.
    const QList<std::pair<QPointF, QString>> expected {
            {record.landmark1->source, instances[size_t(record.landmark1->picture - 1)]->sopInstanceUid},
            {record.landmark2->source, instances[size_t(record.landmark2->picture - 1)]->sopInstanceUid},
            {record.p1->source, p1Instance},
            {record.p2->source, p1Instance},
            {p3, p1Instance}};
    // The sizes are compared first, because a QCOMPARE that fails leaves the function and so keeps
    // the loop from reading past a shorter list.
    QCOMPARE(ratio->points.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(ratio->points.at(i).at, asFloat(expected.at(i).first));
        QCOMPARE(ratio->points.at(i).sopInstanceUid, expected.at(i).second);
        // A point on a multi-frame picture names frame 1, the one the workspace shows.
        const bool multiFrame = !jpegs.contains(2) && i == 1;
        QCOMPARE(ratio->points.at(i).frames, multiFrame ? QList<int> {1} : QList<int>());
    }
    QVERIFY(instances[0]->sopInstanceUid != instances[1]->sopInstanceUid);

    // The lengths, in millimetres by the first picture's spacing or in its pixels.
    const QSizeF spacing = jpegs.contains(1) ? QSizeF(1, 1) : record.pictures[0]->pixelSpacing;
    // Columns and rows are scaled separately before the distance is taken, since the pixels need
    // not be square. With a spacing of (1, 1) the result is plain pixels.
    auto length = [&](const QPointF &a, const QPointF &b) {
        return std::hypot((b.x() - a.x()) * spacing.width(), (b.y() - a.y()) * spacing.height());
    };
    const QString unit = jpegs.contains(1) ? QStringLiteral("{pixels}") : QStringLiteral("mm");
    // Both lengths start at P1 and differ only in their end point, so one loop checks code, unit,
    // value and end point for the two of them.
    for (const auto &[meaning, to] :
         {std::pair(QStringLiteral("|P1P2|"), record.p2->source), std::pair(QStringLiteral("|P1P3|"), p3)}) {
        const Number *number = numberOf(back, meaning);
        QVERIFY2(number, qPrintable(meaning));
        QCOMPARE(number->code, QStringLiteral("410668003")); // Length
        QCOMPARE(number->unit, unit);
        QCOMPARE(number->floating, length(record.p1->source, to));
        QCOMPARE(number->decimal.toDouble(), number->floating);
        QCOMPARE(number->points.size(), 2);
        QCOMPARE(number->points.at(1).at, asFloat(to));
    }
    // P1P2 is 100 pixels long and runs along a row, so at 0.25 mm between columns it is 100 * 0.25
    // = 25 mm. With the two spacings exchanged it would come out as 20 mm.
    QCOMPARE(numberOf(back, QStringLiteral("|P1P2|"))->floating, jpegs.contains(1) ? 100.0 : 25.0);

    // Every entry is filled by now, with an original instance or a capture, so each can be
    // dereferenced. The library must list them in the order of the pictures.
    QStringList library;
    for (const auto &instance : instances)
        library << instance->sopInstanceUid;
    QCOMPARE(back.library, library);

    // An anonymous report has an ID with the program's prefix and no name. One with a known
    // patient keeps the pictures' own ID and name.
    QCOMPARE(back.patientId.startsWith(QLatin1String("TARNWICK-")), !anonymous.isEmpty());
    QCOMPARE(back.patientName, anonymous.isEmpty() ? name : QString());
    if (!anonymous.isEmpty()) {
        QCOMPARE(back.studyUid, subject.studyUid);
        // Exactly one note may mention the reason: a missing note and a repeated one both fail.
        QVERIFY2(back.notes.filter(anonymous).size() == 1, qPrintable(back.notes.join(QLatin1Char('\n'))));
    } else {
        QCOMPARE(back.studyUid, study); // a new series in the pictures' study
        // Both rows with a known patient have a DICOM first picture with a spacing, so the note on
        // where the millimetres come from is expected in each of them.
        QVERIFY2(back.notes.filter(QStringLiteral("Pixel Spacing (0028,0030)")).size() == 1,
                 qPrintable(back.notes.join(QLatin1Char('\n'))));
    }
    // The captures carry the same patient and study as the report.
    for (int n : jpegs) {
        // Read again from the file, so that the check covers what was stored and not just the
        // values that write() handed back.
        DicomInstance capture;
        QVERIFY(DicomInstance::read(instances[size_t(n - 1)]->file, &capture, &error));
        QCOMPARE(capture.sopClassUid, QStringLiteral("1.2.840.10008.5.1.4.1.1.7"));
        QCOMPARE(capture.patientName, back.patientName);
        QCOMPARE(capture.studyUid, back.studyUid);
        QCOMPARE(capture.patientId, back.patientId);
    }
}

// A capture holds the JPEG's own bytes and is made once per picture and study.
void tst_MeasurementReport::capturesAreKeptPerPictureAndStudy()
{
    const QString folder = m_dir.filePath(QStringLiteral("kept"));
    QVERIFY(QDir().mkpath(folder));
    const QString jpeg = folder + QStringLiteral("/picture.jpg");
    QVERIFY(TestSupport::writeJpeg(jpeg, 64, 48, 90, 7));
    const QString hash = MeasurementTest::sha256Of(jpeg);
    const DicomSubject first = DicomSubject::of(DicomSubject::caseHash({hash}), {});
    // A second hash makes it another case although the picture is the same. The two subjects
    // therefore stand for one picture used in two measurements.
    const DicomSubject other = DicomSubject::of(DicomSubject::caseHash({hash, QStringLiteral("x")}), {});
    QVERIFY(first.studyUid != other.studyUid);
    // The study UID depends on the case alone. Asking again for the same hash has to give the same
    // UID, or a second save would open a new study.
    QCOMPARE(DicomSubject::of(DicomSubject::caseHash({hash}), {}).studyUid, first.studyUid);

    const QString captures = folder + QStringLiteral("/captures");
    DicomInstance a;
    DicomInstance again;
    DicomInstance elsewhere;
    QString error;
    QVERIFY2(SecondaryCapture::write(jpeg, hash, first, &a, &error, captures), qPrintable(error));
    QVERIFY2(SecondaryCapture::write(jpeg, hash, first, &again, &error, captures), qPrintable(error));
    QVERIFY2(SecondaryCapture::write(jpeg, hash, other, &elsewhere, &error, captures), qPrintable(error));
    QCOMPARE(again.sopInstanceUid, a.sopInstanceUid);
    QCOMPARE(again.file, a.file);
    QVERIFY(elsewhere.sopInstanceUid != a.sopInstanceUid);
    // Three calls leave two files, because the repeated one found its capture in place. Hidden
    // files are counted too, so a temporary file left behind would show up.
    QCOMPARE(QDir(captures).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // Its UID is known before it is written, and a lost capture is made again as the same instance.
    QCOMPARE(SecondaryCapture::planned(hash, first, captures).sopInstanceUid, a.sopInstanceUid);
    QCOMPARE(SecondaryCapture::planned(hash, first, captures).file, a.file);
    QVERIFY(QFile::remove(a.file));
    // Written again after the loss under the same UID, so a report that already refers to the
    // capture still finds it.
    QVERIFY2(SecondaryCapture::write(jpeg, hash, first, &again, &error, captures), qPrintable(error));
    QCOMPARE(again.sopInstanceUid, a.sopInstanceUid);
    QVERIFY(QFile::exists(a.file));

    // The JPEG's stream unchanged: its bytes from the start of frame on are the fragment's.
    DcmFileFormat format;
    QVERIFY(format.loadFile(QFile::encodeName(a.file).constData()).good());
    DcmDataset *dataset = format.getDataset();
    // The transfer syntax is that of baseline JPEG, so the capture holds a JPEG stream and not
    // decoded pixels.
    QCOMPARE(dataset->getOriginalXfer(), EXS_JPEGProcess1);
    DcmElement *element = nullptr;
    QVERIFY(dataset->findAndGetElement(DCM_PixelData, element).good());
    DcmPixelSequence *sequence = nullptr;
    E_TransferSyntax syntax = EXS_Unknown;
    const DcmRepresentationParameter *parameter = nullptr;
    // Asks for the representation in which the pixel data was loaded and then fetches exactly that
    // one. The compressed bytes come out as they are in the file, without any decoding.
    static_cast<DcmPixelData *>(element)->getOriginalRepresentationKey(syntax, parameter);
    QVERIFY(static_cast<DcmPixelData *>(element)
                    ->getEncapsulatedRepresentation(syntax, parameter, sequence)
                    .good());
    DcmPixelItem *fragment = nullptr;
    // Item 0 of an encapsulated pixel sequence is the offset table, so the picture's data begins
    // with item 1.
    QVERIFY(sequence->getItem(fragment, 1).good());
    Uint8 *bytes = nullptr;
    QVERIFY(fragment->getUint8Array(bytes).good());
    const QByteArray stored(reinterpret_cast<const char *>(bytes), int(fragment->getLength()));
    const QByteArray original = MeasurementTest::readAll(jpeg);
    // FF C0 is the marker that starts a baseline frame. The segments before it may differ in the
    // capture, so the comparison begins there.
    const int sof = original.indexOf("\xff\xc0");
    QVERIFY(sof > 0);
    // The last two bytes, the end of image marker, are left out because the stored fragment may be
    // padded near its end. For a file of 1000 bytes with the frame at 158, this looks for 1000 -
    // 158 - 2 = 840 bytes in a row.
    QVERIFY(stored.contains(original.mid(sof, original.size() - sof - 2)));
    QCOMPARE(dataset->tagExists(DCM_LossyImageCompression), true);
}

void tst_MeasurementReport::refusals()
{
    const QString folder = m_dir.filePath(QStringLiteral("refusals"));
    QVERIFY(QDir().mkpath(folder));
    const QString jpeg = folder + QStringLiteral("/picture.jpg");
    QVERIFY(TestSupport::writeJpeg(jpeg, 64, 48, 90, 3));
    const QString hash = MeasurementTest::sha256Of(jpeg);
    const DicomSubject subject = DicomSubject::of(DicomSubject::caseHash({hash}), {});
    DicomInstance capture;
    QString error;

    // A picture changed since it was measured is not captured as if it were the measured one.
    QVERIFY(!SecondaryCapture::write(jpeg, QString(64, QLatin1Char('0')), subject, &capture, &error, folder));
    QVERIFY2(error.contains(QStringLiteral("已改变")), qPrintable(error));
    // A file that is no JPEG is refused with the library's reason.
    const QString png = folder + QStringLiteral("/picture.png");
    QVERIFY(TestSupport::makeTestImage(16, 16).save(png, "PNG"));
    // Cleared so that the check below sees the message for the PNG and not the one left by the
    // refusal before it.
    error.clear();
    // The hash is the PNG's own, so a changed file cannot be the reason for this refusal.
    QVERIFY(!SecondaryCapture::write(png, MeasurementTest::sha256Of(png), subject, &capture, &error, folder));
    QVERIFY(!error.isEmpty());
    // Neither refusal may leave a capture behind, not even a hidden one.
    QVERIFY(QDir(folder).entryList({QStringLiteral("*.dcm")}, QDir::Files | QDir::Hidden).isEmpty());
    // A file that is no DICOM has no identity.
    QVERIFY(!DicomInstance::read(jpeg, &capture, &error));

    // A report never replaces a file of its name, and a measurement without a ratio has none.
    const QString path = folder + QStringLiteral("/taken.dcm");
    {
        // The block ends before the report is written, so the file is closed and its content is on
        // disk by then.
        QFile taken(path);
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("kept");
    }
    const MeasurementRecord record = smallRecord({jpeg, jpeg, jpeg});
    // A non-empty result is the refusal. The content is compared as well, since an error returned
    // after overwriting the file would be no better.
    QVERIFY(!MeasurementReport::write(record, subject, {}, path).isEmpty());
    QCOMPARE(MeasurementTest::readAll(path), QByteArray("kept"));
    MeasurementRecord unfinished = record;
    // The rest of the record stays valid, so the missing ratio is the only difference from a
    // measurement that can be reported.
    unfinished.ratio.reset();
    QVERIFY(!MeasurementReport::write(unfinished, subject, {}, folder + QStringLiteral("/none.dcm"))
                     .isEmpty());
    QVERIFY(!QFile::exists(folder + QStringLiteral("/none.dcm")));
}

// A JPEG that no capture can carry (an arithmetic-coded one: DCMTK's converter takes none) is known
// before the row: the row gets no capture UID for it, the save names it, and the report is written
// without the points on that picture.
void tst_MeasurementReport::pictureNoCaptureCarries()
{
    const QString folder = m_dir.filePath(QStringLiteral("arithmetic"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/captures")));
    QStringList files;
    for (int n = 1; n <= 3; ++n) {
        files << folder + QStringLiteral("/picture%1.jpg").arg(n);
        JpegSeeds::Options options;
        // Only the first picture is arithmetic-coded. The other two show that one picture without
        // a capture does not cost the rest theirs.
        options.arithmetic = n == 1;
        QFile file(files.last());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(JpegSeeds::encode(TestSupport::makeTestImage(600, 400, quint32(n)), options));
    }
    MeasurementRecord record = smallRecord(files);
    // prepare() settles the subject and the planned captures and puts their UIDs into the record
    // it is given. write() then takes the same record and case, so the two calls have to come in
    // this order.
    const MeasurementDicom::Case dicomCase
            = MeasurementDicom::prepare(&record, folder + QStringLiteral("/captures"));
    QCOMPARE(dicomCase.failures.size(), 1);
    // The failure has to name the file and the reason. SOF9 is the frame marker of a sequential
    // JPEG with arithmetic coding.
    QVERIFY2(dicomCase.failures.first().contains(QStringLiteral("picture1.jpg"))
                     && dicomCase.failures.first().contains(QStringLiteral("SOF9")),
             qPrintable(dicomCase.failures.first()));
    QCOMPARE(record.pictures[0]->captureUid, QString());
    QVERIFY(!record.pictures[1]->captureUid.isEmpty());
    QVERIFY(!record.pictures[2]->captureUid.isEmpty());
    // Nothing is written before the row.
    QCOMPARE(QDir(folder + QStringLiteral("/captures")).entryList(QDir::Files | QDir::Hidden), QStringList());

    const MeasurementDicom::Written written = MeasurementDicom::write(record, dicomCase, folder);
    QVERIFY2(written.reportError.isEmpty(), qPrintable(written.reportError));
    QVERIFY(written.captureError.contains(QStringLiteral("picture1.jpg")));
    QCOMPARE(written.reportName, QStringLiteral("2024-03-05_140709.dcm"));
    // One file each for pictures 2 and 3.
    QCOMPARE(QDir(folder + QStringLiteral("/captures")).entryList(QDir::Files | QDir::Hidden).size(), 2);
    const QString path = folder + QLatin1Char('/') + written.reportName;
    const Verdict verdict = dciodvfy(path);
    QVERIFY2(verdict.errors.isEmpty(), qPrintable(verdict.errors.join(QLatin1Char('\n'))));
    const ReadBack back = readBack(path);
    QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
    // The UIDs put into the record by prepare() are the ones the report refers to after write(),
    // so the row and the report agree.
    QCOMPARE(back.library, (QStringList {record.pictures[1]->captureUid, record.pictures[2]->captureUid}));
    // Only the second landmark lies on a picture the report can point at; P1, P2 and P3 have no
    // picture to lie on, so neither has a length.
    const Number *ratio = numberOf(back, QStringLiteral("P1P3占P1P2的百分比"));
    QVERIFY(ratio);
    // The ratio comes from the record, so it stands even though four of its five points have no
    // picture to refer to.
    QCOMPARE(ratio->floating, 40.0);
    QCOMPARE(ratio->points.size(), 1);
    QCOMPARE(ratio->points.first().sopInstanceUid, record.pictures[1]->captureUid);
    QVERIFY2(back.notes.filter(QStringLiteral("P1 不在可引用的影像上")).size() == 1,
             qPrintable(back.notes.join(QLatin1Char('\n'))));
}

void tst_MeasurementReport::progressiveCapture_data()
{
    QTest::addColumn<bool>("grey");
    QTest::newRow("colour: RGB") << false;
    QTest::newRow("grey: MONOCHROME2") << true;
}

// A progressive JPEG's stream would go in only under the retired Full Progression syntax: its
// capture holds the pixels the reader decodes, in JPEG lossless, and still says they were lossy
// compressed once, by JPEG.
void tst_MeasurementReport::progressiveCapture()
{
    QFETCH(bool, grey);
    const QString folder
            = m_dir.filePath(grey ? QStringLiteral("progressive grey") : QStringLiteral("progressive"));
    // Each row has a folder of its own, so the colour capture and the grey one are never in the
    // same place.
    QVERIFY(QDir().mkpath(folder));
    const QString jpeg = folder + QStringLiteral("/picture.jpg");
    JpegSeeds::Options options;
    options.progressive = true;
    options.space = grey ? JpegSeeds::ColourSpace::Grey : JpegSeeds::ColourSpace::YCbCr;
    {
        // The block closes the file before it is hashed and captured. Otherwise part of the stream
        // might still be in the buffer.
        QFile file(jpeg);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(JpegSeeds::encode(TestSupport::makeTestImage(120, 80, 5), options));
    }
    const QString hash = MeasurementTest::sha256Of(jpeg);
    const DicomSubject subject = DicomSubject::of(DicomSubject::caseHash({hash}), {});
    DicomInstance capture;
    QString error;
    QVERIFY2(SecondaryCapture::write(jpeg, hash, subject, &capture, &error, folder), qPrintable(error));
    const Verdict verdict = dciodvfy(capture.file);
    QVERIFY2(verdict.errors.isEmpty(), qPrintable(verdict.errors.join(QLatin1Char('\n'))));

    DcmFileFormat format;
    QVERIFY(format.loadFile(QFile::encodeName(capture.file).constData()).good());
    DcmDataset *dataset = format.getDataset();
    // This syntax is lossless JPEG, so the decoded pixels were encoded anew without further loss.
    QCOMPARE(dataset->getOriginalXfer(), EXS_JPEGProcess14SV1);
    OFString value;
    dataset->findAndGetOFStringArray(DCM_LossyImageCompression, value);
    // The value 01 says that the picture has been through lossy compression at some time, and
    // ISO_10918_1 names JPEG as the method. The lossless syntax of the file does not cancel that.
    QCOMPARE(QString::fromLatin1(value.c_str()), QStringLiteral("01"));
    dataset->findAndGetOFStringArray(DCM_LossyImageCompressionMethod, value);
    QCOMPARE(QString::fromLatin1(value.c_str()), QStringLiteral("ISO_10918_1"));
    dataset->findAndGetOFStringArray(DCM_PhotometricInterpretation, value);
    QCOMPARE(QString::fromLatin1(value.c_str()),
             grey ? QStringLiteral("MONOCHROME2") : QStringLiteral("RGB"));

    // Without loss: the capture shows the very pixels the JPEG shows.
    const MedicalImageReader::Result fromJpeg = MedicalImageReader::read(jpeg);
    const MedicalImageReader::Result fromCapture = MedicalImageReader::read(capture.file);
    QVERIFY2(fromJpeg.isOk(), qPrintable(fromJpeg.message));
    QVERIFY2(fromCapture.isOk(), qPrintable(fromCapture.message));
    // Both are brought to one format first, so that the comparison is about pixels and not about
    // how each reader chose to store a grey or a colour image.
    QCOMPARE(fromCapture.image.convertToFormat(QImage::Format_RGB888),
             fromJpeg.image.convertToFormat(QImage::Format_RGB888));
}

// A report read back gives the row it was saved with and the UIDs its pictures were referenced
// by; a revision's report names it as its predecessor and keeps its tracking UID.
void tst_MeasurementReport::reportReadBackAndRevised()
{
    const QString folder = m_dir.filePath(QStringLiteral("revised"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/captures")));
    QStringList files;
    for (int n = 1; n <= 3; ++n) {
        files << folder + QStringLiteral("/picture%1.jpg").arg(n);
        QVERIFY(TestSupport::writeJpeg(files.last(), 600, 400, 90, quint32(n)));
    }
    MeasurementRecord record;
    QString error;
    QVERIFY(MeasurementCsv::parseFields(MeasurementCsv::fields(smallRecord(files)), &record, &error));
    // Set before prepare() and write(), because the report stores the row with its ID, and the
    // first revision below refers to this ID.
    record.rowId = QStringLiteral("6f1c1f7e-3a51-4d0c-9a3e-0d4f2b7c9a11");
    const MeasurementDicom::Case dicomCase
            = MeasurementDicom::prepare(&record, folder + QStringLiteral("/captures"));
    QVERIFY(dicomCase.failures.isEmpty());
    const MeasurementDicom::Written first = MeasurementDicom::write(record, dicomCase, folder);
    QVERIFY2(first.reportError.isEmpty(), qPrintable(first.reportError));
    const QString firstPath = folder + QLatin1Char('/') + first.reportName;

    QString why;
    const auto read = MeasurementReportReader::read(firstPath, &why);
    QVERIFY2(read, qPrintable(why));
    // Comparing the fields as the CSV writes them covers the whole row in one step, without a list
    // of members that would have to grow with the record.
    QCOMPARE(MeasurementCsv::fields(read->record), MeasurementCsv::fields(record));
    for (size_t n = 0; n < 3; ++n)
        QCOMPARE(read->pictureUids.at(n), record.pictures.at(n)->captureUid);
    // The UID is checked against readBack(), which finds it in the tree without using the
    // program's reader.
    QCOMPARE(read->trackingUid, readBack(firstPath).trackingUid);
    QCOMPARE(read->report.sopClassUid, QStringLiteral("1.2.840.10008.5.1.4.1.1.88.33"));

    // Revisions, each of the one before; the last revises a row whose report is nowhere.
    struct Revision
    {
        // The first two are known beforehand. The path is filled in once the revision's report has
        // been written.
        QString rowId;
        QString revises;
        QString path;
    };
    // The first revises the original row and the second revises the first, which makes a chain.
    // The third refers to an ID that belongs to none of the rows written here.
    QList<Revision> revisions {{QStringLiteral("0b9e7d1c-5f2a-4e33-8c61-7a2d9e4f1b20"), record.rowId, {}},
                               {QStringLiteral("c3a81e52-9d47-4b6f-a0e2-58f7c1d3e964"),
                                QStringLiteral("0b9e7d1c-5f2a-4e33-8c61-7a2d9e4f1b20"),
                                {}},
                               {QStringLiteral("f47ac10b-58cc-4372-a567-0e02b2c3d479"),
                                QStringLiteral("9a8b7c6d-0000-4000-8000-000000000000"),
                                {}}};
    // Entry i is the report that revision i has to name. It starts with the original for revision
    // 0, and each round appends its own report, so revision 1 is compared with the report of
    // revision 0 and not with the original.
    QList<DicomInstance> predecessors {read->report};
    for (int i = 0; i < revisions.size(); ++i) {
        MeasurementRecord revision = record;
        revision.rowId = revisions[i].rowId;
        revision.revises = revisions[i].revises;
        // Each revision is a minute later than the one before, and its picture is named after that
        // time. The report takes its name from the picture, and without new names the later ones
        // would meet a file already there and be refused.
        revision.time = record.time.addSecs(60 * (i + 1));
        revision.picture
                = revision.time.toString(QStringLiteral("yyyy-MM-dd_HHmmss")) + QStringLiteral(".png");
        const MeasurementDicom::Written written = MeasurementDicom::write(revision, dicomCase, folder);
        QVERIFY2(written.reportError.isEmpty(), qPrintable(written.reportError));
        revisions[i].path = folder + QLatin1Char('/') + written.reportName;
        const Verdict verdict = dciodvfy(revisions[i].path);
        QVERIFY2(verdict.errors.isEmpty(), qPrintable(verdict.errors.join(QLatin1Char('\n'))));
        const auto back = MeasurementReportReader::read(revisions[i].path, &why);
        QVERIFY2(back, qPrintable(why));
        // The row kept in the report must name the revised row even for the last revision, whose
        // predecessor has no report.
        QCOMPARE(back->record.revises, revision.revises);
        predecessors << back->report;

        DcmFileFormat format;
        QVERIFY(format.loadFile(QFile::encodeName(revisions[i].path).constData()).good());
        DSRDocument document;
        QVERIFY(document.read(*format.getDataset()).good());
        DSRSOPInstanceReferenceList &named = document.getPredecessorDocuments();
        const bool orphan = i == 2;
        // The casts give both sides of the comparison the same type, which QCOMPARE requires.
        QCOMPARE(named.getNumberOfInstances(), orphan ? size_t(0) : size_t(1));
        if (orphan) {
            // With no earlier report to take it from, the revision gets a new tracking UID, and
            // there is no predecessor to look at further.
            QVERIFY(back->trackingUid != read->trackingUid);
            continue;
        }
        QCOMPARE(back->trackingUid, read->trackingUid);
        QVERIFY(named.gotoFirstItem().good());
        OFString value;
        // The predecessor is named by instance, class, study and series. The study is the same for
        // the whole chain because the pictures are, while the series is that of the report being
        // named.
        QCOMPARE(text(named.getSOPInstanceUID(value)), predecessors.at(i).sopInstanceUid);
        QCOMPARE(text(named.getSOPClassUID(value)), QStringLiteral("1.2.840.10008.5.1.4.1.1.88.33"));
        QCOMPARE(text(named.getStudyInstanceUID(value)), read->report.studyUid);
        QCOMPARE(text(named.getSeriesInstanceUID(value)), predecessors.at(i).seriesUid);
    }
}

void tst_MeasurementReport::foreignReportsRefused_data()
{
    QTest::addColumn<QString>("kind");
    // A part of the expected message. The path is checked separately, since each refusal has to
    // name its file.
    QTest::addColumn<QString>("said");
    QTest::newRow("no DICOM file") << "text"
                                   << "不是 DICOM 文件";
    QTest::newRow("a DICOM image") << "image"
                                   << "不是 DICOM 结构化报告";
    QTest::newRow("a basic text SR") << "basic text"
                                     << "不是影像测量报告（TID 1500）";
    QTest::newRow("a TID 1500 report of another program") << "other tid1500"
                                                          << "没有本程序的 P1P3/P1P2 比例";
    QTest::newRow("the program's report without its row (as written before it kept the row)")
            << "no record"
            << "没有本程序保存的测量记录";
    QTest::newRow("a row that says another ratio than the report") << "other ratio"
                                                                   << "与其测量记录不符";
    QTest::newRow("a row cut short") << "torn record"
                                     << "中的测量记录无法读取";
}

// What a report lacks for reopening is said; nothing but this program's own report is taken.
void tst_MeasurementReport::foreignReportsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    const QString folder = m_dir.filePath(QStringLiteral("foreign"));
    QVERIFY(QDir().mkpath(folder));
    // replace() changes the string it is called on, so it works on a copy and kind stays as it is
    // for the comparisons below.
    const QString path = folder + QLatin1Char('/') + QString(kind).replace(QLatin1Char(' '), QLatin1Char('_'))
            + QStringLiteral(".dcm");
    QString error;
    // Writes a document to the path of this row and returns false if either the conversion or the
    // saving fails. Every branch below has to leave a file at that path for the reader to refuse.
    auto saveDocument = [&](DSRDocument &document) {
        DcmFileFormat format;
        return document.write(*format.getDataset()).good()
                && format.saveFile(QFile::encodeName(path).constData(), EXS_LittleEndianExplicit).good();
    };
    if (kind == "text") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("time,user\r\n");
    } else if (kind == "image") {
        DicomTestFile dicom(8, 8);
        QVERIFY2(dicom.write(path, &error), qPrintable(error));
    } else if (kind == "basic text") {
        DSRDocument document(DSRTypes::DT_BasicTextSR);
        document.getTree().addContentItem(DSRTypes::RT_isRoot, DSRTypes::VT_Container);
        document.getTree().getCurrentContentItem().setConceptName(
                DSRCodedEntryValue("11528-7", "LN", "Radiology Report"));
        document.getTree().addContentItem(DSRTypes::RT_contains, DSRTypes::VT_Text,
                                          DSRTypes::AM_belowCurrent);
        document.getTree().getCurrentContentItem().setConceptName(
                DSRCodedEntryValue("121071", "DCM", "Finding"));
        // The ratio is there in words, but plain text in a basic report is no measurement, so the
        // reader must still refuse it.
        document.getTree().getCurrentContentItem().setStringValue("P1P3/P1P2 40 %");
        QVERIFY(saveDocument(document));
    } else if (kind == "other tid1500") {
        // DCMTK's own template classes, as another program would write the report.
        TID1500_MeasurementReport report(CMR_CID7021::ImagingMeasurementReport);
        QVERIFY(report.addProcedureReported(CMR_CID100::ImagingProcedure).good());
        QVERIFY(report.getObservationContext().addDeviceObserver("1.2.826.0.1.3680043.10.1234.9").good());
        QVERIFY(report.getImageLibrary().createNewImageLibrary().good());
        QVERIFY(report.addIndividualMeasurements().good());
        auto &group = report.getIndividualMeasurements();
        QVERIFY(group.setTrackingIdentifier("angle").good());
        QVERIFY(group.setTrackingUniqueIdentifier("1.2.826.0.1.3680043.10.1234.10").good());
        // A complete measurement of a length in millimetres. The report is a proper one of its
        // kind and lacks only the ratio that this program writes.
        QVERIFY(group.addMeasurement(CMR_CID7469::Length,
                                     TID1500_MeasurementReport::TID1501_Measurements::MeasurementValue(
                                             "12.5", CMR_CID7181::Millimeter))
                        .good());
        DSRDocument document;
        QVERIFY(document.setTreeFromRootTemplate(report, OFTrue).good());
        QVERIFY(saveDocument(document));
    } else {
        // The program's own report, then spoilt as the row says.
        const QString jpeg = folder + QStringLiteral("/picture.jpg");
        QVERIFY(TestSupport::writeJpeg(jpeg, 600, 400, 90, 1));
        MeasurementRecord record = smallRecord({jpeg, jpeg, jpeg});
        record.rowId = QStringLiteral("6f1c1f7e-3a51-4d0c-9a3e-0d4f2b7c9a11");
        const DicomSubject subject
                = DicomSubject::of(DicomSubject::caseHash({record.pictures[0]->sha256}), {});
        const QString written = folder + QStringLiteral("/written.dcm");
        // The rows of this branch share the folder, and write() refuses a name that is taken, so
        // the report of the row before has to go first.
        QFile::remove(written);
        // Written without any picture instances. The refusals tested here concern only the stored
        // row.
        QVERIFY(MeasurementReport::write(record, subject, {}, written).isEmpty());
        DcmFileFormat format;
        QVERIFY(format.loadFile(QFile::encodeName(written).constData()).good());
        DSRDocument document;
        QVERIFY(document.read(*format.getDataset()).good());
        DSRDocumentTree &tree = document.getTree();
        const DSRCodedEntryValue recordConcept(MeasurementReport::recordCode(),
                                               MeasurementReport::codingScheme(), "Measurement record");
        // Moves the tree's cursor to the stored row and returns 0 if it is not found. The changes
        // below act on the item under the cursor.
        QVERIFY(tree.gotoNamedNode(recordConcept) > 0);
        if (kind == "no record") {
            QVERIFY(tree.removeCurrentContentItem() > 0);
        } else if (kind == "other ratio") {
            MeasurementRecord other = record;
            // The stored row stays readable but now says 41 % where the report's number says 40 %,
            // so only a comparison of the two can find it out.
            other.ratio = *record.ratio + 0.01;
            QVERIFY(tree.getCurrentContentItem()
                            .setStringValue(MeasurementReport::recordText(other, {}).constData())
                            .good());
        } else {
            const QByteArray whole = MeasurementReport::recordText(record, {});
            // The last 40 bytes are dropped, which leaves a text that starts like a stored row but
            // does not end like one.
            QVERIFY(tree.getCurrentContentItem()
                            .setStringValue(whole.left(whole.size() - 40).constData())
                            .good());
        }
        QVERIFY(saveDocument(document));
    }
    QString refusal;
    QVERIFY(!MeasurementReportReader::read(path, &refusal));
    QVERIFY2(refusal.contains(said), qPrintable(refusal));
    QVERIFY2(refusal.contains(QDir::toNativeSeparators(path)), qPrintable(refusal));
}

namespace {

// A DCMTK parse that a hostile file has made crash (a file named crash.dcm) or hang.
MedicalImageReader::Result misparse(const QString &path, const DecoderProcess::Context &)
{
    // Chooses by file name, so one function serves both kinds of row. A SIGSEGV ends the process
    // that runs it, as a bad memory access would.
    if (path.endsWith(QLatin1String("/crash.dcm")))
        std::raise(SIGSEGV);
    // pause() returns after a signal that was handled, so the loop is needed to hang for good. The
    // function never returns, and only the time limit ends it.
    for (;;)
        pause();
}

} // namespace

void tst_MeasurementReport::misbehavingParseRefused_data()
{
    QTest::addColumn<bool>("report");
    QTest::addColumn<bool>("crash");
    QTest::addColumn<QString>("said");
    QTest::newRow("report, parse crashes") << true << true << QStringLiteral("无法解码");
    // The 1.5 seconds in the message are the limit of 1500 milliseconds set in the test, so the
    // two have to be changed together.
    QTest::newRow("report, parse hangs") << true << false << QStringLiteral("解码超时（超过1.5秒）");
    QTest::newRow("picture header, parse crashes") << false << true << QStringLiteral("无法解码");
    QTest::newRow("picture header, parse hangs") << false << false << QStringLiteral("解码超时（超过1.5秒）");
}

// A crash or a hang inside DCMTK's read of a report or of a picture's header is a refusal naming
// the file, and this process lives on to read the next file.
void tst_MeasurementReport::misbehavingParseRefused()
{
    // Without a process of its own for the read, the raised signal would end the test program, and
    // the endless wait would never come back.
    if (!DecoderProcess::isolates())
        QSKIP("reads run in this process here");
    QFETCH(bool, report);
    QFETCH(bool, crash);
    QFETCH(QString, said);
    const QString path = m_dir.filePath(crash ? QStringLiteral("crash.dcm") : QStringLiteral("hang.dcm"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A preamble of 128 bytes and the letters DICM mark the file as DICOM, so it is not turned
    // away as some other kind before the parse. What follows does not matter, as misparse() looks
    // only at the name.
    file.write(QByteArray(128, '\0') + "DICM" + QByteArray(64, '\xff'));
    // Closed before the read, so that the other process finds the complete file.
    file.close();
    DecoderProcess::Limits limits;
    // Short enough to keep the hanging rows quick. The rows that crash do not have to wait for it.
    limits.milliseconds = 1500;
    QString refusal;
    if (report) {
        QVERIFY(!MeasurementReportReader::read(path, &refusal, &misparse, limits));
    } else {
        DicomInstance instance;
        QVERIFY(!DicomInstance::read(path, &instance, &refusal, &misparse, limits));
        // After a refusal the instance is still empty, so a caller cannot mistake half a header
        // for an identity.
        QVERIFY(instance.sopInstanceUid.isEmpty());
    }
    QVERIFY2(refusal.contains(said), qPrintable(refusal));
    QVERIFY2(refusal.contains(QDir::toNativeSeparators(path)), qPrintable(refusal));
}

// Supplies main() and runs the class above. The moc output is included after it because a Q_OBJECT
// class defined in a source file needs its generated code in the same translation unit.
QTEST_MAIN(tst_MeasurementReport)
#include "tst_measurementreport.moc"
