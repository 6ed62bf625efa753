/*
 * Checks that the dark style takes over an application already running with another style, and
 * gives widgets the expected palette, font and sheet look. main() starts the application and hands
 * the earlier style's name to the test object; initTestCase() then installs the dark style once,
 * and the later slots rely on that shared state. Palette and font are read back directly, while
 * the sheet is judged by drawing widgets to an image and counting pixels near a colour.
 * missingSheet() unloads the sheet's resource, so it has to stay last in the declaration order,
 * which is the order Qt Test runs slots in.
 */
#include "shell/DarkStyle.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QStyleFactory>
#include <QToolButton>

#include <memory>

#include <utility>
#include <vector>

// The dark style as the program installs it: after the application object exists, which here
// was started with the toolkit option "-style windows" (see main below), so every test also
// shows that a style given on the command line does not win over the dark style.
class tst_DarkStyle : public QObject
{
    Q_OBJECT

public:
    // The name has to be read in main(), because initTestCase() replaces the earlier style before
    // a test slot can look at it.
    explicit tst_DarkStyle(QString styleBefore)
        : m_styleBefore(std::move(styleBefore))
    {
    }

private slots:
    void initTestCase();
    void commandLineStyleOverridden();
    void palette_data();
    void palette();
    void unlistedRolesKept();
    void applicationFont();
    void plainLabel();
    void pushButtonText_data();
    void pushButtonText();
    void statusColourFollowsProperty();
    void sheetImages_data();
    void sheetImages();
    void eachStyleOwnsItsFusionBase();
    void missingSheet(); // last: it takes the sheet away

private:
    QString m_styleBefore;
};

namespace {

// The window background, then the status line's text colours: green while IsCorrect is true,
// orange-red while it is false. In decimal those two are (28, 214, 108) and (255, 70, 0).
const QColor kWindow(45, 48, 52);
const QColor kGreen(0x1C, 0xD6, 0x6C);
const QColor kOrange(0xFF, 0x46, 0x00);

// Finds the dark style in either arrangement, or returns null. With a sheet set, the cast fails on
// the outer style and the search goes through its children, where Qt puts the wrapped style; once
// missingSheet() has emptied the sheet, the cast alone succeeds.
DarkStyle *installedDarkStyle()
{
    // Once the application has a style sheet, its style is a sheet style wrapping ours.
    QStyle *style = QApplication::style();
    if (auto *dark = qobject_cast<DarkStyle *>(style))
        return dark;
    return style ? style->findChild<DarkStyle *>() : nullptr;
}

// The largest difference in a single channel, so a tolerance limits red, green and blue
// separately; alpha is ignored. For (150, 151, 153) against (45, 48, 52) the differences are 105,
// 103 and 101, which gives 105.
int distance(QRgb a, const QColor &b)
{
    return std::max(
            {std::abs(qRed(a) - b.red()), std::abs(qGreen(a) - b.green()), std::abs(qBlue(a) - b.blue())});
}

int countNear(const QImage &image, const QColor &colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += distance(image.pixel(x, y), colour) <= tolerance ? 1 : 0;
    return n;
}

QImage grabbed(QWidget &w)
{
    // The widgets are never shown here, so polishing is forced before drawing. RGB32 then gives
    // each image the same opaque format, whatever format the grab had.
    w.ensurePolished();
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What the program does after changing a property the sheet keys on.
void repolish(QWidget &w)
{
    // Sheet rules that depend on a property are matched while a widget is polished. Setting the
    // property alone would leave the old colour in place, so the old result is dropped and the
    // rules are matched again.
    w.style()->unpolish(&w);
    w.style()->polish(&w);
}

// The most frequent colour among the most opaque pixels of a resource image: a widget that
// shows the image shows this colour.
QColor keyColour(const QString &resource)
{
    // Works in two passes: the first finds the highest alpha in the image, the second counts
    // colours only among pixels with that alpha. Softer edge pixels, which would blend with the
    // background when drawn, are left out. An image that fails to load has no pixels, so the
    // result is an invalid colour, which sheetImages() checks for.
    const QImage image = QImage(resource).convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque = std::max(opaque, qAlpha(image.pixel(x, y)));
    QMap<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == opaque)
                ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int most = 0;
    // The map is walked in ascending colour value and only a larger count replaces the best, so on
    // a tie the smaller value wins.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return most ? QColor::fromRgb(best) : QColor();
}

} // namespace

