// Brightness, contrast and inversion of one picture: the window's lookup table, the screen copy
// it is applied to (8-bit pictures and full-depth levels), and the right-click menu with its
// dialog, driven as a user drives them.

#include "items/DisplayAdjustDialog.h"
#include "items/PictureGraphicItem.h"
#include "tests/support/TestSupport.h"
#include "workspace/basics/DisplaySettings.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// One picture shown 1:1 in a view: one source pixel per item unit and per device pixel.
struct Shown
{
    explicit Shown(const QImage &image)
    {
        picture = new PictureGraphicItem;
        picture->setRect(QRectF(0, 0, image.width(), image.height()), true);
        picture->setImage(QImage(image));
        scene.addItem(picture);
        scene.setSceneRect(QRectF(-20, -20, image.width() + 40, image.height() + 40));
        view.setScene(&scene);
        view.resize(image.width() + 80, image.height() + 80);
        view.show();
    }

    // The picture's pixels as painted (at its opacity, over black), one per source pixel.
    QImage render()
    {
        const QSize size = picture->pixmap().size();
        QImage out(size, QImage::Format_RGB32);
        out.fill(Qt::black);
        QPainter painter(&out);
        scene.render(&painter, QRectF(out.rect()), QRectF(QPointF(0, 0), size), Qt::IgnoreAspectRatio);
        return out;
    }

    // Right click on the picture's centre, delivered to the view as the window system sends it.
    void rightClick()
    {
        const QPoint at = view.mapFromScene(picture->rect().center());
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &event);
    }

    QGraphicsScene scene;
    QGraphicsView view;
    PictureGraphicItem *picture; // owned by the scene
};

QImage greyRamp(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v = (x * 255 / (width - 1) + y) % 256;
            image.setPixel(x, y, qRgb(v, 255 - v, v / 2));
        }
    return image;
}

// A picture with many colours, and with transparent parts where alpha is set (then
// premultiplied, as a pixmap holds it).
QImage colourful(int width, int height, bool alpha)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgba((x * 7 + y) % 256, (y * 5 + x / 3) % 256, (x + y * 3) % 256,
                                 alpha ? (x / 4 + y * 2) % 256 : 255));
    return alpha ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied) : image;
}

// Each colour channel of image through settings' table; a premultiplied image's unpremultiplied
// channels, premultiplied again.
QImage throughTable(const QImage &image, const DisplaySettings &settings)
{
    const QVector<unsigned char> table = settings.table(0, 1, 256, false);
    QImage out = image;
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const bool alpha = out.format() == QImage::Format_ARGB32_Premultiplied;
            const QRgb c = alpha ? qUnpremultiply(line[x]) : line[x];
            const QRgb t = qRgba(table[qRed(c)], table[qGreen(c)], table[qBlue(c)], qAlpha(c));
            line[x] = alpha ? qPremultiply(t) : t;
        }
    }
    return out;
}

// A picture of source's size scaled into rect's size, turned by angle about its centre, in a
// scene of its own, rendered over black around it at scale device pixels per unit.
struct Placed
{
    Placed(const QSizeF &rect, double angle)
    {
        picture = new PictureGraphicItem;
        picture->setRect(QRectF(QPointF(0, 0), rect), true);
        picture->setAngle(angle, picture->rotationCentre());
        picture->setRect(QRectF(QPointF(0, 0), rect), false);
        picture->setPos(30.3, 20.6);
        scene.addItem(picture);
    }

    QImage render(double scale)
    {
        const QRectF around = picture->sceneBoundingRect().adjusted(-4, -4, 4, 4);
        QImage out((around.size() * scale).toSize(), QImage::Format_RGB32);
        out.fill(Qt::black);
        QPainter painter(&out);
        scene.render(&painter, QRectF(out.rect()), around, Qt::IgnoreAspectRatio);
        return out;
    }

    QGraphicsScene scene;
    PictureGraphicItem *picture; // owned by the scene
};

} // namespace

