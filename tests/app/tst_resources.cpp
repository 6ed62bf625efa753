#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

// The compiled-in resources under ":/darkstyle/": the files the program names, their sizes, the
// background's calibration marks, the style sheet's contract, and that the committed images are
// what the generator draws, on any processor.
class tst_Resources : public QObject
{
    Q_OBJECT

private slots:
    void images_data();
    void images();
    void nothingUnlisted();
    void logoIcon();
    void backgroundMarks_data();
    void backgroundMarks();
    void sheetIsAscii();
    void sheetSelectors_data();
    void sheetSelectors();
    void sheetImagesExist();
    void sheetParses();
    void generatorReproducesImages_data();
    void generatorReproducesImages();
    void drawnAlikeCatchesChanges_data();
    void drawnAlikeCatchesChanges();
    void samples_data();
    void samples();

private:
    static QByteArray sheet();
};

namespace {

// The trailing slash matters: file names are appended directly, and sheetImagesExist() uses the
// same text as the required start of each path.
const QString kPrefix = QStringLiteral(":/darkstyle/");

// Marks of the background's top row, in image pixels.
constexpr double kFirstMarkX = 52.9087;
// Last minus first over the cells gives the pitch: (2106.1087 - 52.9087) / 58 = 35.4 pixels.
constexpr double kLastMarkX = 2106.1087;
constexpr double kMarkY = 59.8888;
// 58 cells have 59 marks, so mark numbers run from 0 to 58 inclusive.
constexpr int kCells = 58;

// The weights add up to 1, so the result runs from 0 (black) to 255 (white), the scale of the
// limits in backgroundMarks(). Alpha is ignored.
double luminance(QRgb c)
{
    return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
}

// The PNG files of the resource table; a null size stands for "20 or 24 pixels square" (the
// indicator images whose size the table leaves open), -1 for any size.
struct ImageRow
{
    const char *name;
    // The width alone picks the rule in images(); the height is read only when the width is
    // positive.
    int width, height;
};

const ImageRow kImages[] = {
        {"logo.png", 500, 500},
        {"img_background.png", 2165, 919},
        {"open.png", 32, 32},
        {"save.png", 32, 32},
        {"ico_about.png", 32, 32},
        {"ico_help.png", 32, 32},
        {"btn_close_normal.png", 24, 24},
        {"btn_close_hover.png", 24, 24},
        {"btn_max_normal.png", 24, 24},
        {"btn_max_hover.png", 24, 24},
        {"btn_mix_normal.png", 24, 24},
        {"btn_mix_hover.png", 24, 24},
        {"btn_arrow_down_normal.png", -1, -1},
        {"icon_checkbox_checked.png", 20, 20},
        {"icon_checkbox_checked_disabled.png", 0, 0},
        {"icon_checkbox_checked_pressed.png", 0, 0},
        {"icon_checkbox_unchecked.png", 24, 24},
        {"icon_checkbox_unchecked_disabled.png", 0, 0},
        {"icon_checkbox_unchecked_pressed.png", 0, 0},
        {"icon_checkbox_indeterminate.png", 0, 0},
        {"icon_checkbox_indeterminate_disabled.png", 0, 0},
        {"icon_checkbox_indeterminate_pressed.png", 0, 0},
        {"icon_radiobutton_checked.png", 0, 0},
        {"icon_radiobutton_checked_disabled.png", 0, 0},
        {"icon_radiobutton_checked_pressed.png", 0, 0},
        {"icon_radiobutton_unchecked.png", 0, 0},
        {"icon_radiobutton_unchecked_disabled.png", 0, 0},
        {"icon_radiobutton_unchecked_pressed.png", 0, 0},
};

} // namespace

// Reads the sheet afresh on each call. When it cannot be opened the result is an empty array,
// which sheetIsAscii() rejects by its size check, sheetSelectors() by finding no match and
// sheetImagesExist() by a count of 0.
QByteArray tst_Resources::sheet()
{
    QFile f(kPrefix + QStringLiteral("darkstyle.css"));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void tst_Resources::images_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // The file name doubles as the row's tag, so a failure names the image.
    for (const ImageRow &row : kImages)
        QTest::newRow(row.name) << QString::fromLatin1(row.name) << row.width << row.height;
}

