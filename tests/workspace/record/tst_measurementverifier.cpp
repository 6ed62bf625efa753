/*
 * Tables of measurements are written with MeasurementCsv::append, spoilt in one chosen way, and
 * the verifier's report is compared with the lines it should give. The rows come from goodRecords,
 * whose pictures and hashes rest on the JPEGs made by initTestCase, so that slot has to run first.
 * setField and makeOlder then rewrite a table on disk before verifyFile reads it. recordChecks
 * goes round the table and hands a record straight to check(), while commandLine starts the real
 * program and looks at its two output streams and exit code. The tests share one temporary folder,
 * and so clear away or overwrite what an earlier case left.
 */
#include "tests/support/TestSupport.h"
#include "tests/workspace/record/MeasurementTestSupport.h"
#include "workspace/record/MeasurementCsv.h"
#include "workspace/record/MeasurementVerifier.h"
#include "workspace/status/MeasurementWarnings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace MeasurementTest;

// The table checked against itself and its pictures: good tables pass, and every kind of change
// made after the save, by hand or by a crash, fails the row it is in and names what differs.
class tst_MeasurementVerifier : public QObject
{
    Q_OBJECT

private:
    // Holds the tables and pictures of every test, and is deleted with its contents when the test
    // object goes.
    QTemporaryDir m_dir;
    // Filled once by initTestCase and not changed after; index n is the picture the rows call n +
    // 1.
    QStringList m_pictures; // three JPEGs the rows refer to

    // Gives a name inside the temporary folder; nothing is created by asking.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Takes the consistent record and points its three pictures at the real JPEGs, with hashes
    // read from disk, so that a verifier that opens the files finds them matching. It needs
    // m_pictures filled, since at() has a bound to keep.
    MeasurementRecord recordOnPictures() const
    {
        MeasurementRecord r = consistentRecord();
        for (int n = 0; n < 3; ++n) {
            r.pictures[n]->file = m_pictures.at(n);
            r.pictures[n]->sha256 = sha256Of(m_pictures.at(n));
        }
        return r;
    }

    // Four rows of what saves write: the whole measurement, P3 beyond P1 (t < 0), a save before
    // P2, and a reference line parallel to P1P2 (no crossing, so no P3, t or ratio).
    QList<MeasurementRecord> goodRecords() const
    {
        QList<MeasurementRecord> rows;
        rows << recordOnPictures();

        // The landmarks' line is now x = -20 and meets P1P2 at (-20, 0). t is -20 / 100 = -0.2,
        // and the ratio is its size without the sign, 0.2. Both lines keep their directions, so
        // the crossing angle is left as it was.
        MeasurementRecord outside = recordOnPictures();
        outside.landmark1 = pick(1, {-20, -50});
        outside.landmark2 = pick(2, {-20, 50});
        outside.p3->scene = QPointF(-20, 0);
        // P3 is not picked, but its grid position has to agree with its scene position, so it is
        // worked out by the helper that makes the picked points.
        outside.p3->grid = pick(1, outside.p3->scene).grid;
        outside.t = -0.2;
        outside.ratio = 0.2;
        // The verifier works the warnings out again and compares them, so this wording has to
        // match the program's to the letter.
        outside.warnings = QStringList {QStringLiteral("P3在线段P1P2之外，位于P1一侧")};
        rows << outside;

        // Without P2 there is no crossing, so all that follows from it must be empty too; a value
        // left behind would make the row fail, as the case "ratio given before P2" shows.
        MeasurementRecord early = recordOnPictures();
        early.p2.reset();
        early.p3.reset();
        early.ratio.reset();
        early.t.reset();
        early.crossingAngle.reset();
        early.sceneUnitsPerPixel.reset();
        // The number at the end makes this a second form of picture name that has to pass, beside
        // the one in the first row.
        early.picture = QStringLiteral("2024-03-05_140709_1.png");
        rows << early;

        // Copied from the early row so that P3, t, the ratio and the angle stay empty. The
        // landmarks lie on y = -50 and P1P2 on y = 0, so the lines do not meet, and the row must
        // carry the refusal as its warning.
        MeasurementRecord parallel = early;
        parallel.landmark1 = pick(1, {0, -50});
        parallel.landmark2 = pick(2, {100, -50});
        parallel.p2 = pick(1, {100, 0});
        parallel.warnings = QStringList {MeasurementWarnings::refusal(Measurement::Refusal::NoCrossing)};
        rows << parallel;

        // Each row named; the save before P2 is a revision of the first row.
        for (int i = 0; i < rows.size(); ++i)
            rows[i].rowId = rowIdOf(i + 2);
        rows[2].revises = rowIdOf(2);
        return rows;
    }