class tst_PictureDisplay : public QObject
{
    Q_OBJECT

private slots:
    void levels_data();
    void levels();
    void eightBitCopy();
    void fullDepthCopy();
    void adjustedAnyPlacement_data();
    void adjustedAnyPlacement();
    void contextMenu();
    void dialogAppliesLive_data();
    void dialogAppliesLive();
    void dialogNumberBeyondItsRange_data();
    void dialogNumberBeyondItsRange();
};

void tst_PictureDisplay::levels_data()
{
    QTest::addColumn<double>("centre");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("invert"); // the user's 反相
    QTest::addColumn<bool>("flip"); // MONOCHROME1
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("level");

    QTest::newRow("full range keeps 0") << 127.5 << 256.0 << false << false << 0.0 << 0;
    QTest::newRow("full range keeps 128") << 127.5 << 256.0 << false << false << 128.0 << 128;
    QTest::newRow("full range keeps 255") << 127.5 << 256.0 << false << false << 255.0 << 255;
    QTest::newRow("full range inverted: the exact negative")
            << 127.5 << 256.0 << true << false << 10.0 << 245;
    QTest::newRow("below the window") << 2000.0 << 1000.0 << false << false << 1499.0 << 0;
    QTest::newRow("above the window") << 2000.0 << 1000.0 << false << false << 2500.0 << 255;
    QTest::newRow("inside, truncated") << 2000.0 << 1000.0 << false << false << 2000.0 << 127;
    QTest::newRow("MONOCHROME1: turned over before truncation")
            << 2000.0 << 1000.0 << false << true << 2000.0 << 127;
    QTest::newRow("MONOCHROME1 inverted by the user") << 2000.0 << 1000.0 << true << true << 2000.0 << 128;
    QTest::newRow("MONOCHROME1 below the window is white") << 2000.0 << 1000.0 << false << true << 0.0 << 255;
    QTest::newRow("negative values") << -500.0 << 400.0 << false << false << -600.0 << 63;
    QTest::newRow("width 1 is a threshold, below") << 100.0 << 1.0 << false << false << 99.5 << 0;
    QTest::newRow("width 1 is a threshold, above") << 100.0 << 1.0 << false << false << 99.6 << 255;
    QTest::newRow("width below 1 counts as 1") << 100.0 << 0.0 << false << false << 99.6 << 255;
}

void tst_PictureDisplay::levels()
{
    QFETCH(double, centre);
    QFETCH(double, width);
    QFETCH(bool, invert);
    QFETCH(bool, flip);
    QFETCH(double, value);
    QFETCH(int, level);
    const DisplaySettings settings {centre, width, invert};
    QCOMPARE(settings.level(value, flip), level);
    const QVector<unsigned char> table = settings.table(value - 3, 1.5, 5, flip);
    QCOMPARE(int(table.at(2)), level);
}

// An 8-bit picture: the table goes over each channel of what is shown; restoring gives back
// exactly the picture as it was.
void tst_PictureDisplay::eightBitCopy()
{
    const QImage image = greyRamp(256, 40);
    Shown s(image);
    const QImage plain = s.render();
    for (const DisplaySettings &settings :
         {DisplaySettings {127.5, 256, true}, DisplaySettings {64, 64, false}}) {
        s.picture->setDisplaySettings(settings);
        QImage expected = image;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                expected.setPixel(x, y,
                                  qRgb(settings.level(qRed(c), false), settings.level(qGreen(c), false),
                                       settings.level(qBlue(c), false)));
            }
        QCOMPARE(s.render(), Shown(expected).render());
    }
    s.picture->setDisplaySettings(DisplaySettings::fullRange());
    QCOMPARE(s.render(), plain);
}