void tst_Resources::images()
{
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(int, height);

    QImageReader reader(kPrefix + name);
    // For a file that is missing or not readable as an image, format() is empty, so such a
    // resource already fails here.
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    if (width > 0) {
        QCOMPARE(image.size(), QSize(width, height));
    } else if (width == 0) {
        // A row with 0 accepts 20x20 or 24x24, but neither 22x22 nor 20x24.
        QCOMPARE(image.width(), image.height());
        QVERIFY2(image.width() == 20 || image.width() == 24, qPrintable(QString::number(image.width())));
    } else {
        QVERIFY(!image.size().isEmpty());
    }

    // Everything but the full-bleed background is drawn on transparency, so it sits on any strip.
    if (name != QLatin1String("img_background.png")) {
        // An alpha channel alone proves little, since a wholly opaque or a wholly empty image can
        // have one too. The scan below therefore asks for at least one pixel under half alpha (127
        // or less) and at least one at exactly 255.
        QVERIFY(image.hasAlphaChannel());
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        bool clear = false;
        bool solid = false;
        for (int y = 0; y < argb.height(); ++y) {
            for (int x = 0; x < argb.width(); ++x) {
                const int a = qAlpha(argb.pixel(x, y));
                clear = clear || a < 128;
                solid = solid || a == 255;
            }
        }
        QVERIFY2(clear, "no see-through pixel");
        QVERIFY2(solid, "no opaque pixel");
    }
}

void tst_Resources::nothingUnlisted()
{
    // The two files that are not PNGs and so have no row in kImages.
    QStringList expected {QStringLiteral("darkstyle.css"), QStringLiteral("logo.ico")};
    for (const ImageRow &row : kImages)
        expected << QString::fromLatin1(row.name);
    expected.sort();
    // Comparing whole lists works both ways: a file without a row fails, and so does a row without
    // a file. Both lists are sorted the same way because the table is not in directory order.
    QStringList actual = QDir(kPrefix).entryList(QDir::Files);
    actual.sort();
    QCOMPARE(actual, expected);
}

void tst_Resources::logoIcon()
{
    QImageReader reader(kPrefix + QStringLiteral("logo.ico"));
    QCOMPARE(reader.format(), QByteArray("ico"));
    QList<int> sizes;
    // An icon file holds several images, and each is read and checked in turn. With no images the
    // loop is skipped and the final size comparison fails on the empty list.
    for (int i = 0; i < reader.imageCount(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.width(), image.height());
        // The disc is transparent outside and the logo's blue inside.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(qAlpha(argb.pixel(0, 0)), 0);
        // The sample point is halfway across and a fifth of the way down: (8, 3) in the 16-pixel
        // image, (128, 51) in the 256-pixel one.
        const QRgb centre = argb.pixel(argb.width() / 2, argb.height() / 5);
        QCOMPARE(qAlpha(centre), 255);
        QVERIFY2(qBlue(centre) > qRed(centre) + 60, qPrintable(QString::number(centre, 16)));
        sizes << image.width();
    }
    // Sorting makes the order inside the file irrelevant. A missing, extra or repeated size still
    // changes the list and fails.
    std::sort(sizes.begin(), sizes.end());
    QCOMPARE(sizes, (QList<int> {16, 32, 48, 64, 256}));
}

void tst_Resources::backgroundMarks_data()
{
    QTest::addColumn<int>("mark");
    // The ends carry the coordinate origin and the pitch; the others catch marks rounded to
    // whole pixels (mark 1 lies 0.31 pixels off a whole pixel, mark 57 0.29).
    QTest::newRow("first (origin)") << 0;
    QTest::newRow("second") << 1;
    QTest::newRow("middle") << 29;
    QTest::newRow("second last") << kCells - 1;
    QTest::newRow("last") << kCells;
}

