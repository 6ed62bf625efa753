/*
 * Builds measurement tables with the program's own MeasurementCsv::append, changes a table or a
 * picture afterwards, and checks what MeasurementVerifier reports. initTestCase has to run first,
 * since it draws the three JPEGs whose paths and hashes go into the records. A typical table goes
 * from goodRecords through writeGoodTable to setField or a raw cut, and the verdict is then read
 * from Report::ok and the text from Report::lines. Rows are counted as in the file, with the
 * header as row 1, so lines.at(0) speaks of row 2. commandLine puts the same questions to the
 * built program.
 */
#include "MeasurementCsv.h"
#include "MeasurementTestSupport.h"
#include "MeasurementVerifier.h"
#include "TestSupport.h"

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
    // Removed with its contents when the test object goes. The tests share it, so one that uses a
    // file name again must first delete or truncate what an earlier data row left there.
    QTemporaryDir m_dir;
    // Filled by initTestCase in the order picture 1 to 3. recordOnPictures indexes it without a
    // check and so cannot be called earlier.
    QStringList m_pictures; // three JPEGs the rows refer to

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Takes the hashes from the files at each call, because the verifier hashes a picture that
    // still exists and compares. A record naming files that are not there would get a note behind
    // its OK, and the exact comparison in goodTablePasses would fail.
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

        // The reference line is x = -20 and P1P2 runs from (0, 0) to (100, 0), so they meet at
        // (-20, 0): t = -20 / 100 = -0.2, and the ratio is its size without the sign, 0.2.
        MeasurementRecord outside = recordOnPictures();
        outside.landmark1 = pick(1, {-20, -50});
        outside.landmark2 = pick(2, {-20, 50});
        outside.p3->scene = QPointF(-20, 0);
        outside.t = -0.2;
        outside.ratio = 0.2;
        outside.warnings = QStringList {QStringLiteral("P3 在 P1 一侧的线段外")};
        rows << outside;

        // Whatever is computed from P2 has to be unset with it: a ratio left in a row without P2
        // makes the row fail, which changedRowFails checks on this very row.
        MeasurementRecord early = recordOnPictures();
        early.p2.reset();
        early.p3.reset();
        early.ratio.reset();
        early.t.reset();
        early.crossingAngle.reset();
        early.picture = QStringLiteral("2024-03-05_140709_1.png");
        rows << early;

        // Copied from the row before P2 so that P3, ratio, t and angle are already unset, then
        // given a P2 again. Both lines run in the direction (100, 0), one at y = 0 and one at y =
        // -50, so they never meet.
        MeasurementRecord parallel = early;
        parallel.landmark1 = pick(1, {0, -50});
        parallel.landmark2 = pick(2, {100, -50});
        parallel.p2 = pick(1, {100, 0});
        rows << parallel;
        return rows;
    }

    // Removes the old file first because append adds to a table that exists: without that, the
    // second data row of a test would find eight rows instead of four. Returns a null string if
    // any row could not be saved.
    QString writeGoodTable(const QString &name) const
    {
        const QString file = path(name);
        QFile::remove(file);
        for (const MeasurementRecord &r : goodRecords()) {
            QString error;
            if (!MeasurementCsv::append(r, &error, file))
                return QString();
        }
        return file;
    }

    // Replaces one field in a saved table, as an editor would, by decoding and rewriting the whole
    // file. The row is the file's own number, so 1 is the header and 2 the first measurement; it
    // must be at least 1. An unknown column or a row past the end gives false, so a mistyped test
    // fails here and does not verify an unchanged table.
    static bool setField(const QString &file, int row, const QString &column, const QString &text)
    {
        QList<MeasurementCsv::Row> rows = MeasurementCsv::decode(readAll(file));
        const int at = MeasurementCsv::columns().indexOf(column);
        if (row > rows.size() || at < 0)
            return false;
        rows[row - 1].fields[at] = text;
        // The file is built anew from its first byte, so the byte-order mark goes in front of the
        // encoded rows, the header among them.
        QByteArray bytes("\xEF\xBB\xBF");
        for (const MeasurementCsv::Row &r : qAsConst(rows))
            bytes += MeasurementCsv::encodeRow(r.fields);
        QFile f(file);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    // Runs the built program to its end and hands back its exit code and standard output; error
    // output is not looked at. TARNWICK_BIN_DIR must name the folder the program is in.
    static QProcess::ExitStatus runProgram(const QStringList &arguments, int *exitCode, QString *out)
    {
        QProcess program;
        // No display of any kind: the command-line mode must not need one.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The platform setting goes too: a value such as offscreen, inherited from the test run,
        // would hide that the program wants a display.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        program.setProcessEnvironment(env);
        program.start(qEnvironmentVariable("TARNWICK_BIN_DIR") + QStringLiteral("/tarnwick"), arguments);
        if (!program.waitForFinished(30000))
            program.kill();
        *exitCode = program.exitCode();
        *out = QString::fromUtf8(program.readAllStandardOutput());
        return program.exitStatus();
    }

private slots:
    void initTestCase();
    void goodTablePasses();
    void changedRowFails_data();
    void changedRowFails();
    void tornRows_data();
    void tornRows();
    void pictureChecks_data();
    void pictureChecks();
    void unreadableTables_data();
    void unreadableTables();
    void emptyFileHasNoRows();
    void commandLine();
};

