#include "tests/support/TestSupport.h"
#include "tests/support/TinyFilesystem.h"
#include "tests/workspace/record/MeasurementTestSupport.h"
#include "workspace/record/MeasurementCsv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#ifdef Q_OS_LINUX
#include <sys/file.h>
#include <sys/stat.h>
#endif

using namespace MeasurementTest;

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

#ifdef Q_OS_LINUX
// Whether some process waits for a lock on the file with this inode: the kernel lists each waiter
// in /proc/locks with "->" before the kind of lock and the inode after the device.
bool someoneWaitsForLock(ino_t inode)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray needle = ':' + QByteArray::number(qulonglong(inode)) + ' ';
    for (const QByteArray &line : locks.readAll().split('\n')) {
        if (line.contains("->") && line.contains(needle))
            return true;
    }
    return false;
}
#endif

} // namespace

// The measurement table's format, its reading back, and its durable append.
class tst_MeasurementCsv : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void header();
    void rowFieldByField();
    void absentGroupsAreEmpty();
    void readBackGivesTheSameDoubles_data();
    void readBackGivesTheSameDoubles();
    void quotingRoundTrip_data();
    void quotingRoundTrip();
    void decodeFindsDefects_data();
    void decodeFindsDefects();
    void parseRefuses_data();
    void parseRefuses();
    void olderWarningsAreRead();
    void seriesColumn_data();
    void seriesColumn();
    void readsEveryByte_data();
    void readsEveryByte();
    void appendKeepsOneHeader();
    void appendAfterTornRow();
    void appendAfterZeros();
    void appendRefusesWhatCannotBeReadBack_data();
    void appendRefusesWhatCannotBeReadBack();
    void appendWaitsForAnotherWriter();
    void appendFailures_data();
    void appendFailures();
    void diskFullLeavesNoPartRow();
};

void tst_MeasurementCsv::header()
{
    QStringList expected {"time", "user"};
    for (int n = 1; n <= 3; ++n) {
        for (const char *s : {"file", "sha256", "width_px", "height_px", "x", "y", "w", "h", "angle"})
            expected << QStringLiteral("picture%1_%2").arg(n).arg(QLatin1String(s));
    }
    for (const char *name : {"landmark1", "landmark2", "p1", "p2"}) {
        for (const char *s : {"picture", "x", "y", "grid_x", "grid_y", "src_x", "src_y"})
            expected << QStringLiteral("%1_%2").arg(QLatin1String(name), QLatin1String(s));
    }
    expected << "p3_x"
             << "p3_y"
             << "p3_grid_x"
             << "p3_grid_y"
             << "ratio"
             << "t"
             << "crossing_angle"
             << "warnings"
             << "picture";
    // Tables written before the display and spacing were kept end there.
    QCOMPARE(MeasurementCsv::olderColumnCount(), expected.size());
    for (int n = 1; n <= 3; ++n) {
        for (const char *s : {"window_centre", "window_width", "invert", "pixel_spacing_row_mm",
                              "pixel_spacing_col_mm", "pixel_spacing_source"})
            expected << QStringLiteral("picture%1_%2").arg(n).arg(QLatin1String(s));
    }
    const int displayCount = int(expected.size());
    // Then the zoom the warnings were judged at.
    expected << "scene_units_per_pixel";
    const int zoomCount = int(expected.size());
    // Then the Secondary Captures that the DICOM report references.
    expected << "picture1_capture_uid"
             << "picture2_capture_uid"
             << "picture3_capture_uid";
    const int captureCount = int(expected.size());
    // Then the row's own name and the row it revises.
    expected << "row_id"
             << "revises";
    const int revisionCount = int(expected.size());
    // Then the repeat series the row was read in.
    expected << "series_id";
    QCOMPARE(MeasurementCsv::columns(), expected);
    QCOMPARE(MeasurementCsv::columnCounts(),
             (QList<int> {MeasurementCsv::olderColumnCount(), displayCount, zoomCount, captureCount,
                          revisionCount, int(expected.size())}));
    QCOMPARE(MeasurementCsv::defaultPath(),
             QCoreApplication::applicationDirPath() + "/config/measurements.csv");

    const QString file = path("header.csv");
    QString error;
    QVERIFY2(MeasurementCsv::append(consistentRecord(), &error, file), qPrintable(error));
    const QByteArray bytes = readAll(file);
    QVERIFY(bytes.startsWith(kBom + expected.join(',').toUtf8() + "\r\n"));
}