void tst_Resources::backgroundMarks()
{
    QFETCH(int, mark);
    const QImage board(kPrefix + QStringLiteral("img_background.png"));
    QCOMPARE(board.size(), QSize(2165, 919));

    // The position is computed from the two end marks rather than added up cell by cell. Mark 29
    // gives 52.9087 + 29 * 35.4 = 1079.5087, so px is 1079, and py is 59 for each mark.
    const double pitch = (kLastMarkX - kFirstMarkX) / kCells;
    const double x = kFirstMarkX + mark * pitch;
    const int px = int(std::floor(x));
    const int py = int(std::floor(kMarkY));

    // The mark is bright on a dark board: brighter than the inside of the cell below it.
    double markLum = 0;
    // A mark at a fractional position spreads over neighbouring pixels, so the brightest of a 2x2
    // block counts.
    for (int dy = 0; dy <= 1; ++dy)
        for (int dx = 0; dx <= 1; ++dx)
            markLum = std::max(markLum, luminance(board.pixel(px + dx, py + dy)));
    // Half a pitch right and down is the middle of a cell: mark 0 samples (70, 77). The last mark
    // has no cell on its right, so it looks left instead, at x = 2088.
    const int cx = int(std::floor(mark < kCells ? x + pitch / 2 : x - pitch / 2));
    const int cy = int(std::floor(kMarkY + pitch / 2));
    const double cellLum = luminance(board.pixel(cx, cy));
    // Two limits are needed: this one fails a board that is bright all over, the next one a board
    // that is dark all over.
    QVERIFY2(cellLum < 60, qPrintable(QString::number(cellLum)));
    QVERIFY2(markLum > cellLum + 120,
             qPrintable(QStringLiteral("mark %1, cell %2").arg(markLum).arg(cellLum)));

    // The vertical stroke through the mark is centred on the mark's sub-pixel x: the brightness
    // centroid of a row just above it (in the ruler, whose ground is even on both sides), over a
    // window of seven pixels, lies within 0.15 pixels.
    const int row = py - 3;
    // The darkest pixel of the window stands for the ground. Taking it off leaves only the
    // stroke's own light; otherwise the ground would pull the centroid towards the middle of the
    // window.
    double base = 255;
    for (int i = px - 3; i <= px + 3; ++i)
        base = std::min(base, luminance(board.pixel(i, row)));
    double sum = 0;
    double weighted = 0;
    for (int i = px - 3; i <= px + 3; ++i) {
        const double w = luminance(board.pixel(i, row)) - base;
        sum += w;
        // Pixel i covers i to i + 1, so its centre is i + 0.5. For mark 0, equal light in pixels
        // 52 and 53 gives (52.5 + 53.5) / 2 = 53.0, which is 0.09 from 52.9087 and passes. Without
        // the half pixel the result would be off by more than the tolerance.
        weighted += w * (i + 0.5);
    }
    // With no stroke in the window the sum would be 0 and the division below would give NaN; this
    // check stops before that.
    QVERIFY(sum > 100);
    const double centroid = weighted / sum;
    QVERIFY2(std::abs(centroid - x) < 0.15,
             qPrintable(QStringLiteral("centroid %1, mark %2").arg(centroid).arg(x)));
}

void tst_Resources::sheetIsAscii()
{
    const QByteArray css = sheet();
    // Also keeps an empty or cut-off sheet from passing because the loop had nothing to look at.
    QVERIFY(css.size() > 1000);
    // The cast to uchar is needed where char is signed: byte 0xE4 would read as -28 and slip under
    // the limit. Plain ASCII is also what lets the other tests decode the sheet as Latin-1 without
    // changing a character.
    for (int i = 0; i < css.size(); ++i)
        QVERIFY2(uchar(css[i]) < 0x80,
                 qPrintable(QStringLiteral("byte %1 at offset %2").arg(uchar(css[i])).arg(i)));
}