void tst_DarkStyle::initTestCase()
{
    // The application takes ownership of the style. Setting it also polishes the application,
    // which is what brings in the palette, font and sheet the later slots look at.
    QApplication::setStyle(new DarkStyle);
}

void tst_DarkStyle::commandLineStyleOverridden()
{
    // The option did take effect before the dark style was installed...
    QCOMPARE(m_styleBefore, QStringLiteral("windows"));
    // ...and the application now renders with a DarkStyle over Fusion, not with that style.
    DarkStyle *dark = installedDarkStyle();
    QVERIFY(dark);
    QVERIFY(dark->baseStyle());
    QCOMPARE(dark->baseStyle()->objectName(), QStringLiteral("fusion"));
    // The cast in installedDarkStyle() would accept a subclass as well, so the exact class name is
    // compared too.
    QCOMPARE(QString::fromLatin1(dark->metaObject()->className()), QStringLiteral("DarkStyle"));
}

void tst_DarkStyle::palette_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("role");
    QTest::addColumn<QColor>("colour");

    const QColor grey(127, 127, 127);
    // Each entry becomes three rows, one per colour group, so the 15 roles give 45. Highlight
    // expects (16, 20, 22) in the active and inactive rows and (80, 80, 80) in the disabled one;
    // Window leaves its last field invalid and so expects kWindow in all three.
    const struct
    {
        const char *name;
        QPalette::ColorRole role;
        QColor all;
        QColor disabled; // invalid: as for all groups
    } roles[] = {
            {"Window", QPalette::Window, kWindow, QColor()},
            {"WindowText", QPalette::WindowText, Qt::white, grey},
            {"Base", QPalette::Base, QColor(42, 42, 42), QColor()},
            {"AlternateBase", QPalette::AlternateBase, QColor(66, 66, 66), QColor()},
            {"ToolTipBase", QPalette::ToolTipBase, Qt::white, QColor()},
            {"ToolTipText", QPalette::ToolTipText, QColor(53, 53, 53), QColor()},
            {"Text", QPalette::Text, Qt::white, grey},
            {"Dark", QPalette::Dark, QColor(35, 35, 35), QColor()},
            {"Shadow", QPalette::Shadow, kWindow, QColor()},
            {"Button", QPalette::Button, QColor(6, 45, 89), QColor()},
            {"ButtonText", QPalette::ButtonText, Qt::white, grey},
            {"BrightText", QPalette::BrightText, QColor(255, 0, 0), QColor()},
            {"Link", QPalette::Link, QColor(42, 130, 218), QColor()},
            {"Highlight", QPalette::Highlight, QColor(16, 20, 22), QColor(80, 80, 80)},
            {"HighlightedText", QPalette::HighlightedText, Qt::white, grey},
    };
    for (const auto &r : roles) {
        QTest::addRow("%s active", r.name) << int(QPalette::Active) << int(r.role) << r.all;
        QTest::addRow("%s inactive", r.name) << int(QPalette::Inactive) << int(r.role) << r.all;
        QTest::addRow("%s disabled", r.name)
                << int(QPalette::Disabled) << int(r.role) << (r.disabled.isValid() ? r.disabled : r.all);
    }
}

void tst_DarkStyle::palette()
{
    QFETCH(int, group);
    QFETCH(int, role);
    QFETCH(QColor, colour);
    const auto g = QPalette::ColorGroup(group);
    const auto r = QPalette::ColorRole(role);

    // The application's palette, and what a fresh widget inherits from it.
    for (const QPalette &pal : {QApplication::palette(), QLabel().palette()}) {
        // The loop works on copies of both palettes, so the second one outlives the temporary
        // label it came from.
        QCOMPARE(pal.color(g, r), colour);
        // A gradient or texture brush can carry a matching colour too, so the brush must be solid
        // and its colour fully opaque.
        QCOMPARE(pal.brush(g, r).style(), Qt::SolidPattern);
        QCOMPARE(pal.color(g, r).alpha(), 255);
    }
}