    // The row_id the good table gives its row of that number.
    static QString rowIdOf(int number)
    {
        // The number is padded with zeros to twelve digits, so row 2 ends in 000000000002 and the
        // whole has the form of a UUID. Being predictable, it can be named in the expected texts.
        return QStringLiteral("00000000-0000-4000-8000-%1").arg(number, 12, 10, QLatin1Char('0'));
    }

    // Writes the good rows through the same append that saves use, and returns the file's full
    // path, or an empty string as soon as one row cannot be written.
    QString writeGoodTable(const QString &name) const
    {
        const QString file = path(name);
        // append adds to a table that is there, so the rows of the case before would otherwise
        // stay in front of these.
        QFile::remove(file);
        for (const MeasurementRecord &r : goodRecords()) {
            QString error;
            if (!MeasurementCsv::append(r, &error, file))
                return QString();
        }
        return file;
    }

    // Changes one field the way a hand edit would: the table is decoded, the field replaced, and
    // everything encoded again, so quoting stays right. row counts from 1 with the header as 1, so
    // the first measurement is 2.
    static bool setField(const QString &file, int row, const QString &column, const QString &text)
    {
        QList<MeasurementCsv::Row> rows = MeasurementCsv::decode(readAll(file));
        const int at = MeasurementCsv::columns().indexOf(column);
        // An unknown column or a row past the end gives false, so that a mistyped case stops at
        // the caller's QVERIFY instead of testing an unchanged table.
        if (row > rows.size() || at < 0)
            return false;
        rows[row - 1].fields[at] = text;
        // The byte-order mark belongs once at the start of the file, before the header, so it is
        // put there by hand and the rows follow it.
        QByteArray bytes("\xEF\xBB\xBF");
        // qAsConst keeps the loop from detaching the list, which would copy it.
        for (const MeasurementCsv::Row &r : qAsConst(rows))
            bytes += MeasurementCsv::encodeRow(r.fields);
        QFile f(file);
        // A short write counts as a failure; the file is closed when f goes out of scope, before
        // the caller can read it.
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    // The table as the program wrote it before the pictures' display and spacing were kept: the
    // same header and rows, without those columns.
    static bool makeOlder(const QString &file)
    {
        // The newer columns stand at the end, so keeping the first olderColumnCount() fields of
        // every row, header included, gives the older layout.
        QByteArray bytes("\xEF\xBB\xBF");
        for (const MeasurementCsv::Row &r : MeasurementCsv::decode(readAll(file)))
            bytes += MeasurementCsv::encodeRow(r.fields.mid(0, MeasurementCsv::olderColumnCount()));
        QFile f(file);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    // Runs the program and hands back how it ended, apart from its exit code: callers check for a
    // normal exit first, because the code of a crashed process says nothing. The output is decoded
    // as UTF-8, since the reports are Chinese.
    static QProcess::ExitStatus runProgram(const QStringList &arguments, int *exitCode, QString *out,
                                           QString *err = nullptr)
    {
        const TestSupport::ProgramRun p = TestSupport::runProgram(arguments, 30000);
        *exitCode = p.exitCode;
        *out = QString::fromUtf8(p.out);
        // Callers that do not look at standard error leave the pointer out.
        if (err)
            *err = p.err;
        return p.status;
    }

private slots:
    // Qt Test runs initTestCase before the other slots and then takes them in the order declared.
    // A slot with a partner ending in _data runs once for each row of that partner.
    void initTestCase();
    void goodTablePasses();
    void changedRowFails_data();
    void changedRowFails();
    void tornRows_data();
    void tornRows();
    void olderTable();
    void pictureChecks_data();
    void pictureChecks();
    void recordChecks_data();
    void recordChecks();
    void eachPictureHashedOnce_data();
    void eachPictureHashedOnce();
    void unreadableTables_data();
    void unreadableTables();
    void commandLine();
};

// The last argument differs from picture to picture and changes the bytes written, so the three
// hashes differ and a mix-up between pictures would show. The names hold Chinese characters and a
// space, which the paths must survive on their way through the table.
void tst_MeasurementVerifier::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (int n = 1; n <= 3; ++n) {
        m_pictures << path(QStringLiteral("片子 %1.jpg").arg(n));
        QVERIFY(TestSupport::writeJpeg(m_pictures.last(), 300, 200, 85, quint32(n)));
    }
}

// The lines are compared whole, so a note after "OK" would fail the test as well: a good row has
// nothing left unchecked.
void tst_MeasurementVerifier::goodTablePasses()
{
    const QString file = writeGoodTable("good.csv");
    QVERIFY(!file.isEmpty());
    const MeasurementVerifier::Report report = MeasurementVerifier::verifyFile(file);
    QVERIFY2(report.ok, qPrintable(report.lines.join('\n')));
    QCOMPARE(report.lines,
             (QStringList {QStringLiteral("第2行：OK"), QStringLiteral("第3行：OK"),
                           QStringLiteral("第4行：OK"), QStringLiteral("第5行：OK")}));
}

void tst_MeasurementVerifier::changedRowFails_data()
{
    // Line number in the table, as setField takes it: 2 is the whole measurement, 3 has P3 beyond
    // P1, 4 is the save before P2, 5 the parallel lines.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("named"); // what the failing line must name
    // P2 moved along P1P2 leaves P3 where it was; t and the ratio tell.
    QTest::newRow("P2 moved along P1P2 by hand") << 2 << "p2_x"
                                                 << "101" << QStringList {"t 不符", "ratio 不符", "0.396040"};
    // The line from (0, 0) to (100, 5) is at y = 2 where x = 40, so the recomputed P3 is (40, 2)
    // while the row still says (40, 0).
    QTest::newRow("P2 moved across P1P2 by hand") << 2 << "p2_y"
                                                  << "5" << QStringList {"P3 不符", "(40, 2)"};
    // With P2 at (100, 0.001) the line passes x = -20 at y = -0.0002. So small a shift of P3 must
    // still be noticed.
    QTest::newRow("P2 moved by a thousandth") << 3 << "p2_y"
                                              << "0.001" << QStringList {"P3 不符"};
    QTest::newRow("landmark moved") << 2 << "landmark1_x"
                                    << "41" << QStringList {"P3 不符"};
    QTest::newRow("P3 changed") << 3 << "p3_y"
                                << "0.001" << QStringList {"P3 不符"};
    QTest::newRow("ratio changed in the sixth decimal") << 2 << "ratio"
                                                        << "0.400001" << QStringList {"ratio 不符"};
    // The ratio 0.2 has no sign and still fits, so the sign of t is the one thing that tells on
    // which side of P1 the point lies.
    QTest::newRow("t sign turned") << 3 << "t"
                                   << "0.2" << QStringList {"t 不符"};
    // An empty field is no excuse when the points give a crossing: the line must name the value
    // that belongs there.
    QTest::newRow("ratio removed") << 2 << "ratio"
                                   << "" << QStringList {"ratio 为空", "0.400000"};
    QTest::newRow("P3 given with no crossing")
            << 5 << "p3_x"
            << "1" << QStringList {"p3_y"}; // the group is then only partly filled
    QTest::newRow("ratio given before P2") << 4 << "ratio"
                                           << "0.5" << QStringList {"P3、比例、t 或交角"};
    QTest::newRow("picture name cut short")
            << 2 << "picture"
            << "2024-03-05_1407" << QStringList {"picture 不是程序写的图片名"};
    QTest::newRow("not a number") << 2 << "p1_y"
                                  << "zero" << QStringList {"p1_y"};
    QTest::newRow("landmark's grid x edited") << 2 << "landmark1_grid_x"
                                              << "31" << QStringList {"landmark1 的网格坐标不符"};
    // P1 at scene (0, 0) falls on source pixel (1000, 1000) of its picture. The line has to show
    // both the recorded and the recomputed pair.
    QTest::newRow("P1's source x edited")
            << 2 << "p1_src_x"
            << "1001" << QStringList {"p1 的影像像素坐标不符", "记录 (1001, 1000)，重算 (1000, 1000)"};
    QTest::newRow("P3's grid y edited") << 3 << "p3_grid_y"
                                        << "11" << QStringList {"p3 的网格坐标不符"};
    // The scene points stay put when a picture is moved or turned in the row, so what no longer
    // fits is the source pixel under them. The next case turns picture 2, which carries landmark
    // 2.
    QTest::newRow("picture moved in the row") << 2 << "picture1_x"
                                              << "-150" << QStringList {"landmark1 的影像像素坐标不符"};
    QTest::newRow("picture turned in the row") << 2 << "picture2_angle"
                                               << "30" << QStringList {"landmark2 的影像像素坐标不符"};
    // The warning contradicts itself, 90 degrees being no less than 10, but it fails simply
    // because the recomputed list does not contain it.
    QTest::newRow("a warning added by hand") << 2 << "warnings"
                                             << "两线夹角仅90.0°，小于10°" << QStringList {"warnings 不符"};
    QTest::newRow("a warning taken out") << 3 << "warnings"
                                         << "" << QStringList {"warnings 不符", "位于P1一侧"};
    QTest::newRow("the zoom changed, so the sensitivity differs")
            << 3 << "scene_units_per_pixel"
            << "10" << QStringList {"warnings 不符", "任一点移动1个屏幕像素"};
    // A revision must point to a row above it. The row itself, a later one, the header and an id
    // that no row has are each refused in this and the following cases.
    QTest::newRow("a row that revises itself")
            << 4 << "revises" << rowIdOf(4)
            << QStringList {"revises 指向的“" + rowIdOf(4) + "”不是表中更早的一行"};
    QTest::newRow("revises a later row by its number")
            << 2 << "revises"
            << "5" << QStringList {"revises 指向的“5”不是表中更早的一行"};
    QTest::newRow("revises the header") << 3 << "revises"
                                        << "1" << QStringList {"revises 指向的“1”不是表中更早的一行"};
    QTest::newRow("revises a row_id no row has")
            << 3 << "revises" << rowIdOf(99) << QStringList {"不是表中更早的一行"};
    QTest::newRow("a row_id given twice")
            << 5 << "row_id" << rowIdOf(2) << QStringList {"row_id 与第2行相同"};
}

// Checks both that the changed row fails for the stated reasons and that the other three lines
// read exactly OK, so one bad row may not spoil its neighbours.
void tst_MeasurementVerifier::changedRowFails()
{
    QFETCH(int, row);
    QFETCH(QString, column);
    QFETCH(QString, text);
    QFETCH(QStringList, named);
    const QString file = writeGoodTable("changed.csv");
    QVERIFY(setField(file, row, column, text));
    const MeasurementVerifier::Report report = MeasurementVerifier::verifyFile(file);
    QVERIFY(!report.ok);
    QCOMPARE(report.lines.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QString &line = report.lines.at(i);
        // Line i of the report is line i + 2 of the table, the header having no line of its own.
        if (i + 2 != row) {
            QCOMPARE(line, QStringLiteral("第%1行：OK").arg(i + 2));
            continue;
        }
        QVERIFY2(line.startsWith(QStringLiteral("第%1行：不符：").arg(row)), qPrintable(line));
        for (const QString &n : named)
            QVERIFY2(line.contains(n), qPrintable(line));
    }
}

void tst_MeasurementVerifier::tornRows_data()
{
    QTest::addColumn<bool>("older"); // the table was written before display and spacing were kept
    // 2 takes just the line break, and 5 takes the break and three bytes of the last field. In
    // both the number of fields is still right, so the missing break is what gives the row away.
    QTest::addColumn<int>("cutFromEnd"); // bytes taken off the good table's end
    QTest::addColumn<bool>("savedAfter"); // a later save appended a row after the torn one
    QTest::addColumn<QString>("named");
    QTest::newRow("cut in the last field") << false << 5 << false << "行末没有换行";
    QTest::newRow("only the line break lost") << false << 2 << false << "行末没有换行";
    // Taken from the current columns, so the expected texts follow when a column is added; an
    // older table stays at 66.
    const QString all = QString::number(MeasurementCsv::columns().size());
    // The later save must start on a line of its own. Joined to the torn row, it would be lost
    // along with it.
    QTest::newRow("cut in the middle, saved again") << false << 300 << true << "个字段，应为 " + all + " 个";
    QTest::newRow("cut in the first field, saved again")
            << false << -20 << true << "有 1 个字段，应为 " + all + " 个";
    QTest::newRow("older table, cut in the last field") << true << 5 << false << "行末没有换行";
    QTest::newRow("older table, cut in the middle, saved again")
            << true << 300 << true << "个字段，应为 66 个";
}

void tst_MeasurementVerifier::tornRows()
{
    QFETCH(bool, older);
    QFETCH(int, cutFromEnd);
    QFETCH(bool, savedAfter);
    QFETCH(QString, named);
    const QString file = writeGoodTable("torn.csv");
    QVERIFY(!older || makeOlder(file));
    QByteArray bytes = readAll(file);
    // Negative: keep that many bytes of the last row instead.
    const int lastRow = bytes.lastIndexOf("\r\n", bytes.size() - 3) + 2;
    // The search starts at size - 3, in front of the closing line break at size - 2, so it finds
    // the break that ends the row before; two bytes on, the last row begins. A cut of -20 thus
    // ends the file at lastRow + 20, inside the first field.
    bytes.truncate(cutFromEnd > 0 ? bytes.size() - cutFromEnd : lastRow - cutFromEnd);
    {
        // The inner block closes the file, so the shortened table is on disk before append or the
        // verifier opens it.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    if (savedAfter) {
        QString error;
        QVERIFY2(MeasurementCsv::append(recordOnPictures(), &error, file), qPrintable(error));
    }
    const MeasurementVerifier::Report report = MeasurementVerifier::verifyFile(file);
    QVERIFY(!report.ok);
    // A torn row still counts as a row: four lines, or five with the later save.
    QCOMPARE(report.lines.size(), savedAfter ? 5 : 4);
    QVERIFY2(report.lines.at(3).startsWith(QStringLiteral("第5行：不符：")), qPrintable(report.lines.at(3)));
    QVERIFY2(report.lines.at(3).contains(named), qPrintable(report.lines.at(3)));
    if (savedAfter)
        QCOMPARE(report.lines.at(4), QStringLiteral("第6行：OK"));
}

// A table begun before the pictures' display and spacing were kept still holds up, and so do the
// saves added to it since; under the current header, a row that ends where the older columns do
// was torn there.
void tst_MeasurementVerifier::olderTable()
{
    const QString file = writeGoodTable("older.csv");
    QVERIFY(makeOlder(file));
    // Index 1 is the first measurement, after the header. This makes sure the table really is the
    // older kind before anything is concluded from it.
    QCOMPARE(MeasurementCsv::decode(readAll(file)).at(1).fields.size(), 66);
    MeasurementVerifier::Report report = MeasurementVerifier::verifyFile(file);
    QVERIFY2(report.ok, qPrintable(report.lines.join('\n')));
    QCOMPARE(report.lines.size(), 4);

    // The record is a current one, but the table's header has the older columns; the whole table
    // must still pass after the append.
    QString error;
    QVERIFY2(MeasurementCsv::append(recordOnPictures(), &error, file), qPrintable(error));
    report = MeasurementVerifier::verifyFile(file);
    QVERIFY2(report.ok, qPrintable(report.lines.join('\n')));
    QCOMPARE(report.lines.size(), 5);

    // The short row is written by hand, since append would not produce it. The header decides how
    // many fields are due, so the same 66 that pass in an older table fail here.
    const QString current = writeGoodTable("current.csv");
    {
        QFile f(current);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(MeasurementCsv::encodeRow(
                MeasurementCsv::fields(recordOnPictures()).mid(0, MeasurementCsv::olderColumnCount())));
    }
    report = MeasurementVerifier::verifyFile(current);
    QVERIFY(!report.ok);
    QCOMPARE(report.lines.size(), 5);
    QCOMPARE(report.lines.last(),
             QStringLiteral("第6行：不符：有 66 个字段，应为 %1 个").arg(MeasurementCsv::columns().size()));
}

void tst_MeasurementVerifier::pictureChecks_data()
{
    QTest::addColumn<QString>("change"); // done to picture 2 after the table was written
    // A picture that can't be compared, being gone, a folder or without a hash, leaves the row OK
    // with a note. A hash that differs or a path that is not absolute fails it.
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("named");
    QTest::newRow("picture rewritten since the save") << "rewrite" << false << "picture2 的 SHA-256 不符";
    QTest::newRow("picture gone") << "remove" << true << "OK（picture2 的文件已不存在，未校验 SHA-256）";
    QTest::newRow("picture is a folder now") << "folder" << true << "picture2 不是普通文件";
    QTest::newRow("path made relative") << "relative" << false << "picture2_file 不是绝对路径";
    QTest::newRow("no hash at the save") << "nohash" << true << "picture2 保存时未能计算 SHA-256";
}

// The hash is recorded while the picture is whole and the change made afterwards, so the verifier
// meets the state a user would leave behind.
void tst_MeasurementVerifier::pictureChecks()
{
    QFETCH(QString, change);
    QFETCH(bool, ok);
    QFETCH(QString, named);
    const QString picture = path("moving.jpg");
    // The case before may have left a file or a folder under this name. QFile::remove does not
    // take a folder, hence both calls.
    QFile::remove(picture);
    QDir(picture).removeRecursively();
    QVERIFY(TestSupport::writeJpeg(picture, 300, 200, 85, 7));
    MeasurementRecord r = recordOnPictures();
    r.pictures[1]->file = picture;
    r.pictures[1]->sha256 = sha256Of(picture);
    const QString file = path("pictures.csv");
    QFile::remove(file);
    QString error;
    QVERIFY(MeasurementCsv::append(r, &error, file));

    if (change == "rewrite") {
        // The same arguments but the last, so the picture differs in content from the one that was
        // hashed.
        QVERIFY(TestSupport::writeJpeg(picture, 300, 200, 85, 8));
    } else if (change == "remove") {
        QVERIFY(QFile::remove(picture));
    } else if (change == "folder") {
        QVERIFY(QFile::remove(picture));
        // The file has to go first, as a folder cannot be made under a name that is taken.
        QVERIFY(QDir().mkpath(picture));
    } else if (change == "relative") {
        QVERIFY(setField(file, 2, "picture2_file", "moving.jpg"));
    } else if (change == "nohash") {
        QVERIFY(setField(file, 2, "picture2_sha256", ""));
    }
    const MeasurementVerifier::Report report = MeasurementVerifier::verifyFile(file);
    QCOMPARE(report.ok, ok);
    QCOMPARE(report.lines.size(), 1);
    QVERIFY2(report.lines.first().contains(named), qPrintable(report.lines.first()));
}

void tst_MeasurementVerifier::recordChecks_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("differs"); // what check() must name; empty when the row holds up
    QTest::addColumn<QString>("note"); // what it must note
    // Picture 1 has 5 source pixels to a scene unit with (0, 0) at pixel (1000, 1000). P2 at x =
    // 500 therefore falls on 1000 + 2500 = 3500, past the width of 3000.
    QTest::newRow("P2 beyond the edge of its picture")
            << "offPicture"
            << "p2 的影像像素坐标 (3500, 1000) 在第1张影像（3000 × 2000 像素）之外" << QString();
    QTest::newRow("a landmark on a picture the row does not have")
            << "noPicture"
            << "landmark2_picture 为 3，但没有第3张影像" << QString();
    QTest::newRow("a warning before P2") << "earlyWarning"
                                         << "warnings 不符" << QString();
    QTest::newRow("sensitive when zoomed out") << "zoomedOut"
                                               << "任一点移动1个屏幕像素" << QString();
    QTest::newRow("sensitive when zoomed out, and said so") << "zoomedOutSaid" << QString() << QString();
    // Without the zoom the sensitivity can't be judged again, so such a warning is neither
    // confirmed nor refuted: the row holds up and a note says what was not checked. The next case
    // shows that any other unfounded warning still fails.
    QTest::newRow("an older row without the zoom keeps its sensitivity warning")
            << "olderSaid" << QString() << "未校验灵敏度警告";
    QTest::newRow("an older row without the zoom, a wrong warning") << "olderWrong"
                                                                    << "warnings 不符"
                                                                    << "未校验灵敏度警告";
    QTest::newRow("P1 on P2, with the refusal") << "samePoint" << QString() << QString();
    QTest::newRow("P1 on P2, without it") << "samePointSilent"
                                          << "warnings 不符" << QString();
}