void tst_Resources::sheetSelectors_data()
{
    QTest::addColumn<QString>("selector");
    // Each entry is searched for literally, so quotes, inner spaces and spelling must equal those
    // in the sheet.
    const char *selectors[] = {
            // Property selectors the widgets use.
            "QFrame[IsNoBorder=\"true\"]",
            "QWidget[IsNoBorder=\"true\"]",
            "QFrame[Is1stMenu=\"true\"]",
            "QPushButton[IsMinButton=\"true\"]",
            "QPushButton[IsMaxButton=\"true\"]",
            "QPushButton[IsCloseButton=\"true\"]",
            "QLabel#m_qlStatus_MainGuide[IsCorrect=\"true\"]",
            "QLabel#m_qlStatus_MainGuide[IsCorrect=\"false\"]",
            "QLabel[IsDivideLine=\"true\"]",
            "QPushButton[IsOpenButton=\"true\"]",
            "QPushButton[IsSaveButton=\"true\"]",
            "QPushButton[IsAboutButton=\"true\"]",
            "QPushButton[IsHelpButton=\"true\"]",
            "QFrame[IsAboutFrame=\"true\"]",
            "QLabel[IsAboutFrameLabel=\"true\"]",
            "QFrame[IsTipFrame=\"true\"]",
            "QLabel[IsTipFrameLable=\"true\"]",
            // Object names.
            "QFrame#m_qfTittle_MainGuide",
            "QFrame#m_qfStatus_MainGuide",
            "QWidget#windowFrame",
            "QWidget#windowTitlebar",
            "QWidget#windowContent",
            "QLabel#titleText",
            "QToolButton#minimizeButton",
            "QToolButton#maximizeButton",
            "QToolButton#restoreButton",
            "QToolButton#close-button",
            // Types.
            "QToolTip",
            "QPushButton",
            "QCheckBox",
            "QCheckBox::indicator:checked",
            "QCheckBox::indicator:unchecked",
            "QCheckBox::indicator:indeterminate",
            "QGraphicsView",
            "QScrollBar:vertical",
            "QScrollBar:horizontal",
            "QScrollBar::handle:vertical",
            "QFileDialog QComboBox::down-arrow",
    };
    for (const char *s : selectors)
        QTest::newRow(s) << QString::fromLatin1(s);
}

void tst_Resources::sheetSelectors()
{
    QFETCH(QString, selector);
    QString css = QString::fromLatin1(sheet());
    // Without this a selector that is only mentioned in a comment would count, and a comment
    // between two rules would hide the selector after it. The lazy match ends at the first closing
    // mark, and the dot option lets a comment span lines.
    css.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"),
                                  QRegularExpression::DotMatchesEverythingOption));
    // The selector on its own, as one entry of a rule's selector list.
    const QRegularExpression rule(QStringLiteral("(^|[,}])\\s*") + QRegularExpression::escape(selector)
                                  + QStringLiteral("\\s*[{,]"));
    // The pattern wants the start of the sheet, a comma or a closing brace before the selector,
    // and a brace or comma after it. So "QPushButton" is found in "QPushButton {" but not in
    // "QPushButton:hover {" or "QFrame QPushButton {". Escaping keeps the brackets of property
    // selectors from acting as a character class.
    QVERIFY2(rule.match(css).hasMatch(), qPrintable(selector));
}

void tst_Resources::sheetImagesExist()
{
    const QString css = QString::fromLatin1(sheet());
    const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    int count = 0;
    // The capture is the text between the parentheses: "url(:/darkstyle/open.png)" yields
    // ":/darkstyle/open.png". A quoted path would keep its quotes and fail the prefix check. The
    // loop counts uses, so an image named twice counts twice.
    for (auto it = url.globalMatch(css); it.hasNext(); ++count) {
        const QString path = it.next().captured(1).trimmed();
        QVERIFY2(path.startsWith(kPrefix), qPrintable(path));
        QVERIFY2(!QImage(path).isNull(), qPrintable(path));
    }
    // The title, menu and frameless buttons, nine check-box and six radio-button states, the arrow.
    QVERIFY2(count >= 25, qPrintable(QString::number(count)));
}

namespace {
// A Qt message handler is a plain function without a context argument, so the list it fills has to
// be reachable through a global. It is set only while collect() is installed.
QStringList *g_messages = nullptr;
void collect(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    // Takes messages of each type, so even a debug line fails sheetParses().
    g_messages->append(msg);
}
} // namespace

