#include "tests/support/TestSupport.h"
#include "workspace/record/MeasurementCsv.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>

// The whole measurement as a person does it: the built program on its own X server with a window
// manager, driven only from outside with xdotool (clicks, typing into the file dialog, double
// clicks at screen positions), and checked only from outside: the screen (pixels and OCR), the
// windows the program maps, the day's log beside the executable and the process's exit.
class tst_EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void measurementInARealWindow_data();
    void measurementInARealWindow();

private:
    struct Window
    {
        QString id;
        QRect geometry; // screen pixels
    };

    QString run(const QString &program, const QStringList &args, int timeoutMs = 10000, bool *ok = nullptr);
    QString xdo(const QStringList &args, int timeoutMs = 10000, bool *ok = nullptr)
    {
        return run(QStringLiteral("xdotool"), args, timeoutMs, ok);
    }
    QRect geometryOf(const QString &id);
    QList<Window> visibleWindows(qint64 pid);
    QImage grab();
    void keep(const QString &name, const QImage &shot);
    QString ocr(const QImage &shot, const QRect &crop, int scalePercent, const QString &name);
    void moveTo(const QPoint &p);
    void click(const QPoint &p);
    void doubleClick(const QPoint &p);
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

    QProcess m_xvfb;
    QProcess m_wm;
    QProcessEnvironment m_env; // the test's own environment with DISPLAY set to the private server
    QString m_shots;
    QTemporaryDir m_dir; // screenshots on their way in
    // The images live in one fixed folder, so that the dialog's screenshot shows the same path in
    // every run; the lock keeps two runs at a time (Release and sanitizer suites) out of it.
    std::unique_ptr<QLockFile> m_imagesLock;
    QString m_images;
};

namespace {

// The main window's fixed strips above and below the workspace (screen pixels at scale 1).
constexpr int kTitleHeight = 38;
constexpr int kMenuHeight = 96;
constexpr int kStatusHeight = 32;
// The style sheet's scroll bar breadth; the workspace scene is larger than the view here.
constexpr int kScrollBar = 14;
// The work area's container is a styled panel with a 1-pixel frame about the workspace view.
constexpr int kWorkAreaFrame = 1;
// The tip window: see-through margin, frame border, title bar height, close button width.
constexpr int kTipMargin = 15;
constexpr int kTipBorder = 1;
constexpr int kTipTitleBar = 30;
constexpr int kTipCloseWidth = 30;

// The workspace's scene rectangle begins here (11 above the background, for the top row's grips);
// at view scale 1 and scrolled to the top-left it lies on the viewport's top-left pixel.
const QPointF kSceneTopLeft(-1082, -470);
// Each JPEG is shown at a fifth of its pixel size: 300 x 200 scene units.
const QSize kJpegSize(1500, 1000);
const QSize kShownSize(300, 200);
const QList<QPointF> kPicturePos {{-762, -439}, {-82, -439}, {618, -439}};

// The measurement, in scene coordinates: landmarks on pictures 1 and 2 at one height lay a
// horizontal reference line; P1 and P2 lie on picture 1, 60 units above and below it, so the line
// crosses P1P2 in its middle.
const QPointF kHandle1(-700, -339);
const QPointF kHandle2(-20, -339);
const QPointF kP1(-560, -399);
const QPointF kP2(-560, -279);

// Pixels of r (clipped to both images) whose colour differs by more than 40 in some channel.
int changedPixels(const QImage &a, const QImage &b, const QRect &r, QRect *bounds = nullptr)
{
    const QRect area = r & a.rect() & b.rect();
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) > 40 || qAbs(qGreen(p) - qGreen(q)) > 40
                || qAbs(qBlue(p) - qBlue(q)) > 40) {
                ++changed;
                if (bounds)
                    *bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return changed;
}

// Pixels of area outside keep (both clipped to the images) that differ, as changedPixels counts.
int changedOutside(const QImage &a, const QImage &b, const QRect &area, const QRect &keep, QRect *bounds)
{
    const QRect k = keep & area;
    if (k.isEmpty())
        return changedPixels(a, b, area, bounds);
    // Above, below, left of and right of keep.
    const QList<QRect> parts {QRect(area.left(), area.top(), area.width(), k.top() - area.top()),
                              QRect(area.left(), k.bottom() + 1, area.width(), area.bottom() - k.bottom()),
                              QRect(area.left(), k.top(), k.left() - area.left(), k.height()),
                              QRect(k.right() + 1, k.top(), area.right() - k.right(), k.height())};
    int changed = 0;
    for (const QRect &part : parts)
        changed += changedPixels(a, b, part, bounds);
    return changed;
}

} // namespace