// Rows with what a save cannot have written, checked directly; and what an older row cannot show.
void tst_MeasurementVerifier::recordChecks()
{
    QFETCH(QString, change);
    QFETCH(QString, differs);
    QFETCH(QString, note);
    MeasurementRecord r = consistentRecord();
    const QString sensitive = QStringLiteral("任一点移动1个屏幕像素，比例变化超过0.01");
    if (change == "offPicture") {
        // P3 stays at (40, 0) and t becomes 40 / 500 = 0.08. With everything else made to fit, the
        // source pixel outside the picture is what is left to find.
        r.p2 = pick(1, {500, 0});
        r.p3->scene = QPointF(40, 0);
        r.t = 0.08;
        r.ratio = 0.08;
        // One screen pixel is then a hundredth of a unit on a line of 500, far too little to call
        // for a sensitivity warning.
        r.sceneUnitsPerPixel = 0.01;
    } else if (change == "noPicture") {
        r.pictures[2].reset();
        // Pictures are numbered from 1 in a record, so 3 means the entry at index 2 that was just
        // emptied.
        r.landmark2->picture = 3;
    } else if (change == "earlyWarning") {
        // The zoom is left in the row on purpose of the case: even with it, there is no ratio
        // before P2 whose sensitivity could be warned of.
        r.p2.reset();
        r.p3.reset();
        r.ratio.reset();
        r.t.reset();
        r.crossingAngle.reset();
        r.warnings = QStringList {sensitive};
    } else if (change == "zoomedOut" || change == "zoomedOutSaid") {
        // Moving P2 by one pixel, from 100 to 110, takes the ratio from 0.4 to 0.364, a change
        // over 0.01. The warning is due, and the two cases differ in whether the row has it.
        r.sceneUnitsPerPixel = 10;
        if (change == "zoomedOutSaid")
            r.warnings = QStringList {sensitive};
    } else if (change == "olderSaid" || change == "olderWrong") {
        r.sceneUnitsPerPixel.reset();
        r.warnings = QStringList {change == "olderSaid" ? sensitive : QStringLiteral("夹角过小")};
    } else if (change.startsWith("samePoint")) {
        // With both ends in one place P1P2 has no direction, so there is no crossing and the
        // derived values are emptied. The refusal is then the warning the row must carry.
        r.p2 = r.p1;
        r.p3.reset();
        r.ratio.reset();
        r.t.reset();
        r.crossingAngle.reset();
        r.sceneUnitsPerPixel.reset();
        if (change == "samePoint")
            r.warnings = QStringList {MeasurementWarnings::refusal(Measurement::Refusal::SamePoint)};
    }
    // Notes come back apart from the differences, because a note alone must not fail a row.
    QStringList notes;
    const QStringList found = MeasurementVerifier::check(r, &notes);
    if (differs.isEmpty())
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    else
        QVERIFY2(found.join('\n').contains(differs), qPrintable(found.join('\n')));
    if (!note.isEmpty())
        QVERIFY2(notes.join('\n').contains(note), qPrintable(notes.join('\n')));
}