void tst_MeasurementCsv::rowFieldByField()
{
    MeasurementRecord r = consistentRecord();
    r.user = QStringLiteral("李医生");
    r.pictures[0]->file = QStringLiteral("/data/病例 7/膝, 左.jpg");
    r.pictures[1]->sha256.clear();
    r.pictures[1]->size = QSizeF(0.1, 1.0 / 3);
    r.pictures[1]->angle = 21;
    r.pictures[1]->display = DisplaySettings {30000, 1.0 / 3, true};
    r.pictures[1]->pixelSpacing = QSizeF(0.143, 0.139);
    r.pictures[1]->spacingTag = QStringLiteral("0018,1164");
    r.pictures[0]->captureUid = QStringLiteral("2.25.329800735698586629295641978511506172918");
    r.pictures[2].reset();
    r.landmark1->grid = QPointF(1.0 / 3, 2.0 / 3);
    r.landmark1->source = QPointF(0.1, 1e-7);
    r.p3->grid = QPointF(-0.0, 1e300);
    r.t = -0.25;
    r.ratio = 0.25;
    r.crossingAngle = 9.5;
    r.warnings
            = QStringList {QStringLiteral("P3 在 P1 一侧的线段外"), QStringLiteral("交角 \"9.5°\" 小于 10°")};
    r.rowId = QStringLiteral("0b7c2f4e-5d1a-4c3b-9e8f-7a6b5c4d3e2f");
    r.revises = QStringLiteral("5"); // a row of an older form, named by its number

    const QStringList fields = MeasurementCsv::fields(r);
    QCOMPARE(fields.size(), MeasurementCsv::columns().size());
    auto field = [&](const char *column) {
        return fields.at(MeasurementCsv::columns().indexOf(QLatin1String(column)));
    };
    const QList<QPair<const char *, QString>> expected {
            {"time", "2024-03-05T14:07:09+08:00"},
            {"user", "李医生"},
            {"picture1_file", "/data/病例 7/膝, 左.jpg"},
            {"picture1_sha256", QString(64, '0')},
            {"picture1_width_px", "3000"},
            {"picture1_height_px", "2000"},
            {"picture1_x", "-200"},
            {"picture1_y", "-200"},
            {"picture1_w", "600"},
            {"picture1_h", "400"},
            {"picture1_angle", "0"},
            {"picture2_file", "/nonexistent/picture2.jpg"},
            {"picture2_sha256", ""},
            {"picture2_x", "-82"},
            {"picture2_w", "0.10000000000000001"},
            {"picture2_h", "0.33333333333333331"},
            {"picture2_angle", "21"},
            {"picture3_file", ""},
            {"picture3_width_px", ""},
            {"picture3_angle", ""},
            {"landmark1_picture", "1"},
            {"landmark1_x", "40"},
            {"landmark1_y", "-50"},
            {"landmark1_grid_x", "0.33333333333333331"},
            {"landmark1_grid_y", "0.66666666666666663"},
            {"landmark1_src_x", "0.10000000000000001"},
            {"landmark1_src_y", "9.9999999999999995e-08"},
            {"landmark2_picture", "2"},
            {"landmark2_y", "50"},
            {"p1_x", "0"},
            {"p2_x", "100"},
            {"p2_src_x", "1500"},
            {"p3_x", "40"},
            {"p3_y", "0"},
            {"p3_grid_x", "-0"},
            {"p3_grid_y", "1.0000000000000001e+300"},
            {"ratio", "0.250000"},
            {"t", "-0.25"},
            {"crossing_angle", "9.5"},
            {"warnings", "P3 在 P1 一侧的线段外；交角 \"9.5°\" 小于 10°"},
            {"picture", "2024-03-05_140709.png"},
            {"picture1_window_centre", "127.5"},
            {"picture1_window_width", "256"},
            {"picture1_invert", "0"},
            {"picture1_pixel_spacing_row_mm", ""},
            {"picture1_pixel_spacing_source", ""},
            {"picture2_window_centre", "30000"},
            {"picture2_window_width", "0.33333333333333331"},
            {"picture2_invert", "1"},
            {"picture2_pixel_spacing_row_mm", "0.13900000000000001"},
            {"picture2_pixel_spacing_col_mm", "0.14299999999999999"},
            {"picture2_pixel_spacing_source", "0018,1164"},
            {"picture3_window_centre", ""},
            {"picture3_invert", ""},
            {"picture3_pixel_spacing_source", ""},
            {"scene_units_per_pixel", "0.25"},
            {"picture1_capture_uid", "2.25.329800735698586629295641978511506172918"},
            {"picture2_capture_uid", ""},
            {"picture3_capture_uid", ""},
            {"row_id", "0b7c2f4e-5d1a-4c3b-9e8f-7a6b5c4d3e2f"},
            {"revises", "5"},
    };
    for (const auto &e : expected)
        QVERIFY2(field(e.first) == e.second,
                 qPrintable(QStringLiteral("%1: %2").arg(e.first, field(e.first))));
    MeasurementRecord back;
    QString error;
    QVERIFY2(MeasurementCsv::parseFields(fields, &back, &error), qPrintable(error));
    QCOMPARE(back.pictures[1]->display, r.pictures[1]->display);
    QCOMPARE(back.pictures[1]->pixelSpacing, QSizeF(0.143, 0.139));
    QCOMPARE(back.pictures[1]->spacingTag, QStringLiteral("0018,1164"));
    QCOMPARE(back.pictures[0]->pixelSpacing, QSizeF());
    QCOMPARE(back.pictures[0]->captureUid, r.pictures[0]->captureUid);
    QCOMPARE(back.pictures[1]->captureUid, QString());
    QCOMPARE(back.rowId, r.rowId);
    QCOMPARE(back.revises, r.revises);

    // On disk: the comma and the quotes and the line break make their fields quoted.
    const QByteArray row = MeasurementCsv::encodeRow(fields);
    QVERIFY(row.endsWith("\r\n"));
    QVERIFY(row.startsWith(
            QStringLiteral("2024-03-05T14:07:09+08:00,李医生,\"/data/病例 7/膝, 左.jpg\",").toUtf8()));
    // The warnings on one line, so that a spreadsheet keeps the row on one line too.
    QVERIFY(row.contains(QStringLiteral(",\"P3 在 P1 一侧的线段外；交角 \"\"9.5°\"\" 小于 10°\",").toUtf8()));
    QCOMPARE(row.count('\n'), 1);
    QCOMPARE(back.warnings, r.warnings);
}