void tst_Resources::sheetParses()
{
    // Qt reports a sheet it cannot parse only as a warning when a widget is first polished.
    QStringList messages;
    // The pointer is set before the handler is installed and cleared after the old one is back; in
    // another order a message could reach collect() with a null list.
    g_messages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    qApp->setStyleSheet(QString::fromLatin1(sheet()));
    {
        // The inner scope destroys the widgets while the sheet is still set and messages are still
        // collected.
        QWidget top;
        auto *label = new QLabel(QStringLiteral("x"), &top);
        label->setObjectName(QStringLiteral("m_qlStatus_MainGuide"));
        // Set before polishing, because property selectors are matched when the widget is
        // polished. Together with the object name it brings the IsCorrect="true" rule into play.
        label->setProperty("IsCorrect", true);
        new QPushButton(QStringLiteral("x"), &top);
        new QCheckBox(QStringLiteral("x"), &top);
        top.ensurePolished();
        for (QWidget *w : top.findChildren<QWidget *>())
            w->ensurePolished();
        // Renders the widgets without showing them, so that messages raised only while painting
        // are collected too.
        top.grab();
    }
    qInstallMessageHandler(previous);
    g_messages = nullptr;
    // Clearing the application-wide sheet comes before the check, since QVERIFY2 returns from the
    // function on failure and the sheet would then style the tests that follow.
    qApp->setStyleSheet(QString());
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

void tst_Resources::generatorReproducesImages_data()
{
    QTest::addColumn<QString>("withoutFeatures");
    // Qt chooses its raster paths by the processor's features when it starts; turning the newer
    // ones off (QT_NO_CPU_FEATURE) draws here as an older processor would.
    QTest::newRow("this processor") << QString();
    QTest::newRow("without AVX-512") << QStringLiteral("avx512f");
    QTest::newRow("without AVX2") << QStringLiteral("avx2 avx512f");
    QTest::newRow("without SSE4.1") << QStringLiteral("sse4.1 sse4.2 avx2 avx512f");
    QTest::newRow("SSE2 only") << QStringLiteral("sse3 ssse3 sse4.1 sse4.2 avx avx2 avx512f fma f16c");
}

void tst_Resources::generatorReproducesImages()
{
    // The committed images are the generator's output: drawn again, on any processor, they are
    // alike within the raster engine's rounding (TestSupport::drawnAlike).
    QFETCH(QString, withoutFeatures);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess gen;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (withoutFeatures.isEmpty())
        env.remove(QStringLiteral("QT_NO_CPU_FEATURE"));
    else
        env.insert(QStringLiteral("QT_NO_CPU_FEATURE"), withoutFeatures);
    gen.setProcessEnvironment(env);
    gen.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gen.start(QStringLiteral(TARNWICK_RESGEN), {QStringLiteral("--resources"), out.path()});
    QVERIFY2(gen.waitForFinished(120000), "resgen did not finish");
    QCOMPARE(gen.exitStatus(), QProcess::NormalExit);
    QCOMPARE(gen.exitCode(), 0);

    for (const ImageRow &row : kImages) {
        const QString name = QString::fromLatin1(row.name);
        const QImage drawn(out.filePath(name));
        QVERIFY2(!drawn.isNull(), qPrintable(name));
        QString why;
        QVERIFY2(TestSupport::drawnAlike(drawn, QImage(kPrefix + name), &why),
                 qPrintable(name + QStringLiteral(": ") + why));
    }
    // The icon file holds the same logo at five sizes, in the same order.
    QImageReader drawnIco(out.filePath(QStringLiteral("logo.ico")));
    QImageReader committedIco(kPrefix + QStringLiteral("logo.ico"));
    QCOMPARE(drawnIco.imageCount(), committedIco.imageCount());
    for (int i = 0; i < committedIco.imageCount(); ++i) {
        QVERIFY(drawnIco.jumpToImage(i));
        QVERIFY(committedIco.jumpToImage(i));
        const QImage drawn = drawnIco.read();
        const QImage committed = committedIco.read();
        QVERIFY2(!drawn.isNull(), qPrintable(drawnIco.errorString()));
        QString why;
        QVERIFY2(TestSupport::drawnAlike(drawn, committed, &why),
                 qPrintable(QStringLiteral("logo.ico at %1 pixels: %2").arg(committed.width()).arg(why)));
    }
}

namespace {

// The image's most frequent opaque colour moved by delta levels in each channel, every pixel of
// it: what a one-line change of that colour in the generator does to its flat areas.
QImage recoloured(const QImage &source, int delta)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QMap<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                ++counts[image.pixel(x, y)];
    QRgb key = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            key = it.key();
        }
    }
    const QRgb changed = qRgb(qBound(0, qRed(key) + delta, 255), qBound(0, qGreen(key) + delta, 255),
                              qBound(0, qBlue(key) + delta, 255));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == key)
                image.setPixel(x, y, changed);
    return image;
}

} // namespace