void tst_MeasurementVerifier::eachPictureHashedOnce_data()
{
    QTest::addColumn<bool>("sameSize"); // the picture is rewritten with as many bytes and its old time
    // Beginnings of the report's lines, compared with startsWith.
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("unchanged size and time: not hashed again")
            << true << QStringList {"第2行：OK", "第3行：OK", "第4行：OK"};
    QTest::newRow("another size: hashed again")
            << false
            << QStringList {"第2行：OK", "第3行：不符：picture1 的 SHA-256 不符",
                            "第4行：不符：picture1 的 SHA-256 不符"};
}

// Rows naming one picture hash it once: while the first row's line is handed over the picture is
// rewritten, and the later rows still compare with the hash taken for the first, unless its size
// or time tells that it changed.
void tst_MeasurementVerifier::eachPictureHashedOnce()
{
    QFETCH(bool, sameSize);
    QFETCH(QStringList, lines);
    const QString picture = path("shared.jpg");
    QVERIFY(TestSupport::writeJpeg(picture, 300, 200, 85, 11));
    MeasurementRecord r = recordOnPictures();
    r.pictures[0]->file = picture;
    r.pictures[0]->sha256 = sha256Of(picture);
    const QString file = path("shared.csv");
    QFile::remove(file);
    QString error;
    for (int i = 0; i < 3; ++i)
        QVERIFY(MeasurementCsv::append(r, &error, file));

    // Read before the run, so that the rewritten file can be given its old time back and looks
    // untouched but for its size.
    const QDateTime modified = QFileInfo(picture).lastModified();
    QStringList seen;
    // The callback is given each row's line as it is ready, which is what lets the picture change
    // between the first row and the second.
    const MeasurementVerifier::Report report
            = MeasurementVerifier::verifyFile(file, [&](const QString &line) {
                  seen << line;
                  // The change is made once, after the first line; a second would flip the byte
                  // back.
                  if (seen.size() != 1)
                      return;
                  QByteArray bytes = readAll(picture);
                  // XOR with a value other than zero is certain to change the byte, so the content
                  // differs while the length stays the same.
                  bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x55);
                  if (!sameSize)
                      bytes += "tail";
                  QFile f(picture);
                  // The flush has to come before the time is set: bytes still in the buffer would
                  // be written later, at closing, and give the file a new time.
                  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size()
                      && f.flush())
                      f.setFileTime(modified, QFileDevice::FileModificationTime);
              });
    QCOMPARE(seen.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(seen.at(i).startsWith(lines.at(i)), qPrintable(seen.at(i)));
    QCOMPARE(report.lines, QStringList()); // handed over, not kept
    QCOMPARE(report.rowsChecked, 3);
    // With the size unchanged the first hash is used again and all rows pass; with four bytes more
    // the picture is hashed anew and the later two fail.
    QCOMPARE(report.ok, sameSize);
    // A new run hashes anew and finds the change.
    QVERIFY(!MeasurementVerifier::verifyFile(file).ok);
}