void tst_MeasurementCsv::absentGroupsAreEmpty()
{
    // A save before P2: one handle, nothing after it.
    MeasurementRecord r = consistentRecord();
    r.landmark2.reset();
    r.p1.reset();
    r.p2.reset();
    r.p3.reset();
    r.ratio.reset();
    r.t.reset();
    r.crossingAngle.reset();
    const QStringList fields = MeasurementCsv::fields(r);
    const int from = MeasurementCsv::columns().indexOf("landmark2_picture");
    const int to = MeasurementCsv::columns().indexOf("crossing_angle");
    for (int i = from; i <= to; ++i)
        QVERIFY2(fields.at(i).isEmpty(), qPrintable(MeasurementCsv::columns().at(i)));

    MeasurementRecord back;
    QString error;
    QVERIFY2(MeasurementCsv::parseFields(fields, &back, &error), qPrintable(error));
    QVERIFY(back.landmark1 && !back.landmark2 && !back.p1 && !back.p2 && !back.p3);
    QVERIFY(!back.ratio && !back.t && !back.crossingAngle);
    QCOMPARE(MeasurementCsv::fields(back), fields);

    // P1 dragged off every picture: no picture, no source pixels, the rest as ever.
    r = consistentRecord();
    r.p1->picture = 0;
    const QStringList offPicture = MeasurementCsv::fields(r);
    const int p1 = MeasurementCsv::columns().indexOf("p1_picture");
    const QStringList onPicture = MeasurementCsv::fields(consistentRecord());
    QCOMPARE(offPicture.mid(p1, 7),
             (QStringList {"", "0", "0", onPicture.at(p1 + 3), onPicture.at(p1 + 4), "", ""}));
    QVERIFY2(MeasurementCsv::parseFields(offPicture, &back, &error), qPrintable(error));
    QCOMPARE(back.p1->picture, 0);
    QCOMPARE(back.p1->scene, QPointF(0, 0));

    // A picture not loaded has no display either.
    r = consistentRecord();
    r.pictures[2].reset();
    QStringList noThird = MeasurementCsv::fields(r);
    const int display3 = MeasurementCsv::columns().indexOf("picture3_window_centre");
    QCOMPARE(noThird.mid(display3, 6), QStringList({"", "", "", "", "", ""}));
    QVERIFY2(MeasurementCsv::parseFields(noThird, &back, &error), qPrintable(error));
    QVERIFY(!back.pictures[2] && back.pictures[1]->display);
    noThird[display3 + 2] = "0";
    QVERIFY(!MeasurementCsv::parseFields(noThird, &back, &error));
    QVERIFY2(error.contains("picture3_invert"), qPrintable(error));
}