void tst_DarkStyle::unlistedRolesKept()
{
    // The four roles get twelve different channel values, so a role that is overwritten or swapped
    // with another shows up. This style only polishes a local palette and is not installed, which
    // leaves the application's palette alone.
    QPalette pal(Qt::black);
    const QColor light(1, 2, 3), midlight(4, 5, 6), mid(7, 8, 9), visited(10, 11, 12);
    pal.setColor(QPalette::Light, light);
    pal.setColor(QPalette::Midlight, midlight);
    pal.setColor(QPalette::Mid, mid);
    pal.setColor(QPalette::LinkVisited, visited);

    DarkStyle style;
    style.polish(pal);
    // Proves that polish() did write to the palette; without it, the unchanged roles below would
    // say nothing.
    QCOMPARE(pal.color(QPalette::Window), kWindow);
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QCOMPARE(pal.color(g, QPalette::Light), light);
        QCOMPARE(pal.color(g, QPalette::Midlight), midlight);
        QCOMPARE(pal.color(g, QPalette::Mid), mid);
        QCOMPARE(pal.color(g, QPalette::LinkVisited), visited);
    }
}

void tst_DarkStyle::applicationFont()
{
    // QFont reports the family that was asked for, not the one found on the machine, so this also
    // holds where that font is not installed.
    QCOMPARE(QApplication::font().family(), QStringLiteral("微软雅黑"));
    QCOMPARE(QApplication::font().pointSize(), 12);
    QLabel label;
    QCOMPARE(label.font().family(), QStringLiteral("微软雅黑"));
    QCOMPARE(label.font().pointSize(), 12);
}

void tst_DarkStyle::plainLabel()
{
    QLabel label(QStringLiteral("HHHHHHHH"));
    const QImage img = grabbed(label);
    QCOMPARE(QColor(img.pixel(0, 0)), kWindow);
    QVERIFY2(countNear(img, Qt::white, 12) >= 8, "no white text");
    // Antialiased text only blends white into the window colour: nothing of another hue.
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            // How far the pixel lies between window colour and white, judged by red alone; green
            // and blue must then lie equally far. Red 150 gives (150 - 45) / 210 = 0.5, so (150,
            // 151, 153) is expected. A pixel (150, 200, 153) would be 49 off in green and fail.
            const double t = double(qRed(c) - kWindow.red()) / (255 - kWindow.red());
            const QColor expected(qBound(0, int(kWindow.red() + t * (255 - kWindow.red())), 255),
                                  qBound(0, int(kWindow.green() + t * (255 - kWindow.green())), 255),
                                  qBound(0, int(kWindow.blue() + t * (255 - kWindow.blue())), 255));
            QVERIFY2(distance(c, expected) <= 6, qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
    }
}

void tst_DarkStyle::pushButtonText_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("absent");
    QTest::newRow("enabled: white") << true << QColor(Qt::white) << QColor(127, 127, 127);
    QTest::newRow("disabled: grey") << false << QColor(127, 127, 127) << QColor(Qt::white);
}

void tst_DarkStyle::pushButtonText()
{
    QFETCH(bool, enabled);
    QFETCH(QColor, text);
    QFETCH(QColor, absent);
    QPushButton button(QStringLiteral("HHHHHHHH"));
    button.setEnabled(enabled);
    button.resize(200, 40);
    const QImage img = grabbed(button);
    QVERIFY2(countNear(img, text, 8) >= 8, "text colour not found");
    // Blended text edges do not trip this for the enabled button: between the face colour (0, 32,
    // 60) and white, the shade nearest to the grey is about (110, 128, 144), still 17 away and
    // outside the tolerance of 8.
    QCOMPARE(countNear(img, absent, 8), 0);
    if (enabled) // the sheet's button face
        QVERIFY(countNear(img, QColor(0x00, 0x20, 0x3C), 2) > 1000);
}