void tst_Resources::drawnAlikeCatchesChanges_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("alike");
    // What another processor does: one level, in a few scattered pixels.
    QTest::newRow("logo, one level in one pixel of a hundred") << "logo.png"
                                                               << "scattered" << true;
    // What a change of the generator does.
    QTest::newRow("logo, its outline colour three levels lighter") << "logo.png"
                                                                   << "recolour 3" << false;
    QTest::newRow("board, its ground one level lighter") << "img_background.png"
                                                         << "recolour 1" << false;
    QTest::newRow("check box, its fill colour ten levels darker") << "icon_checkbox_checked.png"
                                                                  << "recolour -10" << false;
    QTest::newRow("logo, one pixel white") << "logo.png"
                                           << "pixel" << false;
    QTest::newRow("logo, moved right by a pixel") << "logo.png"
                                                  << "shift" << false;
}

void tst_Resources::drawnAlikeCatchesChanges()
{
    QFETCH(QString, name);
    QFETCH(QString, change);
    QFETCH(bool, alike);
    const QImage committed = QImage(kPrefix + name).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!committed.isNull());
    QImage changed = committed;
    if (change == QLatin1String("scattered")) {
        for (int y = 0; y < changed.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(changed.scanLine(y));
            for (int x = 0; x < changed.width(); ++x) {
                if ((y * changed.width() + x) % 100 == 0 && qAlpha(line[x]) == 255) {
                    const int r = qRed(line[x]);
                    line[x] = qRgba(r > 0 ? r - 1 : 1, qGreen(line[x]), qBlue(line[x]), 255);
                }
            }
        }
    } else if (change.startsWith(QLatin1String("recolour "))) {
        changed = recoloured(committed, change.mid(9).toInt());
    } else if (change == QLatin1String("pixel")) {
        changed.setPixel(250, 250, qRgb(255, 255, 255));
    } else if (change == QLatin1String("shift")) {
        changed.fill(Qt::transparent);
        QPainter p(&changed);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(1, 0, committed);
    }
    QVERIFY(changed != committed);
    QString why;
    QCOMPARE(TestSupport::drawnAlike(changed, committed, &why), alike);
    if (!alike)
        QVERIFY2(!why.isEmpty(), "no reason given");
}

void tst_Resources::samples_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("femur") << QStringLiteral("sample-1-femur.jpg");
    QTest::newRow("tibia") << QStringLiteral("sample-2-tibia.jpg");
    QTest::newRow("knee") << QStringLiteral("sample-3-knee.jpg");
}

void tst_Resources::samples()
{
    // The sample radiographs beside the sources: JPEGs of a few megapixels that stay small
    // enough to keep in the repository.
    QFETCH(QString, name);
    // Read from the source tree, not from the resources. If the variable is unset the path starts
    // at "/samples/" and the next check reports it.
    const QString path = qEnvironmentVariable("TARNWICK_SOURCE_DIR") + QStringLiteral("/samples/") + name;
    const QFileInfo info(path);
    QVERIFY2(info.isFile(), qPrintable(path));
    // The limit is 1,572,864 bytes, or 1.5 MiB.
    QVERIFY2(info.size() < 1536 * 1024, qPrintable(QString::number(info.size())));
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    // One factor is widened first so that the product is computed in 64 bits. 2000 x 2000 just
    // passes, 1999 x 2000 does not.
    QVERIFY(qint64(image.width()) * image.height() >= 4000000);
    // Not a flat picture: the bone is far brighter than the film beside it.
    int darkest = 255;
    int brightest = 0;
    // A coarse grid is enough to find both extremes: a 2000 x 2000 picture needs 55 * 55 = 3025
    // samples in place of four million.
    for (int y = 0; y < image.height(); y += 37) {
        for (int x = 0; x < image.width(); x += 37) {
            const int g = qGray(image.pixel(x, y));
            darkest = std::min(darkest, g);
            brightest = std::max(brightest, g);
        }
    }
    QVERIFY2(brightest - darkest > 150, qPrintable(QStringLiteral("%1..%2").arg(darkest).arg(brightest)));
}

TARNWICK_TEST_MAIN(tst_Resources)
#include "tst_resources.moc"