void tst_MeasurementCsv::readBackGivesTheSameDoubles_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("0.1") << 0.1;
    QTest::newRow("one third") << 1.0 / 3;
    QTest::newRow("whole") << -762.0;
    QTest::newRow("negative zero") << -0.0;
    QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min();
    QTest::newRow("largest") << std::numeric_limits<double>::max();
    QTest::newRow("one ulp above 1") << std::nextafter(1.0, 2.0);
    QTest::newRow("scene point") << -1029.0913 + 1e-12;
    QTest::newRow("source pixel") << 1310.4545454545455;
}

// Every coordinate of a record gets the value; the row goes to disk and comes back bit for bit.
void tst_MeasurementCsv::readBackGivesTheSameDoubles()
{
    QFETCH(double, value);
    MeasurementRecord r = consistentRecord();
    const QPointF v(value, -value);
    for (std::optional<MeasurementRecord::Picture> &p : r.pictures) {
        p->pos = v;
        p->size = QSizeF(value, value);
        p->angle = value;
        p->display->centre = value;
        p->display->width = value;
    }
    for (std::optional<MeasurementRecord::Pick> *p : {&r.landmark1, &r.landmark2, &r.p1, &r.p2}) {
        (*p)->scene = v;
        (*p)->grid = v;
        (*p)->source = v;
    }
    r.p3->scene = v;
    r.p3->grid = v;
    r.t = value;
    r.crossingAngle = value;

    const QString file = path(QStringLiteral("readback-%1.csv").arg(QTest::currentDataTag()));
    QString error;
    QVERIFY2(MeasurementCsv::append(r, &error, file), qPrintable(error));
    const QList<MeasurementCsv::Row> rows = MeasurementCsv::decode(readAll(file));
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows.at(1).defect.isEmpty());
    MeasurementRecord back;
    QVERIFY2(MeasurementCsv::parseFields(rows.at(1).fields, &back, &error), qPrintable(error));

    QList<double> written;
    QList<double> read;
    auto collect = [](const MeasurementRecord &m, QList<double> &out) {
        for (const auto &p : m.pictures)
            out << p->pos.x() << p->pos.y() << p->size.width() << p->size.height() << p->angle
                << p->display->centre << p->display->width;
        for (const auto *p : {&m.landmark1, &m.landmark2, &m.p1, &m.p2})
            out << (*p)->scene.x() << (*p)->scene.y() << (*p)->grid.x() << (*p)->grid.y() << (*p)->source.x()
                << (*p)->source.y();
        out << m.p3->scene.x() << m.p3->scene.y() << m.p3->grid.x() << m.p3->grid.y() << *m.t
            << *m.crossingAngle;
    };
    collect(r, written);
    collect(back, read);
    QCOMPARE(read.size(), written.size());
    for (int i = 0; i < written.size(); ++i)
        QVERIFY2(sameBits(read.at(i), written.at(i)), qPrintable(QString::number(i)));
    QCOMPARE(back.time, r.time);
    QCOMPARE(back.pictures[0]->file, r.pictures[0]->file);
}

void tst_MeasurementCsv::quotingRoundTrip_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("plain") << QStringList {"a", "b", ""};
    QTest::newRow("comma") << QStringList {"C:/片子/a,b.jpg", "x"};
    QTest::newRow("quotes") << QStringList {"say \"hi\"", "\"", "\"\""};
    QTest::newRow("line breaks") << QStringList {"one\ntwo", "three\r\nfour", "\r"};
    QTest::newRow("only empties") << QStringList {"", "", ""};
}