void tst_MeasurementVerifier::unreadableTables_data()
{
    QTest::addColumn<QString>("kind"); // "none": no file; "folder"; "proc": the process's memory
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("named");
    // A complete, correct start of a table, so that the case built on it fails for want of rows
    // and not for its header.
    const QByteArray header = "\xEF\xBB\xBF" + MeasurementCsv::encodeRow(MeasurementCsv::columns());
    QTest::newRow("no such file") << "none" << QByteArray() << "：无法读取：文件或文件夹不存在";
    QTest::newRow("a folder") << "folder" << QByteArray() << "：无法读取：是文件夹";
    // What a full disk leaves when the table's first write fails.
    QTest::newRow("empty file") << "file" << QByteArray("") << "：文件是空的，没有表头和测量记录";
    QTest::newRow("only a byte-order mark") << "file" << QByteArray("\xEF\xBB\xBF") << "表头";
    QTest::newRow("only the header") << "file" << header << "：表中只有表头，没有测量记录";
    QTest::newRow("another table") << "file" << QByteArray("a,b,c\r\n1,2,3\r\n") << "表头";
    // replaceInStrings changes the list it is called on, so it works on a copy of the columns.
    QTest::newRow("header with a column renamed")
            << "file"
            << MeasurementCsv::encodeRow(
                       QStringList(MeasurementCsv::columns()).replaceInStrings("p2_x", "p2x"))
            << "表头";
    // The length is given because the content holds zero bytes, at the first of which a plain C
    // string would end.
    QTest::newRow("a picture, not a table")
            << "file" << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01\0", 20) << "表头";
#ifdef Q_OS_LINUX
    // This file opens, but reading from its start fails. It tells a read error from an empty file,
    // which would otherwise look alike.
    QTest::newRow("the process's memory") << "proc" << QByteArray() << "：无法读取：输入/输出错误";
#endif
}