// Full-depth levels: a narrow window inside a 16-bit range is computed from the levels, so it
// shows grey steps the 8-bit picture does not have.
void tst_PictureDisplay::fullDepthCopy()
{
    const int w = 300;
    const int h = 20;
    const double first = -1000;
    PictureDetails details;
    details.dicom = true;
    details.levels = QImage(w, h, QImage::Format_Grayscale16);
    details.levelFirst = first;
    details.levelStep = 1;
    details.levelCount = 60000;
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<quint16 *>(details.levels.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = quint16(30000 + x + y * w);
    }
    details.original = {first + 30000 + 3000, 60000, false};
    auto through = [&](const DisplaySettings &settings, bool flip) {
        QImage out(w, h, QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out.scanLine(y)[x] = uchar(settings.level(first + 30000 + x + y * w, flip));
        return out;
    };
    // The 8-bit picture at the file's wide window: only a few grey steps over these levels.
    Shown s(through(details.original, false));
    s.picture->setDetails(details);
    QCOMPARE(s.picture->displaySettings(), details.original);

    const DisplaySettings narrow {first + 30000 + 3000, 6000, false};
    s.picture->setDisplaySettings(narrow);
    const QImage shown = s.render();
    const QImage expected = through(narrow, false);
    QCOMPARE(shown, Shown(expected).render());
    auto greys = [](const QImage &image) {
        QSet<int> seen;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                seen.insert(qRed(image.pixel(x, y)));
        return seen.size();
    };
    QVERIFY2(greys(shown) > 150, qPrintable(QString::number(greys(shown))));
    QVERIFY2(greys(s.picture->pixmap().toImage()) < 30, "the 8-bit picture has as many steps");

    // MONOCHROME1 levels are shown turned over, and 反相 turns them back (to within the one level
    // of truncation the library's rendering has).
    details.monochrome1 = true;
    s.picture->setDetails(details);
    s.picture->setDisplaySettings(narrow);
    QCOMPARE(s.render(), Shown(through(narrow, true)).render());
}

void tst_PictureDisplay::adjustedAnyPlacement_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSizeF>("rect");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("scale"); // device pixels per scene unit
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<bool>("levels"); // full-depth levels, shown through a narrow window
    const QSize odd(1003, 701); // rows enough for the copy to be filled on several threads
    QTest::newRow("unturned 1:1, odd size") << odd << QSizeF(odd) << 0.0 << 1.0 << false << false;
    QTest::newRow("unturned, zoomed 0.61") << odd << QSizeF(odd) << 0.0 << 0.61 << false << false;
    QTest::newRow("unturned, magnified 1.7")
            << QSize(301, 203) << QSizeF(433.3, 290.1) << 0.0 << 1.7 << false << false;
    QTest::newRow("turned 30") << odd << QSizeF(odd) << 30.0 << 1.0 << false << false;
    QTest::newRow("turned 339, zoomed 0.73")
            << odd << QSizeF(800.5, 559.7) << 339.0 << 0.73 << false << false;
    QTest::newRow("turned 90") << QSize(301, 203) << QSizeF(301, 203) << 90.0 << 1.0 << false << false;
    QTest::newRow("transparent parts, unturned") << odd << QSizeF(odd) << 0.0 << 1.0 << true << false;
    QTest::newRow("transparent parts, turned 30") << odd << QSizeF(odd) << 30.0 << 0.8 << true << false;
    QTest::newRow("levels, unturned") << odd << QSizeF(odd) << 0.0 << 1.0 << false << true;
    QTest::newRow("levels, turned 200") << odd << QSizeF(odd) << 200.0 << 0.9 << false << true;
}