void tst_MeasurementCsv::quotingRoundTrip()
{
    QFETCH(QStringList, fields);
    const QByteArray bytes = kBom + MeasurementCsv::encodeRow(fields) + MeasurementCsv::encodeRow(fields);
    const QList<MeasurementCsv::Row> rows = MeasurementCsv::decode(bytes);
    QCOMPARE(rows.size(), 2);
    for (const MeasurementCsv::Row &row : rows) {
        QCOMPARE(row.fields, fields);
        QVERIFY2(row.defect.isEmpty(), qPrintable(row.defect));
    }
    QCOMPARE(rows.at(1).number, 2);
}

void tst_MeasurementCsv::decodeFindsDefects_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("defectiveRow");
    QTest::newRow("last row without line break") << QByteArray("a,b\r\nc,d") << 2;
    QTest::newRow("quote left open") << QByteArray("a,b\r\n\"c,d\r\n") << 2;
    QTest::newRow("quote inside a plain field") << QByteArray("a,b\"c\r\nd,e\r\n") << 1;
    QTest::newRow("text after a closing quote") << QByteArray("\"a\"b,c\r\n") << 1;
}

void tst_MeasurementCsv::decodeFindsDefects()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, defectiveRow);
    const QList<MeasurementCsv::Row> rows = MeasurementCsv::decode(bytes);
    for (const MeasurementCsv::Row &row : rows)
        QCOMPARE(row.defect.isEmpty(), row.number != defectiveRow);
}

void tst_MeasurementCsv::parseRefuses_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::newRow("time without an offset") << "time"
                                            << "2024-03-05T14:07:09";
    QTest::newRow("not a time") << "time"
                                << "yesterday";
    QTest::newRow("scene x not a number") << "p2_x"
                                          << "1O0";
    QTest::newRow("infinite") << "landmark1_y"
                              << "inf";
    QTest::newRow("picture out of range") << "p1_picture"
                                          << "4";
    QTest::newRow("pick only partly there") << "p2_picture"
                                            << "";
    QTest::newRow("short hash") << "picture1_sha256"
                                << "abc";
    QTest::newRow("ratio not a number") << "ratio"
                                        << "0,4";
    QTest::newRow("invert neither 0 nor 1") << "picture1_invert"
                                            << "2";
    QTest::newRow("window of a loaded picture missing") << "picture2_window_centre"
                                                        << "";
    QTest::newRow("capture UID not a UID") << "picture2_capture_uid"
                                           << "2.25.1a";
    QTest::newRow("row_id not a UUID") << "row_id"
                                       << "row-7";
    QTest::newRow("row_id a UUID in braces") << "row_id"
                                             << "{0b7c2f4e-5d1a-4c3b-9e8f-7a6b5c4d3e2f}";
    QTest::newRow("revises neither a UUID nor a row number") << "revises"
                                                             << "0";
}

void tst_MeasurementCsv::parseRefuses()
{
    QFETCH(QString, column);
    QFETCH(QString, text);
    QStringList fields = MeasurementCsv::fields(consistentRecord());
    MeasurementRecord back;
    QString error;
    QVERIFY(MeasurementCsv::parseFields(fields, &back, &error));
    fields[MeasurementCsv::columns().indexOf(column)] = text;
    QVERIFY(!MeasurementCsv::parseFields(fields, &back, &error));
    QVERIFY2(error.contains(column == "p2_picture" ? QStringLiteral("p2_src_x") : column), qPrintable(error));
    fields.removeLast();
    QVERIFY(!MeasurementCsv::parseFields(fields, &back, &error));
}

// Rows written before the warnings went on one line joined them with line breaks.
void tst_MeasurementCsv::olderWarningsAreRead()
{
    QStringList fields = MeasurementCsv::fields(consistentRecord());
    fields[MeasurementCsv::columns().indexOf("warnings")] = QStringLiteral("第一条\n第二条；第三条");
    const QList<MeasurementCsv::Row> rows = MeasurementCsv::decode(MeasurementCsv::encodeRow(fields));
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows.at(0).defect.isEmpty(), qPrintable(rows.at(0).defect));
    MeasurementRecord back;
    QString error;
    QVERIFY2(MeasurementCsv::parseFields(rows.at(0).fields, &back, &error), qPrintable(error));
    QCOMPARE(back.warnings, (QStringList {"第一条", "第二条", "第三条"}));
}

