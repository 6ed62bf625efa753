// Finding a saved picture by its SHA-256: where it was, moved into the table's folder or beside
// where it was under another name, changed, gone; and the check of a file the user chooses.

#include "tests/support/TestSupport.h"
#include "workspace/record/PictureFinder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Checks PictureFinder against real files in a temporary folder that each test makes for itself,
// so no state passes between them. The table-driven test lays out picture bytes and decoy bytes as
// its data row says, asks the finder for the picture by saved path and hash, then compares the
// kind, path and message it gets back. The expected hash is computed here from the same bytes,
// independently of the finder. The remaining tests cover a file the user picks and the finder's
// memory of hashes it has already read.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile creates a file but not its folders, so "pics" or "table/deeper" has to exist before
    // the open. An existing folder counts as success.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as failure too. Opening WriteOnly truncates, so a second call on one
    // path replaces the old bytes, and the file closes on return, before a finder reads it.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString hashOf(const QByteArray &bytes)
{
    // toHex gives 64 lower-case digits, the form in which the tests hand a saved hash to the
    // finder.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

// Lets the kind travel through QVariant, which the "kind" column and its QFETCH rely on.
Q_DECLARE_METATYPE(PictureFinder::Outcome::Kind)

class tst_PictureFinder : public QObject
{
    Q_OBJECT

private slots:
    void locate_data();
    void locate();
    void chosenFile();
    void hashesEachFileOnce();
};

void tst_PictureFinder::locate_data()
{
    QTest::addColumn<QString>("savedAt"); // where the row says the picture is, under the test folder
    QTest::addColumn<QString>("placeAt"); // where the picture's bytes are now; empty: nowhere
    QTest::addColumn<QString>("otherAt"); // where other bytes lie; empty: nowhere
    QTest::addColumn<PictureFinder::Outcome::Kind>("kind");
    QTest::addColumn<QString>("foundAt"); // empty: the saved path

    using K = PictureFinder::Outcome;
    QTest::newRow("where it was") << "pics/a.jpg"
                                  << "pics/a.jpg"
                                  << "" << K::Found << "";
    QTest::newRow("moved beside the table, same name") << "pics/a.jpg"
                                                       << "table/a.jpg"
                                                       << "" << K::Moved << "table/a.jpg";
    // The decoy b.jpg lies in the same folder with other bytes, so the finder must choose by hash
    // and not take the first file it meets.
    QTest::newRow("renamed in the folder it was in") << "pics/a.jpg"
                                                     << "pics/renamed.jpg"
                                                     << "pics/b.jpg" << K::Moved << "pics/renamed.jpg";
    // Here the decoy has the saved name and the real picture another one: the matching hash must
    // win over the matching name.
    QTest::newRow("renamed beside the table") << "pics/a.jpg"
                                              << "table/knee.jpg"
                                              << "table/a.jpg" << K::Moved << "table/knee.jpg";
    // An intact copy waits at table/a.jpg, yet the answer is Changed: a file still at the saved
    // path settles the matter before other folders count.
    QTest::newRow("changed where it was") << "pics/a.jpg"
                                          << "table/a.jpg"
                                          << "pics/a.jpg" << K::Changed << "";
    // A file of the same name with other bytes is not evidence of change when it lies elsewhere,
    // so this is Missing and not Changed.
    QTest::newRow("gone, another file of its name") << "gone/a.jpg"
                                                    << ""
                                                    << "table/a.jpg" << K::Missing << "";
    QTest::newRow("gone with its folder") << "gone/a.jpg"
                                          << ""
                                          << "" << K::Missing << "";
    QTest::newRow("in a folder below: not searched") << "pics/a.jpg"
                                                     << "table/deeper/a.jpg"
                                                     << "" << K::Missing << "";
}

void tst_PictureFinder::locate()
{
    QFETCH(QString, savedAt);
    QFETCH(QString, placeAt);
    QFETCH(QString, otherAt);
    QFETCH(PictureFinder::Outcome::Kind, kind);
    QFETCH(QString, foundAt);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray picture("the picture's bytes");
    // Made in each row, even where nothing is put in it, so the finder is always given a folder
    // that exists.
    QDir().mkpath(dir.filePath(QStringLiteral("table")));
    if (!placeAt.isEmpty())
        QVERIFY(writeFile(dir.filePath(placeAt), picture));
    if (!otherAt.isEmpty())
        QVERIFY(writeFile(dir.filePath(otherAt), "other bytes"));

    PictureFinder finder(dir.filePath(QStringLiteral("table")));
    const QString saved = dir.filePath(savedAt);
    const PictureFinder::Outcome out = finder.locate(2, saved, hashOf(picture));
    QCOMPARE(out.kind, kind);
    // A moved picture is reported by its canonical path, which matters where the temporary folder
    // is reached through a symbolic link. The other kinds give back the saved path untouched, even
    // when no file is there.
    QCOMPARE(out.path, foundAt.isEmpty() ? saved : QFileInfo(dir.filePath(foundAt)).canonicalFilePath());
    switch (kind) {
    case PictureFinder::Outcome::Found:
        QVERIFY(out.message.isEmpty());
        break;
    case PictureFinder::Outcome::Moved:
        QVERIFY2(out.message.contains(QStringLiteral("按 SHA-256")), qPrintable(out.message));
        break;
    case PictureFinder::Outcome::Changed:
        QCOMPARE(out.message,
                 QStringLiteral("第2张影像 %1 已被改动（SHA-256 与保存时不同），不能重新打开")
                         .arg(QDir::toNativeSeparators(saved)));
        break;
    case PictureFinder::Outcome::Missing:
        // Compares only the start of the message, so what follows the path may be reworded without
        // breaking this test.
        QVERIFY2(out.message.startsWith(
                         QStringLiteral("找不到第2张影像 %1").arg(QDir::toNativeSeparators(saved))),
                 qPrintable(out.message));
        break;
    }
}

void tst_PictureFinder::chosenFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString right = dir.filePath(QStringLiteral("right.jpg"));
    const QString wrong = dir.filePath(QStringLiteral("wrong.jpg"));
    QVERIFY(writeFile(right, "picture"));
    QVERIFY(writeFile(wrong, "another picture"));
    // Built without a table folder: judging a chosen file needs only its bytes and the expected
    // hash.
    PictureFinder finder;
    QString message;
    QVERIFY(finder.accepts(3, right, hashOf("picture"), &message));
    QVERIFY(message.isEmpty());
    QVERIFY(!finder.accepts(3, wrong, hashOf("picture"), &message));
    QCOMPARE(
            message,
            QStringLiteral("%1 不是第3张影像：其 SHA-256 与保存时不同").arg(QDir::toNativeSeparators(wrong)));
    // A folder is no picture, whatever its name.
    QVERIFY(!finder.accepts(3, dir.path(), hashOf("picture"), &message));
}

void tst_PictureFinder::hashesEachFileOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.jpg"));
    QVERIFY(writeFile(path, "first"));
    PictureFinder finder;
    QCOMPARE(finder.hashOf(path), hashOf("first"));
    // Rewritten behind the finder's back: it keeps what it read, so three pictures naming one file
    // cost one read.
    QVERIFY(writeFile(path, "second"));
    QCOMPARE(finder.hashOf(path), hashOf("first"));
    // A new finder has read nothing yet and sees "second". This also proves the rewrite took
    // place, without which the comparison before it would show nothing.
    QCOMPARE(PictureFinder().hashOf(path), hashOf("second"));
}

TARNWICK_TEST_MAIN(tst_PictureFinder)
#include "tst_picturefinder.moc"