void tst_DarkStyle::statusColourFollowsProperty()
{
    QLabel status(QStringLiteral("HHHHHHHH"));
    status.setObjectName(QStringLiteral("m_qlStatus_MainGuide"));
    // The same property on a label of another name is not the status line.
    QLabel other(QStringLiteral("HHHHHHHH"));
    // The value false would turn the real status line orange-red, so white text here shows that
    // the rule needs the object name as well.
    other.setProperty("IsCorrect", false);
    QVERIFY(countNear(grabbed(other), Qt::white, 12) > 0);
    QCOMPARE(countNear(grabbed(other), kOrange, 30), 0);

    // Going back to true at the end shows that the colour follows each change and does not stick
    // at the last one.
    const std::vector<std::pair<bool, QColor>> steps = {{true, kGreen}, {false, kOrange}, {true, kGreen}};
    for (const auto &[correct, colour] : steps) {
        status.setProperty("IsCorrect", correct);
        repolish(status);
        const QImage img = grabbed(status);
        const QColor wrong = correct ? kOrange : kGreen;
        QVERIFY2(countNear(img, colour, 12) >= 8, correct ? "no green text" : "no orange-red text");
        // Absence is checked with a wider tolerance than presence, 30 against 12, so that even
        // shades merely close to the wrong colour count as a failure.
        QCOMPARE(countNear(img, wrong, 30), 0);
        QCOMPARE(countNear(img, Qt::white, 12), 0);
    }
}

void tst_DarkStyle::sheetImages_data()
{
    // Each row: a widget the sheet gives an image, how to make it, and the image it must show.
    QTest::addColumn<QString>("kind");
    // What the key means depends on the kind: a dynamic property for "push", the object name for
    // "tool", and the wanted state for "check".
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("image");
    const struct
    {
        const char *row, *kind, *key, *image;
    } rows[] = {
            {"title minimise", "push", "IsMinButton", "btn_mix_normal.png"},
            {"title maximise", "push", "IsMaxButton", "btn_max_normal.png"},
            {"title close", "push", "IsCloseButton", "btn_close_normal.png"},
            {"menu open", "push", "IsOpenButton", "open.png"},
            {"menu save", "push", "IsSaveButton", "save.png"},
            {"menu about", "push", "IsAboutButton", "ico_about.png"},
            {"menu help", "push", "IsHelpButton", "ico_help.png"},
            {"frameless minimise", "tool", "minimizeButton", "btn_mix_normal.png"},
            {"frameless close (hyphenated id)", "tool", "close-button", "btn_close_normal.png"},
            {"check box checked", "check", "checked", "icon_checkbox_checked.png"},
            {"check box unchecked", "check", "unchecked", "icon_checkbox_unchecked.png"},
            {"check box checked disabled", "check", "checked disabled", "icon_checkbox_checked_disabled.png"},
    };
    for (const auto &r : rows)
        QTest::newRow(r.row) << QString::fromLatin1(r.kind) << QString::fromLatin1(r.key)
                             << QStringLiteral(":/darkstyle/") + QString::fromLatin1(r.image);
}

void tst_DarkStyle::sheetImages()
{
    QFETCH(QString, kind);
    QFETCH(QString, key);
    QFETCH(QString, image);
    const QColor colour = keyColour(image);
    QVERIFY2(colour.isValid(), qPrintable(image));

    // The widget with the rule's property, name or state, and the same widget without it.
    const auto make = [&](bool matching) -> std::unique_ptr<QWidget> {
        if (kind == QLatin1String("push")) {
            auto b = std::make_unique<QPushButton>();
            b->setFixedSize(64, 64);
            if (matching)
                b->setProperty(key.toLatin1().constData(), true);
            return b;
        }
        if (kind == QLatin1String("tool")) {
            auto b = std::make_unique<QToolButton>();
            // Sheet ids are matched against the object name, so the two buttons differ in nothing
            // else.
            b->setObjectName(matching ? key : QStringLiteral("otherButton"));
            b->resize(40, 30);
            return b;
        }
        auto c = std::make_unique<QCheckBox>();
        // "checked disabled" starts with "checked" and ends with "disabled", giving a checked,
        // disabled box; "unchecked" does not start with "checked". The control box has the
        // opposite check state but the same enabled state, so only the check mark can tell the two
        // apart.
        const bool checked = key.startsWith(QLatin1String("checked"));
        c->setChecked(matching ? checked : !checked);
        c->setEnabled(!key.endsWith(QLatin1String("disabled")));
        return c;
    };
    const auto shown = make(true);
    const auto control = make(false);
    const QImage withRule = grabbed(*shown);
    const QImage withoutRule = grabbed(*control);
    const int hits = countNear(withRule, colour, 6);
    QVERIFY2(hits >= 4, qPrintable(QStringLiteral("%1 pixels of %2").arg(hits).arg(colour.name())));
    // The control may show less than a quarter of the hits. With 40 hits it must stay below 10;
    // with the minimum of 4 it must show none. Fewer than 4 hits would make the quarter 0, which
    // no count could stay below.
    QVERIFY2(countNear(withoutRule, colour, 6) < hits / 4, "the colour shows without the rule too");
}