// The repeat series' column is the row's last; rows written before it (one field shorter) still read.
void tst_MeasurementCsv::seriesColumn_data()
{
    QTest::addColumn<QString>("series");
    QTest::addColumn<bool>("dropLast");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<QString>("expected");
    const QString id = QStringLiteral("5e0f3c2a-1b4d-4e6f-8a9b-0c1d2e3f4a5b");
    QTest::newRow("a series' reading") << id << false << true << id;
    QTest::newRow("outside a series") << QString() << false << true << QString();
    QTest::newRow("a row from before series were kept") << id << true << true << QString();
    QTest::newRow("series_id not a UUID") << QStringLiteral("series-1") << false << false << QString();
}

void tst_MeasurementCsv::seriesColumn()
{
    QFETCH(QString, series);
    QFETCH(bool, dropLast);
    QFETCH(bool, reads);
    QFETCH(QString, expected);
    QStringList fields = MeasurementCsv::fields(consistentRecord());
    QCOMPARE(fields.last(), QString());
    fields.last() = series;
    if (dropLast)
        fields.removeLast();
    MeasurementRecord back;
    QString error;
    QCOMPARE(MeasurementCsv::parseFields(fields, &back, &error), reads);
    if (!reads) {
        QVERIFY2(error.contains("series_id"), qPrintable(error));
        return;
    }
    QCOMPARE(back.seriesId, expected);
    QCOMPARE(back.rowId, consistentRecord().rowId);
}

void tst_MeasurementCsv::readsEveryByte_data()
{
    const QByteArray good = MeasurementCsv::encodeRow(MeasurementCsv::fields(consistentRecord()));
    const QByteArray header = kBom + MeasurementCsv::encodeRow(MeasurementCsv::columns());
    QByteArray withNul = good;
    withNul[withNul.indexOf("clinician") + 3] = '\0';
    QByteArray notUtf8 = good;
    notUtf8.replace("clinician", "clin\xFF\xFEian");
    // A save torn inside the quoted picture path, then the next save's row after the line break
    // the writer puts in front of it.
    const QByteArray tornInQuote = "2024-03-05T14:08:00+08:00,clinician,\"/data/a,b";
    QStringList breakInQuote = MeasurementCsv::fields(consistentRecord());
    breakInQuote[2] = QStringLiteral("/data/two\nlines.jpg");

    QTest::addColumn<QByteArray>("bytes"); // after the header
    QTest::addColumn<QList<bool>>("defective"); // of each row after the header
    QTest::addColumn<QString>("defect"); // what the defective rows say
    QTest::newRow("a NUL in a row costs only that row")
            << withNul + good << QList<bool> {true, false} << "NUL";
    QTest::newRow("the zeros a crash leaves, then a save")
            << good + QByteArray(4096, '\0') + "\r\n" + good << QList<bool> {false, true, false} << "NUL";
    QTest::newRow("bytes that are not UTF-8") << notUtf8 + good << QList<bool> {true, false} << "UTF-8";
    QTest::newRow("torn inside a quoted field, then a save")
            << good + tornInQuote + "\r\n" + good << QList<bool> {false, true, false} << "引号没有闭合";
    QTest::newRow("a line break inside a quoted field is kept")
            << MeasurementCsv::encodeRow(breakInQuote) + good << QList<bool> {false, false} << QString();
    QTest::newRow("a line far longer than any row")
            << good + QByteArray(3 * MeasurementCsv::Reader::MaxRowBytes, 'x') + "\r\n" + good
            << QList<bool> {false, true, false} << "行长超过";
}

// Every byte of the table is read, and a damaged row does not take the rows after it along.
void tst_MeasurementCsv::readsEveryByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<bool>, defective);
    QFETCH(QString, defect);
    const QList<MeasurementCsv::Row> rows
            = MeasurementCsv::decode(kBom + MeasurementCsv::encodeRow(MeasurementCsv::columns()) + bytes);
    QCOMPARE(rows.size(), defective.size() + 1);
    QCOMPARE(rows.at(0).fields, MeasurementCsv::columns());
    for (int i = 0; i < defective.size(); ++i) {
        const MeasurementCsv::Row &row = rows.at(i + 1);
        QCOMPARE(row.number, i + 2);
        QVERIFY2(row.defect.isEmpty() != defective.at(i), qPrintable(QString::number(i) + row.defect));
        if (defective.at(i))
            QVERIFY2(row.defect.contains(defect), qPrintable(row.defect));
        else
            QCOMPARE(row.fields.size(), MeasurementCsv::columns().size());
    }
    QCOMPARE(rows.last().fields, MeasurementCsv::fields(consistentRecord()));
}

