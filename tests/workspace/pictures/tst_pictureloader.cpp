// A path to a picture item or a refusal, with no dialog and no scene; what the decoder says on
// the way goes to its logging category.

#include "workspace/pictures/PictureLoader.h"

#include "items/PictureGraphicItem.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

namespace {
QStringList g_decoderLines;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QLatin1String(context.category) == QLatin1String("tarnwick.decoder")) {
        g_decoderLines << message;
        return;
    }
    g_previous(type, context, message);
}
} // namespace

class tst_PictureLoader : public QObject
{
    Q_OBJECT

private slots:
    void load_data();
    void load();
    void decoderNotesGoToTheCategory();
};

void tst_PictureLoader::load_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: a JPEG of 601 x 401 written by the test
    QTest::addColumn<QRectF>("rect"); // empty: refused
    QTest::newRow("a JPEG: one fifth of its pixels, integer division")
            << "scan.jpg" << QByteArray() << QRectF(0, 0, 120, 80);
    QTest::newRow("not a picture: refused") << "notes.jpg" << QByteArray("plain text, no image") << QRectF();
    QTest::newRow("missing: refused") << "missing.jpg" << QByteArray("-") << QRectF();
}

void tst_PictureLoader::load()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QRectF, rect);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (bytes.isEmpty()) {
        QVERIFY(TestSupport::writeJpeg(path, 601, 401));
    } else if (bytes != "-") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    bool besideRan = false;
    // Relative to the working folder: the file is named by its absolute path all the same.
    QVERIFY(QDir::setCurrent(dir.path()));
    const PictureLoader::Loaded loaded = PictureLoader::load(name, [&besideRan]() { besideRan = true; });
    QVERIFY(besideRan);
    QCOMPARE(loaded.file, path);
    if (rect.isEmpty()) {
        QVERIFY(!loaded.item);
        QVERIFY2(loaded.refusal.contains(name), qPrintable(loaded.refusal));
        return;
    }
    QVERIFY2(loaded.item, qPrintable(loaded.refusal));
    QVERIFY(loaded.refusal.isEmpty());
    QCOMPARE(loaded.item->rect(), rect);
    QCOMPARE(loaded.item->pixmap().size(), QSize(601, 401));
    QVERIFY(!loaded.item->scene());
}

void tst_PictureLoader::decoderNotesGoToTheCategory()
{
    // Stray bytes before the scan: libjpeg notes "extraneous bytes", the picture loads whole.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stray.jpg"));
    QVERIFY(TestSupport::writeJpeg(path, 60, 40));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    const int sos = bytes.indexOf(QByteArray("\xff\xda", 2));
    QVERIFY(sos > 0);
    bytes.insert(sos, QByteArray("\x00\x00\x00", 3));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    g_previous = qInstallMessageHandler(collect);
    // Off by default: nothing is said.
    QVERIFY(PictureLoader::load(path).item);
    QVERIFY(g_decoderLines.isEmpty());
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.decoder.info=true"));
    QVERIFY(PictureLoader::load(path).item);
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(g_previous);
    QCOMPARE(g_decoderLines.size(), 1);
    QVERIFY2(g_decoderLines.first().contains(QLatin1String("extraneous bytes")),
             qPrintable(g_decoderLines.first()));
    QVERIFY(g_decoderLines.first().contains(path));
}

TARNWICK_TEST_MAIN(tst_PictureLoader)
#include "tst_pictureloader.moc"