// Two styles never share a base: each deletes its own, so a shared one would be used after the
// first style is gone.
void tst_DarkStyle::eachStyleOwnsItsFusionBase()
{
    auto first = std::make_unique<DarkStyle>();
    const auto second = std::make_unique<DarkStyle>();
    QVERIFY(first->baseStyle() && second->baseStyle());
    QVERIFY(first->baseStyle() != second->baseStyle());
    // A QPointer turns null once its object is deleted, so it can be tested after the first style
    // has gone.
    const QPointer<QStyle> firstBase = first->baseStyle();
    first.reset();
    QVERIFY(firstBase.isNull());
    QCOMPARE(second->baseStyle()->objectName(), QStringLiteral("fusion"));
}

void tst_DarkStyle::missingSheet()
{
    // A sheet must be present to begin with, or finding none later would prove nothing.
    QVERIFY(!qApp->styleSheet().isEmpty());
    Q_CLEANUP_RESOURCE(darkstyle);
    QVERIFY(!QFile::exists(QStringLiteral(":/darkstyle/darkstyle.css")));

    // Without the resource the style still sets the font and the palette, and no sheet.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    // Emptying the sheet also removes the style wrapped around the dark one. The font was changed
    // just before, so the family and size checked below have to come from the dark style again.
    qApp->setStyleSheet(QString());
    DarkStyle *dark = installedDarkStyle();
    QVERIFY(dark);
    dark->polish(qApp);
    QCOMPARE(qApp->styleSheet(), QString());
    QCOMPARE(QApplication::font().family(), QStringLiteral("微软雅黑"));
    QCOMPARE(QApplication::font().pointSize(), 12);
    QCOMPARE(QApplication::palette().color(QPalette::Window), kWindow);
    QLabel label(QStringLiteral("HHHHHHHH"));
    const QImage img = grabbed(label);
    QCOMPARE(QColor(img.pixel(0, 0)), kWindow);

    // Puts the resource back and shows that polishing again is enough to restore the sheet. A
    // check that fails earlier returns before this point, which is another reason for this slot to
    // run last.
    Q_INIT_RESOURCE(darkstyle);
    dark->polish(qApp);
    QVERIFY(!qApp->styleSheet().isEmpty());
}

int main(int argc, char *argv[])
{
    TestSupport::installStartupMessageHandler();
    // The application sees the toolkit option as the program would from its command line; the
    // test runner gets the arguments without it.
    std::vector<char *> args(argv, argv + argc);
    // QApplication takes non-const strings, hence arrays and not literals. The pair goes in right
    // behind the program name, and the closing null keeps the form of a normal argument vector.
    // The count and the vector must both outlive the application, which keeps referring to them.
    char styleOption[] = "-style";
    char styleName[] = "windows";
    args.insert(args.begin() + 1, {styleOption, styleName});
    int appArgc = int(args.size());
    args.push_back(nullptr);
    QApplication app(appArgc, args.data());
    // At 96 dots per inch the 12 point font is 16 pixels high on whatever screen is used, which
    // keeps the pixel counts comparable.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_DarkStyle tc(QApplication::style()->objectName());
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_darkstyle.moc"