void tst_MeasurementCsv::appendKeepsOneHeader()
{
    const QString file = path("twice.csv");
    QString error;
    QVERIFY(MeasurementCsv::append(consistentRecord(), &error, file));
    QVERIFY(MeasurementCsv::append(consistentRecord(), &error, file));
    const QByteArray bytes = readAll(file);
    QCOMPARE(bytes.count(kBom), 1);
    QCOMPARE(bytes.count("time,user,"), 1);
    const QList<MeasurementCsv::Row> rows = MeasurementCsv::decode(bytes);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(1).fields, rows.at(2).fields);
}

void tst_MeasurementCsv::appendAfterTornRow()
{
    const QString file = path("torn.csv");
    QString error;
    QVERIFY(MeasurementCsv::append(consistentRecord(), &error, file));
    {
        // What a crash in the middle of a row leaves behind.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write("2024-03-05T14:08:00+08:00,clinic");
    }
    QVERIFY2(MeasurementCsv::append(consistentRecord(), &error, file), qPrintable(error));
    const QList<MeasurementCsv::Row> rows = MeasurementCsv::decode(readAll(file));
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(2).fields, (QStringList {"2024-03-05T14:08:00+08:00", "clinic"}));
    QCOMPARE(rows.at(3).fields, MeasurementCsv::fields(consistentRecord()));
    QVERIFY(rows.at(3).defect.isEmpty());
}

// A crash can leave zeros where the row it was writing was to go: the next save starts a line of
// its own after them, says it saved, and every row but the zeros reads back.
void tst_MeasurementCsv::appendAfterZeros()
{
    const QString file = path("zeros.csv");
    QString error;
    QVERIFY(MeasurementCsv::append(consistentRecord(), &error, file));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(QByteArray(512, '\0'));
    }
    QVERIFY2(MeasurementCsv::append(consistentRecord(), &error, file), qPrintable(error));
    const QList<MeasurementCsv::Row> rows = MeasurementCsv::decode(readAll(file));
    QCOMPARE(rows.size(), 4);
    QVERIFY(rows.at(2).defect.contains("NUL"));
    QCOMPARE(rows.at(2).fields, QStringList {QString(512, QChar(0))});
    QCOMPARE(rows.at(3).fields, MeasurementCsv::fields(consistentRecord()));
    QVERIFY(rows.at(3).defect.isEmpty());
}

void tst_MeasurementCsv::appendRefusesWhatCannotBeReadBack_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("named");
    QTest::newRow("window centre not a number") << "window"
                                                << "picture2_window_centre";
    QTest::newRow("infinite t") << "t"
                                << "t";
    QTest::newRow("P1 not a number") << "p1"
                                     << "p1_x";
}

// A save never writes a row the table's own reader refuses, so a row it calls saved holds up.
void tst_MeasurementCsv::appendRefusesWhatCannotBeReadBack()
{
    QFETCH(QString, what);
    QFETCH(QString, named);
    MeasurementRecord r = consistentRecord();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (what == "window")
        r.pictures[1]->display->centre = nan;
    else if (what == "t")
        r.t = std::numeric_limits<double>::infinity();
    else
        r.p1->scene.setX(nan);
    const QString file = path(QStringLiteral("refused-%1.csv").arg(what));
    QString error;
    QVERIFY(!MeasurementCsv::append(r, &error, file));
    QVERIFY2(error.startsWith(QStringLiteral("测量记录有误，未写入测量记录表 ")) && error.contains(named),
             qPrintable(error));
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(MeasurementCsv::append(consistentRecord(), &error, file));
    const QByteArray before = readAll(file);
    QVERIFY(!MeasurementCsv::append(r, &error, file));
    QCOMPARE(readAll(file), before);
}