// No table, or nothing in it to check: said in Chinese, never taken for rows that hold up.
void tst_MeasurementVerifier::unreadableTables()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, named);
    QString file = path("unreadable.csv");
    // The cases share one name, so a file or folder from the one before is cleared; for "none"
    // this is all the preparation there is.
    QFile::remove(file);
    QDir(file).removeRecursively();
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(file));
    } else if (kind == "proc") {
        file = QStringLiteral("/proc/self/mem");
    } else if (kind == "file") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const MeasurementVerifier::Report report = MeasurementVerifier::verifyFile(file);
    QVERIFY(!report.ok);
    // A table that cannot be checked has an outcome of its own, and the command line turns the
    // difference into another exit code.
    QCOMPARE(report.outcome, MeasurementVerifier::Report::Outcome::Unreadable);
    QCOMPARE(report.rowsChecked, 0);
    QCOMPARE(report.summary, QStringLiteral("未检查任何行"));
    QCOMPARE(report.lines.size(), 1);
    // The line starts with the file's path instead of a row number, as no row was reached.
    QVERIFY2(report.lines.first().startsWith(file + "：") && report.lines.first().contains(named),
             qPrintable(report.lines.first()));
}

// The real program, started with no display: the report on standard output and the exit code.
void tst_MeasurementVerifier::commandLine()
{
    const QString good = writeGoodTable("cli-good.csv");
    const QString broken = writeGoodTable("cli-broken.csv");
    QVERIFY(setField(broken, 3, "p2_x", "99.5"));
    int code = -1;
    QString out;

    QString err;
    // The rows' lines as they always were on standard output, how many beside them.
    QCOMPARE(runProgram({"--verify", good}, &code, &out, &err), QProcess::NormalExit);
    // The codes a script can rely on: 0 when all rows hold up, 1 when a row fails, 2 when nothing
    // was checked.
    QCOMPARE(code, 0);
    QCOMPARE(out, QStringLiteral("第2行：OK\n第3行：OK\n第4行：OK\n第5行：OK\n"));
    QCOMPARE(err, QStringLiteral("共检查 4 行，全部符合\n"));

    QCOMPARE(runProgram({"--verify", broken}, &code, &out, &err), QProcess::NormalExit);
    QCOMPARE(code, 1);
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("第3行：不符：")), qPrintable(out));
    QCOMPARE(err, QStringLiteral("共检查 4 行，其中 1 行不符\n"));

    // No table to check is neither success nor a row that failed.
    QCOMPARE(runProgram({"--verify", path("missing.csv")}, &code, &out, &err), QProcess::NormalExit);
    QCOMPARE(code, 2);
    QCOMPARE(out, path("missing.csv") + QStringLiteral("：无法读取：文件或文件夹不存在\n"));
    QCOMPARE(err, QStringLiteral("未检查任何行\n"));
    // A header without rows must not come out as success merely because no row failed.
    const QString headerOnly = path("cli-header.csv");
    {
        QFile f(headerOnly);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("\xEF\xBB\xBF" + MeasurementCsv::encodeRow(MeasurementCsv::columns()));
    }
    QCOMPARE(runProgram({"--verify", headerOnly}, &code, &out, &err), QProcess::NormalExit);
    QCOMPARE(code, 2);
    QCOMPARE(err, QStringLiteral("未检查任何行\n"));

    // Without a file name the usage text goes to standard output, with the same code as a table
    // that cannot be read.
    QCOMPARE(runProgram({"--verify"}, &code, &out), QProcess::NormalExit);
    QCOMPARE(code, 2);
    QVERIFY2(out.startsWith(QStringLiteral("用法：")), qPrintable(out));
}

// The class has Q_OBJECT and is defined in a .cpp file, so the code moc generates for it is
// included below, where the class is already known.
TARNWICK_TEST_MAIN(tst_MeasurementVerifier)
#include "tst_measurementverifier.moc"