// Wherever and however turned a picture is shown, its adjusted display is what a picture of its
// pixels through the table shows: the table is applied to the same source pixel that is shown,
// the outline's partly covered pixels included, on every row.
void tst_PictureDisplay::adjustedAnyPlacement()
{
    QFETCH(QSize, source);
    QFETCH(QSizeF, rect);
    QFETCH(double, angle);
    QFETCH(double, scale);
    QFETCH(bool, alpha);
    QFETCH(bool, levels);

    const DisplaySettings settings {100, 120, true};
    Placed adjusted(rect, angle);
    Placed expected(rect, angle);
    if (levels) {
        PictureDetails details;
        details.levels = QImage(source, QImage::Format_Grayscale16);
        details.levelFirst = 0;
        details.levelStep = 1;
        details.levelCount = 4096;
        QImage grey(source, QImage::Format_Grayscale8);
        QImage shown(source, QImage::Format_Grayscale8);
        const QVector<unsigned char> table = settings.table(0, 1, 4096, false);
        for (int y = 0; y < source.height(); ++y) {
            auto *line = reinterpret_cast<quint16 *>(details.levels.scanLine(y));
            for (int x = 0; x < source.width(); ++x) {
                line[x] = quint16((x * 5 + y * 3) % 4096);
                grey.scanLine(y)[x] = uchar(line[x] / 16);
                shown.scanLine(y)[x] = table[line[x]];
            }
        }
        details.original = {2048, 4096, false};
        adjusted.picture->setImage(std::move(grey));
        adjusted.picture->setDetails(details);
        expected.picture->setImage(std::move(shown));
    } else {
        const QImage image = colourful(source.width(), source.height(), alpha);
        adjusted.picture->setImage(QImage(image));
        expected.picture->setImage(throughTable(image, settings));
    }
    const QImage plain = adjusted.render(scale);
    adjusted.picture->setDisplaySettings(settings);
    const QImage shown = adjusted.render(scale);
    QVERIFY(TestSupport::largestDifference(shown, plain) > 100);
    QCOMPARE(TestSupport::largestDifference(shown, expected.render(scale)), 0);
    QVERIFY(!adjusted.picture->screenCopySize().isEmpty());
}

void tst_PictureDisplay::contextMenu()
{
    const QImage image = greyRamp(200, 120);
    Shown s(image);
    const QImage plain = s.render();
    const QStringList all {QStringLiteral("亮度/对比度…"), QStringLiteral("反相"),
                           QStringLiteral("恢复原始显示")};
    QStringList seen;
    {
        TestSupport::WidgetAnswer<QMenu> answer(
                [&](QMenu *menu) { TestSupport::chooseAction(menu, QStringLiteral("反相"), &seen); });
        s.rightClick();
        QVERIFY(answer.seen());
    }
    QCOMPARE(seen, QStringList({all.at(0), all.at(1), all.at(2) + QStringLiteral(" (off)")}));
    QCOMPARE(s.picture->displaySettings(), DisplaySettings({127.5, 256, true}));
    QVERIFY(s.render() != plain);

    seen.clear();
    {
        TestSupport::WidgetAnswer<QMenu> answer(
                [&](QMenu *menu) { TestSupport::chooseAction(menu, QStringLiteral("恢复原始显示"), &seen); });
        s.rightClick();
        QVERIFY(answer.seen());
    }
    QCOMPARE(seen, all);
    QCOMPARE(s.picture->displaySettings(), DisplaySettings::fullRange());
    QCOMPARE(s.render(), plain);

    // Locked pictures keep their menu: it changes only what is shown.
    s.picture->setEditable(false);
    seen.clear();
    {
        TestSupport::WidgetAnswer<QMenu> answer(
                [&](QMenu *menu) { TestSupport::chooseAction(menu, QStringLiteral("反相"), &seen); });
        s.rightClick();
        QVERIFY(answer.seen());
    }
    QVERIFY(s.picture->displaySettings().invert);
}

void tst_PictureDisplay::dialogAppliesLive_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted: the change stays") << true;
    QTest::newRow("cancelled: the display goes back") << false;
}