void tst_MeasurementVerifier::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (int n = 1; n <= 3; ++n) {
        // The Chinese name with a space takes the paths through the table's encoding and back in
        // every test that uses these pictures.
        m_pictures << path(QStringLiteral("片子 %1.jpg").arg(n));
        QVERIFY(TestSupport::writeJpeg(m_pictures.last(), 300, 200, 85, quint32(n)));
    }
}

void tst_MeasurementVerifier::goodTablePasses()
{
    const QString file = writeGoodTable("good.csv");
    QVERIFY(!file.isEmpty());
    const MeasurementVerifier::Report report = MeasurementVerifier::verifyFile(file);
    QVERIFY2(report.ok, qPrintable(report.lines.join('\n')));
    // Compared whole, not searched for OK: a note about a missing picture or hash leaves report.ok
    // true but would lengthen the line.
    QCOMPARE(report.lines,
             (QStringList {QStringLiteral("第2行：OK"), QStringLiteral("第3行：OK"),
                           QStringLiteral("第4行：OK"), QStringLiteral("第5行：OK")}));
}

void tst_MeasurementVerifier::changedRowFails_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("named"); // what the failing line must name
    // P2 moved along P1P2 leaves P3 where it was; t and the ratio tell.
    QTest::newRow("P2 moved along P1P2 by hand") << 2 << "p2_x"
                                                 << "101" << QStringList {"t 不符", "ratio 不符", "0.396040"};
    // P1P2 now ends at (100, 5), and at x = 40 it has risen to 5 * 40 / 100 = 2. The message must
    // give this recomputed crossing, (40, 2).
    QTest::newRow("P2 moved across P1P2 by hand") << 2 << "p2_y"
                                                  << "5" << QStringList {"P3 不符", "(40, 2)"};
    // At x = -20 the crossing moves only to y = -0.0002, so the comparison of P3 must be finer
    // than that.
    QTest::newRow("P2 moved by a thousandth") << 3 << "p2_y"
                                              << "0.001" << QStringList {"P3 不符"};
    QTest::newRow("landmark moved") << 2 << "landmark1_x"
                                    << "41" << QStringList {"P3 不符"};
    QTest::newRow("P3 changed") << 3 << "p3_y"
                                << "0.001" << QStringList {"P3 不符"};
    // The recomputed ratio is 0.400000; being off by one in the last of six decimals is already a
    // difference.
    QTest::newRow("ratio changed in the sixth decimal") << 2 << "ratio"
                                                        << "0.400001" << QStringList {"ratio 不符"};
    // The ratio is 0.2 for either sign, so it still agrees and only the check of t itself can
    // notice.
    QTest::newRow("t sign turned") << 3 << "t"
                                   << "0.2" << QStringList {"t 不符"};
    // An emptied result is not taken for a row saved before P2: the points still give a crossing,
    // so the message names the value that belongs there.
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
}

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
    // A bad row must not end the check. Each of the four rows gets its line, and the three
    // untouched ones must still read OK.
    QCOMPARE(report.lines.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QString &line = report.lines.at(i);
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
    QTest::addColumn<int>("cutFromEnd"); // bytes taken off the good table's end
    QTest::addColumn<bool>("savedAfter"); // a later save appended a row after the torn one
    QTest::addColumn<QString>("named");
    // Two of the five bytes are the line break, the other three belong to the last field.
    QTest::newRow("cut in the last field") << 5 << false << "行末没有换行";
    // All fields are complete here, yet the row fails: without its line break nothing shows that
    // the write reached its end.
    QTest::newRow("only the line break lost") << 2 << false << "行末没有换行";
    // The row saved later must stand on a line of its own. If it were joined to the torn one,
    // there would be no row 6 to pass.
    QTest::newRow("cut in the middle, saved again") << 300 << true << "个字段，应为 66 个";
    QTest::newRow("cut in the first field, saved again") << -20 << true << "有 1 个字段，应为 66 个";
}