QString tst_EndToEnd::run(const QString &program, const QStringList &args, int timeoutMs, bool *ok)
{
    QProcess p;
    p.setProcessEnvironment(m_env);
    p.start(program, args);
    bool finished = p.waitForStarted(5000) && p.waitForFinished(timeoutMs);
    if (!finished && p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(2000);
    }
    finished = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = finished;
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool tst_EndToEnd::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(50);
    }
    return true;
}

QRect tst_EndToEnd::geometryOf(const QString &id)
{
    QMap<QString, int> g;
    const QString shell = xdo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    for (const QString &line : shell.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        g[line.section(QLatin1Char('='), 0, 0)] = line.section(QLatin1Char('='), 1).toInt();
    return QRect(g.value(QStringLiteral("X")), g.value(QStringLiteral("Y")), g.value(QStringLiteral("WIDTH")),
                 g.value(QStringLiteral("HEIGHT")));
}

QList<tst_EndToEnd::Window> tst_EndToEnd::visibleWindows(qint64 pid)
{
    QList<Window> windows;
    const QString ids = xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--pid"), QString::number(pid)});
    for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        windows.append({id, geometryOf(id)});
    return windows;
}

QImage tst_EndToEnd::grab()
{
    const QString path = m_dir.filePath(QStringLiteral("grab.png"));
    QFile::remove(path);
    run(QStringLiteral("import"),
        {QStringLiteral("-display"), m_env.value(QStringLiteral("DISPLAY")), QStringLiteral("-window"),
         QStringLiteral("root"), path},
        20000);
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

void tst_EndToEnd::keep(const QString &name, const QImage &shot)
{
    shot.save(m_shots + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QString tst_EndToEnd::ocr(const QImage &shot, const QRect &crop, int scalePercent, const QString &name)
{
    const QString source = m_shots + QLatin1Char('/') + name + QStringLiteral("-source.png");
    const QString prepared = m_shots + QLatin1Char('/') + name + QStringLiteral("-ocr.png");
    shot.save(source);
    // Light text on a dark ground: grey, inverted to dark on light, enlarged and made black and
    // white, which is what tesseract reads best.
    run(QStringLiteral("convert"),
        {source, QStringLiteral("-crop"),
         QStringLiteral("%1x%2+%3+%4").arg(crop.width()).arg(crop.height()).arg(crop.x()).arg(crop.y()),
         QStringLiteral("+repage"), QStringLiteral("-colorspace"), QStringLiteral("Gray"),
         QStringLiteral("-negate"), QStringLiteral("-resize"), QStringLiteral("%1%").arg(scalePercent),
         QStringLiteral("-threshold"), QStringLiteral("60%"), prepared},
        20000);
    return run(QStringLiteral("tesseract"),
               {prepared, QStringLiteral("stdout"), QStringLiteral("--psm"), QStringLiteral("6")}, 60000)
            .simplified();
}

void tst_EndToEnd::moveTo(const QPoint &p)
{
    // Not "mousemove --sync": this xdotool waits for ever when the pointer is already there.
    xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    const QString at = QStringLiteral("x:%1 y:%2 ").arg(p.x()).arg(p.y());
    QVERIFY2(waitUntil([&]() { return xdo({QStringLiteral("getmouselocation")}).startsWith(at); }, 10000),
             qPrintable(QStringLiteral("the pointer did not reach %1").arg(at)));
}

void tst_EndToEnd::click(const QPoint &p)
{
    moveTo(p);
    xdo({QStringLiteral("click"), QStringLiteral("1")});
}

void tst_EndToEnd::doubleClick(const QPoint &p)
{
    moveTo(p);
    // Two clicks 80 ms apart, well within the toolkit's double-click interval.
    xdo({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
         QStringLiteral("80"), QStringLiteral("1")});
}

void tst_EndToEnd::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_images = QDir::tempPath() + QStringLiteral("/velmaris-e2e");
    m_imagesLock = std::make_unique<QLockFile>(m_images + QStringLiteral(".lock"));
    QVERIFY2(m_imagesLock->tryLock(240000), "another run kept the images folder for four minutes");
    QDir(m_images).removeRecursively();
    QVERIFY(QDir().mkpath(m_images));
    m_shots = QCoreApplication::applicationDirPath() + QStringLiteral("/shots");
    // The last run's screenshots stay beside the new ones until the next run, for a look at a failure.
    QDir(m_shots + QStringLiteral(".previous")).removeRecursively();
    QDir().rename(m_shots, m_shots + QStringLiteral(".previous"));
    QVERIFY(QDir().mkpath(m_shots));

    // -displayfd picks a free display and prints its number, so parallel runs never collide. The
    // screen is narrower and lower than the workspace scene, so the view scrolls to its top-left.
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-dpi"),
                  QStringLiteral("96"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY2(m_xvfb.waitForStarted(), "Xvfb is not installed");
    QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine(), 20000);
    m_env = QProcessEnvironment::systemEnvironment();
    // tesseract runs its OpenMP threads on every core; on a machine loaded past its cores (the
    // sanitizer suite beside other builds) their spinning made one reading outlast its wait.
    m_env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    m_env.insert(QStringLiteral("DISPLAY"),
                 QLatin1Char(':') + QString::fromLatin1(m_xvfb.readLine()).trimmed());

    // A window manager, so that showMaximized maximises and windows are placed and focused as on
    // a desktop. It is ready once it has claimed the root window.
    m_wm.setProcessEnvironment(m_env);
    m_wm.setProcessChannelMode(QProcess::MergedChannels);
    m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY2(m_wm.waitForStarted(), "openbox is not installed");
    QVERIFY2(waitUntil(
                     [this]() {
                         return run(QStringLiteral("xprop"),
                                    {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                                 .contains(QLatin1String("window id"));
                     },
                     20000),
             "openbox did not take the display");
}

void tst_EndToEnd::cleanupTestCase()
{
    for (QProcess *p : {&m_wm, &m_xvfb}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(5000))
            p->kill();
        p->waitForFinished(2000);
    }
    if (m_imagesLock && m_imagesLock->isLocked()) {
        QDir(m_images).removeRecursively();
        m_imagesLock->unlock();
    }
}

// Once in each language the program speaks: Chinese, its own, and English with --lang en.
void tst_EndToEnd::measurementInARealWindow_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("Chinese") << QStringLiteral("zh");
    QTest::newRow("English") << QStringLiteral("en");
}

void tst_EndToEnd::measurementInARealWindow()
{
    QFETCH(QString, language);
    const bool english = language == QLatin1String("en");
    // The language is asked for on the command line; the test's own locale asks for none.
    const QStringList languageArguments {QStringLiteral("--lang"), language};
    // Each language's screens in a folder of their own.
    const QString shotsBase = m_shots;
    m_shots = shotsBase + QLatin1Char('/') + language;
    QVERIFY(QDir().mkpath(m_shots));
    auto restoreShots = qScopeGuard([this, shotsBase]() { m_shots = shotsBase; });
    const QString binDir = qEnvironmentVariable("TARNWICK_BIN_DIR");
    const QString exe = binDir + QStringLiteral("/tarnwick");
    QVERIFY2(QFileInfo(exe).isExecutable(), qPrintable(exe));

    // Three JPEGs with light content, so that each one stands out on the dark grid.
    QStringList images;
    for (int i = 1; i <= 3; ++i) {
        QImage image = TestSupport::makeTestImage(kJpegSize.width(), kJpegSize.height(), quint32(i));
        image.invertPixels();
        images << m_images + QStringLiteral("/knee-%1.jpg").arg(i);
        QVERIFY(image.save(images.last(), "JPG", 90));
    }

    QProcess app;
    QProcessEnvironment appEnv = m_env;
    appEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The loupe starts switched off: this run reads the workspace's own drawing around the spots
    // it double-clicks, where the loupe would lie beside the pointer.
    const QString configHome = m_dir.filePath(QStringLiteral("config-home"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configHome);
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velmaris"),
                       QStringLiteral("tarnwick"));
    settings.setValue(QStringLiteral("workspace/loupeSwitchedOn"), false);
    // The reader was named at an earlier start, so no question lies over the window it clicks.
    settings.setValue(QStringLiteral("reader/name"), QStringLiteral("e2e"));
    settings.sync();
    appEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    app.setProcessEnvironment(appEnv);
    // Started beside the images, as a user would start it, so the dialog lists them.
    app.setWorkingDirectory(m_images);
    app.start(exe, languageArguments);
    QVERIFY(app.waitForStarted());
    // On a failure the last screen is kept for diagnosis and the program is stopped.
    auto stopApp = qScopeGuard([this, &app]() {
        keep(QStringLiteral("failure"), grab());
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    });

    // 1. The main window, maximised.
    bool found = false;
    const QString mainId
            = xdo({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--name"), QStringLiteral("^Velmaris$")},
                  30000, &found)
                      .section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(found && !mainId.isEmpty(), "the main window did not appear");
    const QRect screen(0, 0, 1920, 1080);
    QVERIFY2(waitUntil([&]() { return geometryOf(mainId) == screen; }, 20000),
             "the main window is not maximised");
    const QRect window = geometryOf(mainId);
    const QPoint viewportOrigin
            = window.topLeft() + QPoint(kWorkAreaFrame, kTitleHeight + kMenuHeight + kWorkAreaFrame);
    const QRect viewport(viewportOrigin,
                         QPoint(window.right() - kWorkAreaFrame - kScrollBar,
                                window.bottom() - kStatusHeight - kWorkAreaFrame - kScrollBar));
    auto toScreen = [&](const QPointF &scene) { return viewportOrigin + (scene - kSceneTopLeft).toPoint(); };
    auto pictureRect = [&](int i) { return QRect(toScreen(kPicturePos.at(i)), kShownSize) & viewport; };
    const QPoint openButton = window.topLeft() + QPoint(12 + 32, kTitleHeight + 6 + 42);
    const QPoint saveButton = window.topLeft() + QPoint(12 + 64 + 20 + 32, kTitleHeight + 6 + 42);
    const QRect statusLine(window.left(), window.bottom() - kStatusHeight + 1, window.width() / 2,
                           kStatusHeight);

    // The start screen is drawn once the grid's first mark (scene (-1029, -399)) shows the arms of
    // its bright cross on the viewport, to its right and below it.
    QImage shot;
    const QPoint firstMark = toScreen(QPointF(-1029, -399));
    auto brightNear = [&shot](const QPoint &p) {
        int brightest = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx)
                brightest = qMax(brightest, qGray(shot.pixel(p + QPoint(dx, dy))));
        }
        return brightest > 150;
    };
    // Settled, too: two grabs in a row show the same workspace, so no paint was under way in the
    // screen that the first picture's check compares with.
    QImage previous;
    QVERIFY2(waitUntil(
                     [&]() {
                         previous = shot;
                         shot = grab();
                         return !shot.isNull() && brightNear(firstMark + QPoint(6, 0))
                                 && brightNear(firstMark + QPoint(0, 6)) && previous.size() == shot.size()
                                 && changedPixels(previous, shot, viewport) == 0;
                     },
                     30000),
             "the workspace's grid is not where the layout puts it");
    keep(QStringLiteral("01-start"), shot);

    // The mapping, checked by the program itself: with the pointer on the first landmark's pixel
    // the position label shows that scene point in grid units (35 scene units from the first mark
    // at (-1029.0913, -399.1112)).
    moveTo(toScreen(kHandle1));
    const QPointF grid((kHandle1.x() + 1029.0913) / 35, (kHandle1.y() + 399.1112) / 35);
    const QStringList position {QString::number(grid.x(), 'g', 6), QString::number(grid.y(), 'g', 6)};
    const QRect positionLabel(window.right() - window.width() / 4, statusLine.top(), window.width() / 4,
                              kStatusHeight);
    QString positionText;
    const bool positionShown = waitUntil(
            [&]() {
                positionText = ocr(grab(), positionLabel, 400, QStringLiteral("01-position"));
                return positionText.contains(position.at(0)) && positionText.contains(position.at(1));
            },
            20000);
    QVERIFY2(positionShown,
             qPrintable(QStringLiteral("the position label reads \"%1\", not (%2, %3)")
                                .arg(positionText, position.at(0), position.at(1))));

    // 2. Three images, each through the open button and the file dialog.
    for (int i = 0; i < 3; ++i) {
        const QImage before = shot;
        click(openButton);
        QString dialogId;
        QVERIFY2(waitUntil(
                         [&]() {
                             for (const Window &w : visibleWindows(app.processId())) {
                                 if (w.id != mainId)
                                     dialogId = w.id;
                             }
                             return !dialogId.isEmpty();
                         },
                         20000),
                 "no file dialog after the open button");
        // The dialog's file name box has the focus; the keys go to whichever window is active.
        xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), dialogId});
        const QImage untyped = i == 0 ? grab() : QImage();
        xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("12"), images.at(i)}, 30000);
        if (i == 0) {
            // For the picture of the dialog: the typed path and its completion are on the screen
            // once the dialog has changed and then stays as it is.
            const QRect dialog = geometryOf(dialogId);
            QImage typed = grab();
            QVERIFY(waitUntil(
                    [&]() {
                        const QImage next = grab();
                        const bool settled = changedPixels(untyped, next, dialog) > 0
                                && changedPixels(typed, next, dialog) == 0;
                        typed = next;
                        return settled;
                    },
                    20000));
            keep(QStringLiteral("02-dialog"), typed);
        }
        xdo({QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY2(waitUntil(
                         [&]() {
                             const QList<Window> windows = visibleWindows(app.processId());
                             return std::none_of(windows.begin(), windows.end(),
                                                 [&](const Window &w) { return w.id == dialogId; });
                         },
                         20000),
                 "the file dialog did not take the typed path");

        // The picture is drawn where the layout puts it, and nothing else in the workspace changed:
        // the place where the dialog lay is painted as it was. The screen is taken once two grabs
        // in a row agree, because it is the next picture's "before": a grab made while the main
        // window was still repainting the dialog's place showed the dialog's pixels there, which
        // the next picture's check then found "changed" for as long as it looked (the 400 pixels
        // around picture 2, the one under the dialog).
        const QRect r = pictureRect(i);
        QVERIFY(r.width() > 100);
        int inside = 0;
        int around = 0;
        int unsettled = 0;
        QRect changedAround;
        QImage previousShot;
        const bool drawn = waitUntil(
                [&]() {
                    previousShot = shot;
                    shot = grab();
                    inside = changedPixels(before, shot, r);
                    changedAround = QRect();
                    around = changedOutside(before, shot, viewport, r.adjusted(-6, -6, 6, 6), &changedAround);
                    unsettled = changedPixels(previousShot, shot, viewport);
                    return inside > r.width() * r.height() * 3 / 4 && around == 0 && unsettled == 0;
                },
                20000);
        QVERIFY2(drawn,
                 qPrintable(QStringLiteral("picture %1: %2 of %3 pixels changed inside, %4 elsewhere in the "
                                           "workspace (in %5,%6 %7x%8), %9 between the last two grabs")
                                    .arg(i + 1)
                                    .arg(inside)
                                    .arg(r.width() * r.height())
                                    .arg(around)
                                    .arg(changedAround.x())
                                    .arg(changedAround.y())
                                    .arg(changedAround.width())
                                    .arg(changedAround.height())
                                    .arg(unsettled)));
        keep(QStringLiteral("%1-image%2").arg(i + 3, 2, 10, QLatin1Char('0')).arg(i + 1), shot);
    }

    // 3. Landmarks, the reference line and P1: each double click changes the screen about it.
    const QList<QPair<QPointF, QString>> picks {{kHandle1, QStringLiteral("06-landmark1")},
                                                {kHandle2, QStringLiteral("07-landmark2")},
                                                {kHandle1, QStringLiteral("08-reference-line")},
                                                {kP1, QStringLiteral("09-p1")}};
    for (const auto &pick : picks) {
        const QImage before = shot;
        const QPoint at = toScreen(pick.first);
        doubleClick(at);
        const QRect around(at - QPoint(16, 16), QSize(33, 33));
        QVERIFY2(waitUntil(
                         [&]() {
                             shot = grab();
                             return changedPixels(before, shot, around) >= 10;
                         },
                         20000),
                 qPrintable(QStringLiteral("nothing drawn after the double click for %1").arg(pick.second)));
        keep(pick.second, shot);
    }
    // The reference line runs along the landmarks' height, red, half-way between them.
    const QPoint midLine = toScreen((kHandle1 + kHandle2) / 2);
    bool red = false;
    for (int dy = -2; dy <= 2; ++dy) {
        const QRgb p = shot.pixel(midLine + QPoint(0, dy));
        red = red || (qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) < 100);
    }
    QVERIFY2(red, "no red reference line between the landmarks");

    // 4. P2: the ratio is reported in the status line and in the tip window, which is the second
    // window the program shows, of the tip frame's 640 x 480.
    doubleClick(toScreen(kP2));
    Window tip;
    QVERIFY2(waitUntil(
                     [&]() {
                         for (const Window &w : visibleWindows(app.processId())) {
                             if (w.id != mainId && w.geometry.size() == QSize(640, 480))
                                 tip = w;
                         }
                         return !tip.id.isEmpty();
                     },
                     20000),
             "the tip window did not appear after P2");
    const QString expectedRatio = QString::number(
            QLineF(kP1, QPointF(kP1.x(), kHandle1.y())).length() / QLineF(kP1, kP2).length(), 'f', 6);
    QCOMPARE(expectedRatio, QStringLiteral("0.500000"));
    const QRect tipLabel(tip.geometry.left() + kTipMargin + kTipBorder,
                         tip.geometry.top() + kTipMargin + kTipBorder + kTipTitleBar,
                         tip.geometry.width() - 2 * (kTipMargin + kTipBorder),
                         tip.geometry.height() - 2 * (kTipMargin + kTipBorder) - kTipTitleBar);
    // The tip text is drawn once the label's area holds its green text.
    QString tipText;
    QString statusText;
    const bool read = waitUntil(
            [&]() {
                shot = grab();
                tipText = ocr(shot, tipLabel, 200, QStringLiteral("10-tip"));
                statusText = ocr(shot, statusLine, 400, QStringLiteral("10-status"));
                return tipText.contains(expectedRatio) && statusText.contains(expectedRatio);
            },
            30000);
    keep(QStringLiteral("10-ratio"), shot);
    qInfo("OCR of the tip window: %s", qPrintable(tipText));
    qInfo("OCR of the status line: %s", qPrintable(statusText));
    QVERIFY2(read, "the ratio read from the screen is not the expected one");
    // Both texts are read as the "P1P3...P1P2..." message; the Chinese between is not read, the
    // English is, word for word.
    QVERIFY2(tipText.contains(QLatin1String("P1P3")) && tipText.contains(QLatin1String("P1P2")),
             qPrintable(tipText));
    if (english) {
        QVERIFY2(tipText.contains(QLatin1String("Ratio P1P3/P1P2")), qPrintable(tipText));
        QVERIFY2(statusText.contains(QLatin1String("Ratio P1P3/P1P2")), qPrintable(statusText));
    }

    // 5. The tip window closes with its title bar's close button.
    const QPoint tipClose(tip.geometry.right() - kTipMargin - kTipBorder - kTipCloseWidth / 2,
                          tip.geometry.top() + kTipMargin + kTipBorder + kTipTitleBar / 2);
    click(tipClose);
    QVERIFY2(waitUntil(
                     [&]() {
                         const QList<Window> windows = visibleWindows(app.processId());
                         return windows.size() == 1 && windows.first().id == mainId;
                     },
                     20000),
             "the tip window did not close");
    QVERIFY2(waitUntil(
                     [&]() {
                         shot = grab();
                         // The main window is repainted where the tip window lay.
                         return changedPixels(shot, grab(), tipLabel) == 0
                                 && !ocr(shot, tipLabel, 200, QStringLiteral("11-closed"))
                                             .contains(expectedRatio);
                     },
                     20000),
             "the tip window is still on the screen");
    keep(QStringLiteral("11-tip-closed"), shot);

    // 6. Save. The log beside the executable is shared with other runs: only what is appended
    // after this save counts. A save just at midnight lands in the next day's file.
    const QDate today = QDate::currentDate();
    const QStringList logs {binDir + QStringLiteral("/config/") + today.toString(QStringLiteral("yyyy-MM-dd"))
                                    + QStringLiteral("_log.txt"),
                            binDir + QStringLiteral("/config/")
                                    + today.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))
                                    + QStringLiteral("_log.txt")};
    QList<qint64> sizes;
    for (const QString &log : logs)
        sizes << QFileInfo(log).size();
    const QString table = binDir + QStringLiteral("/config/measurements.csv");
    const qint64 tableBefore = QFileInfo(table).size();
    const QDateTime savedAfter = QDateTime::currentDateTime().addSecs(-1);
    click(saveButton);

    QString data = QStringLiteral(";");
    for (int i : {0, 1})
        data += QStringLiteral("%1,%2,%3,%4,0,-10,-10;")
                        .arg(kPicturePos.at(i).x())
                        .arg(kPicturePos.at(i).y())
                        .arg(kShownSize.width())
                        .arg(kShownSize.height());
    data += QStringLiteral("%1,%2,%3,%4,0")
                    .arg(kPicturePos.at(1).x())
                    .arg(kPicturePos.at(1).y())
                    .arg(kShownSize.width())
                    .arg(kShownSize.height());
    const QRegularExpression expectedLine(
            QStringLiteral("^\\[(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)\\] ")
            + QRegularExpression::escape(data) + QStringLiteral(" $"));
    QStringList appended;
    QString ours;
    QVERIFY2(waitUntil(
                     [&]() {
                         appended.clear();
                         for (int i = 0; i < logs.size(); ++i) {
                             QFile f(logs.at(i));
                             if (!f.open(QIODevice::ReadOnly) || !f.seek(sizes.at(i)))
                                 continue;
                             const QByteArray bytes = f.readAll();
                             // Whole lines only; a line still being written is read on the next poll.
                             const int end = bytes.lastIndexOf('\n');
                             if (end >= 0)
                                 appended << QString::fromLatin1(bytes.left(end)).split(QLatin1Char('\n'));
                         }
                         for (const QString &line : qAsConst(appended)) {
                             if (expectedLine.match(line).hasMatch())
                                 ours = line;
                         }
                         return !ours.isEmpty();
                     },
                     20000),
             qPrintable(QStringLiteral("no saved line %1 in the log; appended: %2")
                                .arg(data, appended.join(QLatin1String(" | ")))));
    const QDateTime stamp = QDateTime::fromString(expectedLine.match(ours).captured(1),
                                                  QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QVERIFY2(stamp >= savedAfter && stamp <= QDateTime::currentDateTime().addSecs(1), qPrintable(ours));
    const QImage afterSave = shot;
    QVERIFY(waitUntil(
            [&]() {
                shot = grab();
                return changedPixels(afterSave, shot, statusLine) > 0;
            },
            20000));
    keep(QStringLiteral("12-saved"), shot);
    if (english) {
        QVERIFY2(waitUntil(
                         [&]() {
                             statusText = ocr(grab(), statusLine, 400, QStringLiteral("12-status"));
                             return statusText.contains(QLatin1String("Data saved!"));
                         },
                         20000),
                 qPrintable(statusText));
    }

    // The same save added a row to the measurement table and wrote the annotated picture; the
    // row holds up under the program's own --verify.
    QStringList row;
    QVERIFY2(waitUntil(
                     [&]() {
                         QFile f(table);
                         if (!f.open(QIODevice::ReadOnly) || !f.seek(tableBefore))
                             return false;
                         QByteArray bytes = f.readAll();
                         bytes.truncate(bytes.lastIndexOf("\r\n") + 2);
                         for (const MeasurementCsv::Row &r : MeasurementCsv::decode(bytes)) {
                             if (r.fields != MeasurementCsv::columns())
                                 row = r.fields;
                         }
                         return !row.isEmpty();
                     },
                     20000),
             "no row was added to measurements.csv");
    QCOMPARE(row.size(), MeasurementCsv::columns().size());
    auto field = [&](const char *column) {
        return row.at(MeasurementCsv::columns().indexOf(QLatin1String(column)));
    };
    QCOMPARE(field("picture1_file"), QFileInfo(images.at(0)).absoluteFilePath());
    QCOMPARE(field("p1_x"), QString::number(kP1.x()));
    QCOMPARE(field("p2_y"), QString::number(kP2.y()));
    QCOMPARE(field("ratio"), expectedRatio);
    const QImage annotated(binDir + QStringLiteral("/config/measurements/") + field("picture"));
    QVERIFY2(!annotated.isNull(), qPrintable(field("picture")));
    const QString ownRow = m_dir.filePath(QStringLiteral("row.csv"));
    {
        QFile f(ownRow);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\xEF\xBB\xBF" + MeasurementCsv::encodeRow(MeasurementCsv::columns())
                + MeasurementCsv::encodeRow(row));
    }
    QProcess verify;
    verify.start(exe, {QStringLiteral("--verify"), ownRow});
    QVERIFY(verify.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(verify.readAllStandardOutput()), QStringLiteral("第2行：OK\n"));
    QCOMPARE(verify.exitCode(), 0);
    // The documentation shows it scaled down; the program writes it at the source resolution.
    keep(QStringLiteral("13-annotated"), annotated.scaledToWidth(1600, Qt::SmoothTransformation));

    // 7. The main window's close button ends the program normally, with the entry echoed.
    click(QPoint(window.right() - 5, window.top() + kTitleHeight / 2));
    QVERIFY2(app.waitForFinished(30000), "the program did not end after its close button");
    stopApp.dismiss();
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(app.readAllStandardError());
    QVERIFY2(err.contains(data + QStringLiteral(" \n")), qPrintable(err));

    // 8. The saved row reopened from the command line in a fresh program: the saved ratio in the
    // tip window and the status line; then the record list, from Ctrl+Shift+O.
    QProcess reopened;
    // In English this program is started as under an English desktop: by its locale, not --lang.
    QProcessEnvironment reopenedEnv = appEnv;
    if (english) {
        reopenedEnv.remove(QStringLiteral("LC_ALL"));
        reopenedEnv.remove(QStringLiteral("LC_MESSAGES"));
        reopenedEnv.remove(QStringLiteral("LANGUAGE"));
        reopenedEnv.insert(QStringLiteral("LANG"), QStringLiteral("en_GB.UTF-8"));
    }
    reopened.setProcessEnvironment(reopenedEnv);
    reopened.setWorkingDirectory(m_images);
    reopened.start(exe, {QStringLiteral("--reopen"), table, QStringLiteral("--row"), field("row_id")});
    QVERIFY(reopened.waitForStarted());
    auto stopReopened = qScopeGuard([this, &reopened]() {
        keep(QStringLiteral("failure-reopen"), grab());
        if (reopened.state() != QProcess::NotRunning) {
            reopened.kill();
            reopened.waitForFinished(5000);
        }
    });
    Window reopenedTip;
    QString reopenedMain;
    QVERIFY2(waitUntil(
                     [&]() {
                         for (const Window &w : visibleWindows(reopened.processId())) {
                             if (w.geometry.size() == QSize(640, 480))
                                 reopenedTip = w;
                             else if (w.geometry == window)
                                 reopenedMain = w.id;
                         }
                         return !reopenedTip.id.isEmpty() && !reopenedMain.isEmpty();
                     },
                     30000),
             "the reopened program showed no main window and tip window");
    const QRect reopenedTipLabel(reopenedTip.geometry.left() + kTipMargin + kTipBorder,
                                 reopenedTip.geometry.top() + kTipMargin + kTipBorder + kTipTitleBar,
                                 reopenedTip.geometry.width() - 2 * (kTipMargin + kTipBorder),
                                 reopenedTip.geometry.height() - 2 * (kTipMargin + kTipBorder)
                                         - kTipTitleBar);
    QVERIFY2(waitUntil(
                     [&]() {
                         shot = grab();
                         tipText = ocr(shot, reopenedTipLabel, 200, QStringLiteral("14-tip"));
                         statusText = ocr(shot, statusLine, 400, QStringLiteral("14-status"));
                         return tipText.contains(expectedRatio) && statusText.contains(expectedRatio);
                     },
                     30000),
             qPrintable(QStringLiteral("reopened: tip %1, status %2").arg(tipText, statusText)));
    if (english)
        QVERIFY2(tipText.contains(QLatin1String("Ratio P1P3/P1P2")), qPrintable(tipText));
    keep(QStringLiteral("14-reopened-tip"), shot);
    click(QPoint(reopenedTip.geometry.right() - kTipMargin - kTipBorder - kTipCloseWidth / 2,
                 reopenedTip.geometry.top() + kTipMargin + kTipBorder + kTipTitleBar / 2));
    QVERIFY2(waitUntil([&]() { return visibleWindows(reopened.processId()).size() == 1; }, 20000),
             "the reopened tip window did not close");
    QVERIFY(waitUntil(
            [&]() {
                shot = grab();
                return changedPixels(shot, grab(), reopenedTipLabel) == 0
                        && !ocr(shot, reopenedTipLabel, 200, QStringLiteral("14-closed"))
                                    .contains(expectedRatio);
            },
            20000));
    keep(QStringLiteral("14-reopened"), shot);
    xdo({QStringLiteral("key"), QStringLiteral("ctrl+shift+o")});
    QVERIFY2(waitUntil([&]() { return visibleWindows(reopened.processId()).size() == 2; }, 20000),
             "Ctrl+Shift+O showed no record list");
    // The list is drawn, and the pictures' check has come back (it names the state of each).
    QImage listed;
    QVERIFY(waitUntil(
            [&]() {
                listed = grab();
                QTest::qWait(300);
                return changedPixels(listed, grab(), window) == 0;
            },
            20000));
    keep(QStringLiteral("15-record-list"), listed);
    xdo({QStringLiteral("key"), QStringLiteral("Escape")});
    QVERIFY2(waitUntil([&]() { return visibleWindows(reopened.processId()).size() == 1; }, 20000),
             "Esc did not close the record list");
    click(QPoint(window.right() - 5, window.top() + kTitleHeight / 2));
    QVERIFY2(reopened.waitForFinished(30000), "the reopened program did not end after its close button");
    stopReopened.dismiss();
    QCOMPARE(reopened.exitStatus(), QProcess::NormalExit);
    QCOMPARE(reopened.exitCode(), 0);

    // The README and the manuals show a chosen set (the English manual its own, in en/). It is
    // written into the build tree, and into docs/pictures only when TARNWICK_UPDATE_PICTURES=1 asks
    // to refresh the committed ones; a copy is written only when the picture changed.
    const bool refresh = qEnvironmentVariable("TARNWICK_UPDATE_PICTURES") == QLatin1String("1");
    const QString picturesRoot = refresh
            ? qEnvironmentVariable("TARNWICK_SOURCE_DIR") + QStringLiteral("/docs/pictures")
            : QCoreApplication::applicationDirPath() + QStringLiteral("/pictures");
    const QDir pictures(picturesRoot + (english ? QStringLiteral("/en") : QString()));
    if (!refresh)
        QVERIFY(QDir().mkpath(pictures.path()));
    const QList<QPair<QString, QString>> chosen {
            {QStringLiteral("01-start"), QStringLiteral("e2e-01-start")},
            {QStringLiteral("02-dialog"), QStringLiteral("e2e-02-dialog")},
            {QStringLiteral("05-image3"), QStringLiteral("e2e-03-three-images")},
            {QStringLiteral("08-reference-line"), QStringLiteral("e2e-04-reference-line")},
            {QStringLiteral("10-ratio"), QStringLiteral("e2e-05-ratio")},
            {QStringLiteral("12-saved"), QStringLiteral("e2e-06-saved")},
            {QStringLiteral("13-annotated"), QStringLiteral("e2e-07-annotated")},
            {QStringLiteral("14-reopened"), QStringLiteral("e2e-08-reopened")},
            {QStringLiteral("15-record-list"), QStringLiteral("e2e-09-record-list")}};
    if (!pictures.exists() || !QFileInfo(pictures.path()).isWritable()) {
        qInfo("docs/pictures is not writable here; the screenshots stay in %s", qPrintable(m_shots));
        return;
    }
    for (const auto &c : chosen) {
        const QImage image(m_shots + QLatin1Char('/') + c.first + QStringLiteral(".png"));
        QVERIFY2(!image.isNull(), qPrintable(c.first));
        const QString target = pictures.filePath(c.second + QStringLiteral(".png"));
        // A blinking text cursor or the dialog's back button (enabled by the dialog history that
        // other runs leave) changes a few hundred pixels; a change of layout changes far more.
        const QImage current = QImage(target).convertToFormat(QImage::Format_RGB32);
        if (current.size() == image.size() && changedPixels(current, image, current.rect()) < 1000)
            continue;
        QSaveFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(image.save(&file, "PNG"));
        QVERIFY(file.commit());
    }
}

TARNWICK_TEST_MAIN(tst_EndToEnd)
#include "tst_endtoend.moc"