void tst_PictureDisplay::dialogAppliesLive()
{
    QFETCH(bool, accept);
    Shown s(greyRamp(200, 120));
    s.picture->setDisplaySettings({127.5, 256, true});
    const DisplaySettings before = s.picture->displaySettings();
    QList<DisplaySettings> live;
    double startCentre = -1;
    double startWidth = -1;
    TestSupport::WidgetAnswer<DisplayAdjustDialog> dialogAnswer([&](DisplayAdjustDialog *dialog) {
        auto *centre = dialog->findChild<QSlider *>(QStringLiteral("m_qsCentre_DisplayAdjust"));
        auto *width = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("m_qdWidth_DisplayAdjust"));
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        if (!centre || !width || !buttons) {
            dialog->reject();
            return;
        }
        startCentre = centre->value();
        startWidth = width->value();
        QTest::keyClick(centre, Qt::Key_PageUp); // one page step up
        live.append(s.picture->displaySettings());
        width->selectAll();
        QTest::keyClicks(width, QStringLiteral("40"));
        live.append(s.picture->displaySettings());
        QTest::mouseClick(buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                          Qt::LeftButton);
    });
    QStringList seen;
    {
        TestSupport::WidgetAnswer<QMenu> answer(
                [&](QMenu *menu) { TestSupport::chooseAction(menu, QStringLiteral("亮度/对比度…"), &seen); });
        s.rightClick();
        QVERIFY(answer.seen());
    }
    QVERIFY(dialogAnswer.seen());
    QCOMPARE(startCentre, 128.0); // the slider's nearest step to 127.5
    QCOMPARE(startWidth, 256.0);
    QCOMPARE(live.size(), 2);
    QCOMPARE(live.at(0), DisplaySettings({138, 256, true})); // inversion carried through
    QCOMPARE(live.at(1), DisplaySettings({138, 40, true}));
    QCOMPARE(s.picture->displaySettings(), accept ? live.at(1) : before);
}

void tst_PictureDisplay::dialogNumberBeyondItsRange_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("expected"); // the value after Enter
    QTest::addColumn<bool>("refused");
    // A 0-255 picture: centre 0 - 255, width 1 - 512; starting at centre 128, width 256.
    QTest::newRow("centre in range") << "Centre"
                                     << "200" << 200.0 << false;
    QTest::newRow("centre 999999") << "Centre"
                                   << "999999" << 128.0 << true;
    QTest::newRow("centre below its range") << "Centre"
                                            << "-40" << 128.0 << true;
    QTest::newRow("width in range") << "Width"
                                    << "400" << 400.0 << false;
    QTest::newRow("width 999999") << "Width"
                                  << "999999" << 256.0 << true;
    QTest::newRow("width 0") << "Width"
                             << "0" << 256.0 << true;
}

// Each number says its range; one typed beyond it is neither cut to another number nor taken,
// and the dialog says so beside it.
void tst_PictureDisplay::dialogNumberBeyondItsRange()
{
    QFETCH(QString, role);
    QFETCH(QString, typed);
    QFETCH(double, expected);
    QFETCH(bool, refused);
    DisplaySettings start;
    start.centre = 128;
    start.width = 256;
    DisplayAdjustDialog dialog(start, 0, 255);
    dialog.show();
    auto *number = dialog.findChild<QDoubleSpinBox *>(QStringLiteral("m_qd%1_DisplayAdjust").arg(role));
    QVERIFY(number);
    const QString range
            = role == QLatin1String("Centre") ? QStringLiteral("0.0 – 255.0") : QStringLiteral("1.0 – 512.0");

    number->setFocus();
    number->selectAll();
    QTest::keyClicks(number, typed);
    QTest::keyClick(number, Qt::Key_Return);
    // Not a shortened 99 or 999 nor a bound it was clamped to: the number typed, or the one before.
    QCOMPARE(number->value(), expected);
    QCOMPARE(role == QLatin1String("Centre") ? dialog.settings().centre : dialog.settings().width, expected);
    auto *hint = dialog.findChild<QLabel *>(QStringLiteral("m_ql%1Range_DisplayAdjust").arg(role));
    QVERIFY(hint && !hint->isHidden());
    QVERIFY2(number->toolTip().contains(range), qPrintable(number->toolTip()));
    QCOMPARE(hint->text().contains(QStringLiteral("超出")), refused);
    if (refused)
        QVERIFY2(hint->text().contains(typed) && hint->text().contains(range), qPrintable(hint->text()));
    QVERIFY(hint->text().contains(range));
}

TARNWICK_TEST_MAIN(tst_PictureDisplay)
#include "tst_picturedisplay.moc"