void tst_MeasurementVerifier::tornRows()
{
    QFETCH(int, cutFromEnd);
    QFETCH(bool, savedAfter);
    QFETCH(QString, named);
    const QString file = writeGoodTable("torn.csv");
    QByteArray bytes = readAll(file);
    // Negative: keep that many bytes of the last row instead.
    const int lastRow = bytes.lastIndexOf("\r\n", bytes.size() - 3) + 2;
    // The search for the last row starts three bytes before the end, so it misses the final line
    // break and finds the one before; lastRow is the byte after that. With -20 the file is cut at
    // lastRow + 20, inside the last row's first field.
    bytes.truncate(cutFromEnd > 0 ? bytes.size() - cutFromEnd : lastRow - cutFromEnd);
    {
        // The block closes the file, so the bytes are on disk before append and verifyFile open it
        // by name.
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
    QCOMPARE(report.lines.size(), savedAfter ? 5 : 4);
    QVERIFY2(report.lines.at(3).startsWith(QStringLiteral("第5行：不符：")), qPrintable(report.lines.at(3)));
    QVERIFY2(report.lines.at(3).contains(named), qPrintable(report.lines.at(3)));
    if (savedAfter)
        QCOMPARE(report.lines.at(4), QStringLiteral("第6行：OK"));
}

void tst_MeasurementVerifier::pictureChecks_data()
{
    // What contradicts the row fails it: another hash, or a path that is not absolute. What merely
    // keeps the hash from being checked leaves the row OK with a note.
    QTest::addColumn<QString>("change"); // done to picture 2 after the table was written
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("named");
    QTest::newRow("picture rewritten since the save") << "rewrite" << false << "picture2 的 SHA-256 不符";
    QTest::newRow("picture gone") << "remove" << true << "OK（picture2 的文件已不存在，未校验 SHA-256）";
    QTest::newRow("picture is a folder now") << "folder" << true << "picture2 不是普通文件";
    QTest::newRow("path made relative") << "relative" << false << "picture2_file 不是绝对路径";
    QTest::newRow("no hash at the save") << "nohash" << true << "picture2 保存时未能计算 SHA-256";
}

void tst_MeasurementVerifier::pictureChecks()
{
    QFETCH(QString, change);
    QFETCH(bool, ok);
    QFETCH(QString, named);
    const QString picture = path("moving.jpg");
    // The data row before may have left a file, a folder or nothing under this name. Each call
    // clears one kind and its result is ignored; a folder left behind would make writeJpeg fail.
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

    // Every change comes after append, so the table still holds the path and hash of the first
    // picture. Here only the seed differs, 8 instead of 7.
    if (change == "rewrite") {
        QVERIFY(TestSupport::writeJpeg(picture, 300, 200, 85, 8));
    } else if (change == "remove") {
        QVERIFY(QFile::remove(picture));
    } else if (change == "folder") {
        QVERIFY(QFile::remove(picture));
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

void tst_MeasurementVerifier::unreadableTables_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("named");
    QTest::newRow("no such file") << QByteArray() << "无法读取";
    // Three bytes without a header are refused, while a file of no bytes at all passes in
    // emptyFileHasNoRows.
    QTest::newRow("only a byte-order mark") << QByteArray("\xEF\xBB\xBF") << "表头";
    QTest::newRow("another table") << QByteArray("a,b,c\r\n1,2,3\r\n") << "表头";
    // replaceInStrings changes the list it is called on, hence the copy of the columns. The number
    // of columns stays right, so only comparing the names can find this.
    QTest::newRow("header with a column renamed") << MeasurementCsv::encodeRow(
            QStringList(MeasurementCsv::columns()).replaceInStrings("p2_x", "p2x"))
                                                  << "表头";
}

void tst_MeasurementVerifier::unreadableTables()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, named);
    const QString file = path("unreadable.csv");
    QFile::remove(file);
    // Tests for null, not for empty: a null array stands for no file, and an empty one would
    // create a file of no bytes, which is a valid table.
    if (!content.isNull()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const MeasurementVerifier::Report report = MeasurementVerifier::verifyFile(file);
    QVERIFY(!report.ok);
    QCOMPARE(report.lines.size(), 1);
    QVERIFY2(report.lines.first().contains(named), qPrintable(report.lines.first()));
}

// A disk that was full at the table's first write leaves an empty file: a table without rows.
void tst_MeasurementVerifier::emptyFileHasNoRows()
{
    const QString file = path("empty.csv");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    const MeasurementVerifier::Report report = MeasurementVerifier::verifyFile(file);
    // A table without rows is good and gives no lines, so the verdict has to be read from ok and
    // not from finding an OK line.
    QVERIFY(report.ok);
    QCOMPARE(report.lines, QStringList());
}

// The real program, started with no display: the report on standard output and the exit code.
void tst_MeasurementVerifier::commandLine()
{
    const QString good = writeGoodTable("cli-good.csv");
    const QString broken = writeGoodTable("cli-broken.csv");
    // Row 3 has its P3 at x = -20, so t would now be -20 / 99.5, about -0.201, against the stored
    // -0.2.
    QVERIFY(setField(broken, 3, "p2_x", "99.5"));
    int code = -1;
    QString out;

    QCOMPARE(runProgram({"--verify", good}, &code, &out), QProcess::NormalExit);
    QCOMPARE(code, 0);
    // The whole output is compared, so anything else printed to standard output would fail this.
    QCOMPARE(out, QStringLiteral("第2行：OK\n第3行：OK\n第4行：OK\n第5行：OK\n"));

    QCOMPARE(runProgram({"--verify", broken}, &code, &out), QProcess::NormalExit);
    // Exit code 1 covers both a row that differs and a table that cannot be read; 2 is kept for a
    // wrong call, such as --verify without a file.
    QCOMPARE(code, 1);
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("第3行：不符：")), qPrintable(out));

    QCOMPARE(runProgram({"--verify", path("missing.csv")}, &code, &out), QProcess::NormalExit);
    QCOMPARE(code, 1);
    QVERIFY2(out.contains(QStringLiteral("无法读取")), qPrintable(out));

    QCOMPARE(runProgram({"--verify"}, &code, &out), QProcess::NormalExit);
    QCOMPARE(code, 2);
    QVERIFY2(out.startsWith(QStringLiteral("用法：")), qPrintable(out));
}

TARNWICK_TEST_MAIN(tst_MeasurementVerifier)
#include "tst_measurementverifier.moc"
