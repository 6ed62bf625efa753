// The workspace's reader decodes JPEG itself; what it returns must be the very pixels Qt's own
// reader gives for the same file, for every kind of JPEG and row length, so that a picture looks
// the same whichever reader made it.

#include "tests/support/JpegSeeds.h"
#include "tests/support/TestSupport.h"
#include "workspace/pictures/MedicalImageReader.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

class tst_MedicalImageReaderPixels : public QObject
{
    Q_OBJECT

private slots:
    void sameAsQtReader_data();
    void sameAsQtReader();
    void imagesOutliveEachOther();
};

namespace {

QByteArray written(const QImage &image, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPG");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image) ? bytes : QByteArray();
}

} // namespace

void tst_MedicalImageReaderPixels::sameAsQtReader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("qtWarns"); // what Qt's reader says about the file, as a pattern

    // Odd sizes leave partial blocks at the right and bottom edges, and rows whose length is not
    // a multiple of 4 bytes in a grey image.
    for (const QSize &size : {QSize(333, 221), QSize(17, 9)}) {
        for (const JpegSeeds::Seed &seed : JpegSeeds::kinds(size.width(), size.height(), 5))
            QTest::addRow("%s, %dx%d", qPrintable(seed.kind), size.width(), size.height())
                    << seed.bytes << QString();
    }
    // Files as Qt's own writer makes them, as the workspace tests and users' tools write them.
    const QImage picture = TestSupport::makeTestImage(3001, 2001, 5);
    QTest::newRow("Qt-written colour, 3001x2001") << written(picture) << QString();
    QTest::newRow("Qt-written progressive, 600x400")
            << written(TestSupport::makeTestImage(600, 400, 7), true) << QString();
    QTest::newRow("Qt-written grey, 1001x667")
            << written(TestSupport::makeTestImage(1001, 667, 5).convertToFormat(QImage::Format_Grayscale8))
            << QString();
    QTest::newRow("Qt-written grey, 3x500")
            << written(TestSupport::makeTestImage(3, 500, 5).convertToFormat(QImage::Format_Grayscale8))
            << QString();
    QTest::newRow("Qt-written one row, 4097x1")
            << written(TestSupport::makeTestImage(4097, 1, 5)) << QString();
    QTest::newRow("Qt-written 4x4") << written(TestSupport::makeTestImage(4, 4, 3)) << QString();

    QByteArray stray = written(TestSupport::makeTestImage(600, 400, 7));
    stray.insert(JpegSeeds::segment(stray, 0xdb), QByteArray("\x00\x00\x00", 3));
    QTest::newRow("stray bytes before the quantisation table")
            << stray << QStringLiteral("extraneous bytes before marker 0xdb");

    QTest::newRow("6000x4000") << JpegSeeds::encode(TestSupport::makeTestImage(6000, 4000, 2), {})
                               << QString();
}

void tst_MedicalImageReaderPixels::sameAsQtReader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, qtWarns);
    QVERIFY(!bytes.isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("picture.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();

    if (!qtWarns.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(qtWarns));
    QImageReader qt(path);
    const QImage expected = qt.read();
    QVERIFY2(!expected.isNull(), qPrintable(qt.errorString()));
    const MedicalImageReader::Result result = MedicalImageReader::read(path);
    QVERIFY2(result.isOk(), qPrintable(result.message));
    QCOMPARE(result.image.size(), expected.size());
    QCOMPARE(result.image.format(), expected.format());
    QCOMPARE(result.image.dotsPerMeterX(), expected.dotsPerMeterX());
    if (result.image != expected) {
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                QVERIFY2(result.image.pixel(x, y) == expected.pixel(x, y),
                         qPrintable(QStringLiteral("first difference at (%1, %2): %3 instead of %4")
                                            .arg(x)
                                            .arg(y)
                                            .arg(result.image.pixel(x, y), 8, 16)
                                            .arg(expected.pixel(x, y), 8, 16)));
            }
        }
        QFAIL("the images differ outside their pixels");
    }
}

// Each decoded image owns its pixels: releasing one (in any order) leaves the others intact, and
// a copy taken before the original goes stays valid.
void tst_MedicalImageReaderPixels::imagesOutliveEachOther()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << dir.filePath(QStringLiteral("p%1.jpg").arg(i));
        QVERIFY(TestSupport::writeJpeg(paths.last(), 900 + i, 700, 90, quint32(i + 1)));
    }
    QList<QImage> images;
    for (const QString &p : paths) {
        MedicalImageReader::Result r = MedicalImageReader::read(p);
        QVERIFY2(r.isOk(), qPrintable(r.message));
        images.append(std::move(r.image));
    }
    const QImage kept = images.at(1);
    images.removeAt(1);
    images.removeAt(0);
    QVERIFY(kept == QImage(paths.at(1)));
    QVERIFY(images.first() == QImage(paths.at(2)));
    QImage modified = kept;
    modified.setPixel(0, 0, qRgb(1, 2, 3));
    QVERIFY(kept == QImage(paths.at(1)));
    QCOMPARE(modified.pixel(0, 0), qRgb(1, 2, 3));
}

TARNWICK_TEST_MAIN(tst_MedicalImageReaderPixels)
#include "tst_medicalimagereader_pixels.moc"