// Another process in the middle of its row holds the table's lock: the append waits for it instead
// of ending that row early and putting its own inside it.
void tst_MeasurementCsv::appendWaitsForAnotherWriter()
{
#ifndef Q_OS_LINUX
    QSKIP("waiting writers are read from /proc/locks");
#else
    if (!QFileInfo(QStringLiteral("/proc/locks")).isReadable())
        QSKIP("this system shows no /proc/locks");
    const QString file = path("shared.csv");
    QString error;
    QVERIFY(MeasurementCsv::append(consistentRecord(), &error, file));
    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);

    QFile other(file);
    QVERIFY(other.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
    QCOMPARE(::flock(other.handle(), LOCK_EX), 0);
    const QByteArray otherRow = MeasurementCsv::encodeRow({"other", "writer", "row"});
    const int half = otherRow.size() / 2;
    QCOMPARE(other.write(otherRow.left(half)), qint64(half));

    bool appended = false;
    QString appendError;
    std::thread writer([&] { appended = MeasurementCsv::append(consistentRecord(), &appendError, file); });
    const bool waited = QTest::qWaitFor([&] { return someoneWaitsForLock(info.st_ino); }, 5000);
    QCOMPARE(other.write(otherRow.mid(half)), qint64(otherRow.size() - half));
    ::flock(other.handle(), LOCK_UN);
    writer.join();
    QVERIFY2(waited, "the append did not wait for the lock");
    QVERIFY2(appended, qPrintable(appendError));

    const QList<MeasurementCsv::Row> rows = MeasurementCsv::decode(readAll(file));
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(2).fields, (QStringList {"other", "writer", "row"}));
    QCOMPARE(rows.at(3).fields, MeasurementCsv::fields(consistentRecord()));
    for (const MeasurementCsv::Row &row : rows)
        QVERIFY2(row.defect.isEmpty(), qPrintable(row.defect));
#endif
}

void tst_MeasurementCsv::appendFailures_data()
{
    QTest::addColumn<QString>("obstacle"); // made before the append, inside the test's folder
    QTest::addColumn<bool>("obstacleIsFolder");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("reason");
    // Regular files and folders in the way refuse root too, which CI runs as.
    QTest::newRow("config is a file") << "blocked-config" << false << "blocked-config/measurements.csv"
                                      << "无法创建文件夹 ";
    QTest::newRow("table is a folder") << "folder.csv" << true << "folder.csv"
                                       << "无法写入测量记录表 ";
}

void tst_MeasurementCsv::appendFailures()
{
    QFETCH(QString, obstacle);
    QFETCH(bool, obstacleIsFolder);
    QFETCH(QString, table);
    QFETCH(QString, reason);
    if (obstacleIsFolder) {
        QVERIFY(QDir().mkpath(path(obstacle)));
    } else {
        QFile f(path(obstacle));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QString error;
    QVERIFY(!MeasurementCsv::append(consistentRecord(), &error, path(table)));
    QVERIFY2(error.startsWith(reason), qPrintable(error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path(obstacle))), qPrintable(error));
    QCOMPARE(QFileInfo(path(obstacle)).isDir(), obstacleIsFolder);
    if (!obstacleIsFolder)
        QCOMPARE(QFileInfo(path(obstacle)).size(), 0);
}

void tst_MeasurementCsv::diskFullLeavesNoPartRow()
{
    const QString folder = path("tiny");
    TinyFilesystem fs(folder);
    if (!fs.isMounted())
        QSKIP(qPrintable(fs.reason()));
    const QString file = folder + "/measurements.csv";
    QString error;
    const int rowSize = MeasurementCsv::encodeRow(MeasurementCsv::fields(consistentRecord())).size();
    // Rows until the next one cannot fit in the file's last page: the write then gets the rest of
    // that page and no more, a short write, which must not stay in the table.
    do {
        QVERIFY2(MeasurementCsv::append(consistentRecord(), &error, file), qPrintable(error));
    } while (4096 - QFileInfo(file).size() % 4096 >= rowSize);
    QVERIFY(fs.fill());
    const QByteArray before = readAll(file);

    QVERIFY(!MeasurementCsv::append(consistentRecord(), &error, file));
    QVERIFY2(error.startsWith("无法写入测量记录表 ") && error.contains(file), qPrintable(error));
    QCOMPARE(readAll(file), before);
}

TARNWICK_TEST_MAIN(tst_MeasurementCsv)
#include "tst_measurementcsv.moc"
