// The workspace's reader decodes into memory it prepares itself; what it returns must be the
// very pixels Qt's own load gives, for every kind of JPEG and row length.

#include "MedicalImageReader.h"
#include "TestSupport.h"

#include <QTemporaryDir>

class tst_MedicalImageReaderPixels : public QObject
{
    Q_OBJECT

private slots:
    void sameAsQtLoad_data();
    void sameAsQtLoad();
    void imagesOutliveEachOther();
};

void tst_MedicalImageReaderPixels::sameAsQtLoad_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("grey");
    // Odd widths give rows whose length is not a multiple of 4 bytes in a grey image.
    QTest::newRow("colour, odd size") << QSize(3001, 2001) << false;
    QTest::newRow("colour, one pixel") << QSize(1, 1) << false;
    QTest::newRow("colour, one row") << QSize(4097, 1) << false;
    QTest::newRow("grey, odd width") << QSize(1001, 667) << true;
    QTest::newRow("grey, width 3") << QSize(3, 500) << true;
}

void tst_MedicalImageReaderPixels::sameAsQtLoad()
{
    QFETCH(QSize, size);
    QFETCH(bool, grey);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("picture.jpg"));
    QImage picture = TestSupport::makeTestImage(size.width(), size.height(), 5);
    if (grey)
        picture = picture.convertToFormat(QImage::Format_Grayscale8);
    QVERIFY(picture.save(path, "JPG", 90));

    const QImage expected(path);
    QCOMPARE(expected.format(), grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    const MedicalImageReader::Result result = MedicalImageReader::read(path);
    QVERIFY2(result.isOk(), qPrintable(result.message));
    QCOMPARE(result.image.size(), size);
    QCOMPARE(result.image.format(), expected.format());
    QVERIFY(result.image == expected);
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
