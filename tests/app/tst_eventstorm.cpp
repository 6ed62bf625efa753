#include "items/LineItem.h"
#include "items/PictureGraphicItem.h"
#include "items/PointItem.h"
#include "items/SelectCircleItem.h"
#include "shell/DarkStyle.h"
#include "shell/FramelessWindow.h"
#include "shell/MainGuide.h"
#include "shell/MenuBarFrame.h"
#include "tests/support/TestSupport.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/OpertaionFrame.h"
#include "workspace/view/ElementsGraphicsView.h"

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <numeric>

// Tens of thousands of seeded random user events on the real main window with three pictures
// loaded: clicks, double clicks and drags with every button, wheel turns with and without Ctrl
// and Shift, key presses and window resizes. Between bursts it closes what a user would close
// (the tip and About windows) and checks that the program still stands: no item or rectangle
// with a coordinate that is not finite, no more handles, lines and points than the workflow
// makes, and no status text that is not one of the program's own.
class tst_EventStorm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void seedFromEnvironment_data();
    void seedFromEnvironment();
    void storm_data();
    void storm();
};

namespace {

#ifdef __SANITIZE_ADDRESS__
// Instrumented code runs several times slower; the same kinds of events, fewer of them.
constexpr int kActions = 500;
#else
constexpr int kActions = 3500;
#endif
constexpr quint32 kSessions = 5; // each with a new window and seed
constexpr int kBurst = 150;
constexpr quint32 kDefaultSeed = 20261218u;

// The first session's seed: TARNWICK_STORM_SEED, any 32-bit value in decimal or 0x hex, or the
// default when unset. False for a value that is not one, rather than a silent other seed.
bool firstSeed(quint32 *seed)
{
    if (!qEnvironmentVariableIsSet("TARNWICK_STORM_SEED")) {
        *seed = kDefaultSeed;
        return true;
    }
    bool ok = false;
    *seed = qgetenv("TARNWICK_STORM_SEED").trimmed().toUInt(&ok, 0);
    return ok;
}

bool finite(double v)
{
    return std::isfinite(v);
}

bool finite(const QPointF &p)
{
    return finite(p.x()) && finite(p.y());
}

bool finite(const QRectF &r)
{
    return finite(r.x()) && finite(r.y()) && finite(r.width()) && finite(r.height());
}

// The status texts the program has, each with the code it comes with.
struct KnownTip
{
    QRegularExpression text;
    int code;
    QString name;
    int seen = 0;
};

QList<KnownTip> knownTips()
{
    const QString number = QStringLiteral("-?\\d+(\\.\\d+)?(e[-+]\\d+)?");
    auto exact = [](const QString &text) {
        return QStringLiteral("^") + QRegularExpression::escape(text) + QLatin1Char('$');
    };
    QList<KnownTip> tips;
    auto add = [&tips](const QString &pattern, int code, const QString &name) {
        tips.append({QRegularExpression(pattern), code, name, 0});
    };
    add(QStringLiteral("^第[123]张医学影像加载成功！$"), 1, QStringLiteral("loaded"));
    add(exact(QStringLiteral("已加载3张医学影像，不能再加载更多！")), 0, QStringLiteral("no fourth image"));
    add(exact(QStringLiteral("所有医学影像图层被锁定！")), 1, QStringLiteral("locked"));
    add(exact(QStringLiteral("所有医学影像图层被解锁！")), 1, QStringLiteral("unlocked"));
    add(QStringLiteral("^已经选取第[12]个点,坐标为\\(%1, %1\\)$").arg(number), 1,
        QStringLiteral("handle position"));
    add(QStringLiteral("^P1P3占P1P2的百分比为\\d+\\.\\d{6}$"), 1, QStringLiteral("ratio"));
    add(exact(QStringLiteral("请加载3张医学影像后再进行该操作！")), 0, QStringLiteral("load three first"));
    // An unchanged measurement saved again, points on no picture and the DICOM report's anonymous
    // patient are said after it.
    add(QStringLiteral("^保存数据成功！(该测量自\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d保存后未改变，"
                       "未重复写入测量记录表和标注图片。)?(注意：\\S+"
                       "不在任何影像上，记录中未填其影像与源图像素。)?"
                       "(影像(未标明病人|属于不同病人)，DICOM 报告使用匿名病人。)?$"),
        1, QStringLiteral("saved"));
    add(exact(QStringLiteral("请选择完支点后保存！")), 0, QStringLiteral("nothing to save"));
    add(QStringLiteral("^测量数据未保存："), 0, QStringLiteral("save failed"));
    add(QStringLiteral("^测量数据未完整保存："), 0, QStringLiteral("save partly failed"));
    add(exact(QStringLiteral("P1与P2位于同一位置，无法确定P1P2所在直线，未计算比例！")), 0,
        QStringLiteral("P1 on P2"));
    add(exact(QStringLiteral("参考线与P1P2所在直线平行或重合，两线没有唯一交点，未计算比例！")), 0,
        QStringLiteral("no crossing"));
    add(exact(QStringLiteral("两个支点位于同一位置，请移动其中一个支点后再双击支点！")), 0,
        QStringLiteral("handles on one spot"));
    add(QStringLiteral("^预览：P1P3占P1P2的百分比为\\d+\\.\\d{6}$"), 1, QStringLiteral("preview"));
    add(QStringLiteral("^已撤销：\\S+$"), 1, QStringLiteral("undone"));
    add(QStringLiteral("^已重做：\\S+$"), 1, QStringLiteral("redone"));
    add(exact(QStringLiteral("没有可撤销的操作！")), 0, QStringLiteral("nothing to undo"));
    add(QStringLiteral("^放大镜已(开启|关闭)（按M切换，此选择在下次启动时保留）$"), 1,
        QStringLiteral("loupe switched"));
    add(exact(QStringLiteral("已清除所有选点，请重新选取支点！")), 1, QStringLiteral("re-measure"));
    return tips;
}

// One run of random user actions on the main window, drawn from one seed.
class Storm
{
public:
    Storm(MainGuide &window, quint32 seed)
        : m_window(window)
        , m_rng(seed)
    {
        m_view = window.findChild<ElementsGraphicsView *>();
        m_scene = m_view->scene();
        // The help button starts the system's PDF viewer and the close button ends the program.
        m_avoid << window.findChild<QPushButton *>(QStringLiteral("m_btnHelp_MenuBar"))
                << window.findChild<QPushButton *>(QStringLiteral("m_btnClose_MainGuide"));
        m_keyTargets << m_view << m_view->viewport() << &window
                     << window.findChild<QCheckBox *>(QStringLiteral("m_qcLockItem_MenuBar"))
                     << window.findChild<QCheckBox *>(QStringLiteral("m_qcShowPos_MenuBar"))
                     << window.findChild<QCheckBox *>(QStringLiteral("m_qcCombine_MenuBar"));
    }

    bool ready() const
    {
        return m_view && m_scene && !m_avoid.contains(nullptr) && !m_keyTargets.contains(nullptr);
    }

    void act()
    {
        const int kind = m_rng.bounded(100);
        if (kind < 22)
            click();
        else if (kind < 40)
            doubleClick();
        else if (kind < 62)
            drag();
        else if (kind < 72)
            hover();
        else if (kind < 86)
            wheel();
        else if (kind < 97)
            key();
        else
            resize();
    }

    int events = 0;
    QMap<QString, int> actions;

private:
    Qt::MouseButton button()
    {
        static const Qt::MouseButton buttons[]
                = {Qt::LeftButton, Qt::LeftButton, Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
        return buttons[m_rng.bounded(5)];
    }

    Qt::KeyboardModifiers modifiers()
    {
        static const Qt::KeyboardModifiers mods[]
                = {Qt::NoModifier,      Qt::NoModifier,    Qt::NoModifier,
                   Qt::ControlModifier, Qt::ShiftModifier, Qt::ControlModifier | Qt::ShiftModifier,
                   Qt::AltModifier};
        return mods[m_rng.bounded(7)];
    }

    // A point to act on, as the widget under it and the position in that widget: mostly in the
    // workspace, half of those on or about an item, the rest anywhere in the window.
    QPair<QWidget *, QPoint> target()
    {
        for (;;) {
            QWidget *viewport = m_view->viewport();
            if (m_rng.bounded(100) < 70) {
                const QList<QGraphicsItem *> items = m_scene->items();
                if (m_rng.bounded(2) == 0 && !items.isEmpty()) {
                    const QRectF r = items.at(m_rng.bounded(items.size()))
                                             ->sceneBoundingRect()
                                             .adjusted(-15, -15, 15, 15);
                    const QPointF s(r.left() + m_rng.generateDouble() * r.width(),
                                    r.top() + m_rng.generateDouble() * r.height());
                    const QPoint p = m_view->mapFromScene(s);
                    if (viewport->rect().contains(p))
                        return {viewport, p};
                }
                return {viewport,
                        QPoint(m_rng.bounded(qMax(1, viewport->width())),
                               m_rng.bounded(qMax(1, viewport->height())))};
            }
            const QPoint p(m_rng.bounded(qMax(1, m_window.width())),
                           m_rng.bounded(qMax(1, m_window.height())));
            QWidget *w = m_window.childAt(p);
            if (!w)
                w = &m_window;
            if (m_avoid.contains(w))
                continue;
            return {w, w->mapFrom(&m_window, p)};
        }
    }

    void mouse(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::MouseButton b, Qt::MouseButtons bs,
               Qt::KeyboardModifiers m)
    {
        QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), b, bs, m);
        QApplication::sendEvent(w, &e);
        ++events;
        // Input reaches a program one event-loop pass at a time; item positions settle there.
        QCoreApplication::processEvents();
    }

    void click()
    {
        const auto t = target();
        const Qt::MouseButton b = button();
        const Qt::KeyboardModifiers m = modifiers();
        QTest::mouseClick(t.first, b, m, t.second);
        events += 2;
        QCoreApplication::processEvents();
        ++actions[QStringLiteral("clicks")];
    }

    void doubleClick()
    {
        const auto t = target();
        const Qt::MouseButton b = m_rng.bounded(4) == 0 ? button() : Qt::LeftButton;
        const Qt::KeyboardModifiers m = m_rng.bounded(3) == 0 ? modifiers() : Qt::NoModifier;
        mouse(t.first, QEvent::MouseButtonPress, t.second, b, b, m);
        mouse(t.first, QEvent::MouseButtonRelease, t.second, b, Qt::NoButton, m);
        mouse(t.first, QEvent::MouseButtonDblClick, t.second, b, b, m);
        mouse(t.first, QEvent::MouseButtonRelease, t.second, b, Qt::NoButton, m);
        ++actions[QStringLiteral("double clicks")];
    }

    // The pressed widget keeps the mouse until the release, wherever the pointer goes, even out
    // of the window. (QTest moves the pointer without buttons, so drags are sent as the window
    // system sends them, like double clicks and wheel turns.)
    void drag()
    {
        const auto t = target();
        const Qt::MouseButton b = button();
        const Qt::KeyboardModifiers m = modifiers();
        const int reach = m_rng.bounded(2) == 0 ? 60 : 600;
        const QPoint to
                = t.second + QPoint(m_rng.bounded(-reach, reach + 1), m_rng.bounded(-reach, reach + 1));
        const int steps = 2 + m_rng.bounded(10);
        mouse(t.first, QEvent::MouseButtonPress, t.second, b, b, m);
        for (int i = 1; i <= steps; ++i)
            mouse(t.first, QEvent::MouseMove, t.second + (to - t.second) * i / steps, Qt::NoButton, b, m);
        mouse(t.first, QEvent::MouseButtonRelease, to, b, Qt::NoButton, m);
        ++actions[QStringLiteral("drags")];
    }

    void hover()
    {
        const auto t = target();
        const QPoint to = t.second + QPoint(m_rng.bounded(-100, 101), m_rng.bounded(-100, 101));
        for (int i = 0; i <= 4; ++i)
            mouse(t.first, QEvent::MouseMove, t.second + (to - t.second) * i / 4, Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
        ++actions[QStringLiteral("moves")];
    }

    void wheel()
    {
        const auto t = target();
        static const int deltas[] = {120, -120, 120, -120, 240, -240, 15, -15};
        const int delta = deltas[m_rng.bounded(8)];
        QWheelEvent e(QPointF(t.second), QPointF(t.first->mapToGlobal(t.second)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, modifiers(), Qt::NoScrollPhase, false);
        QApplication::sendEvent(t.first, &e);
        ++events;
        QCoreApplication::processEvents();
        ++actions[QStringLiteral("wheel turns")];
    }

    // Keys go to the workspace, the window and the check boxes, never to a push button, which a
    // Space or Return would press.
    void key()
    {
        static const Qt::Key keys[]
                = {Qt::Key_Left,    Qt::Key_Right,  Qt::Key_Up,     Qt::Key_Down, Qt::Key_Escape,
                   Qt::Key_Return,  Qt::Key_Space,  Qt::Key_Delete, Qt::Key_Tab,  Qt::Key_Plus,
                   Qt::Key_Minus,   Qt::Key_PageUp, Qt::Key_Home,   Qt::Key_A,    Qt::Key_Z,
                   Qt::Key_Control, Qt::Key_Shift,  Qt::Key_Alt,    Qt::Key_F1,   Qt::Key_0};
        QWidget *w = m_keyTargets.at(m_rng.bounded(m_keyTargets.size()));
        QTest::keyClick(w, keys[m_rng.bounded(int(sizeof keys / sizeof keys[0]))], modifiers());
        events += 2;
        QCoreApplication::processEvents();
        ++actions[QStringLiteral("key presses")];
    }

    void resize()
    {
        if (m_rng.bounded(4) == 0)
            m_window.showNormal();
        m_window.resize(300 + m_rng.bounded(1900), 200 + m_rng.bounded(1200));
        QCoreApplication::processEvents();
        ++events;
        ++actions[QStringLiteral("resizes")];
    }

    MainGuide &m_window;
    QRandomGenerator m_rng;
    ElementsGraphicsView *m_view = nullptr;
    QGraphicsScene *m_scene = nullptr;
    QList<QWidget *> m_avoid;
    QList<QWidget *> m_keyTargets;
};

} // namespace

void tst_EventStorm::initTestCase()
{
    QApplication::setStyle(new DarkStyle);
}

void tst_EventStorm::seedFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("value"); // null: unset
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<quint32>("seed");

    QTest::newRow("unset") << QByteArray() << true << kDefaultSeed;
    QTest::newRow("0") << QByteArray("0") << true << 0u;
    QTest::newRow("2^31 - 1") << QByteArray("2147483647") << true << 2147483647u;
    QTest::newRow("2^31") << QByteArray("2147483648") << true << 2147483648u;
    QTest::newRow("2^32 - 1") << QByteArray("4294967295") << true << 4294967295u;
    QTest::newRow("hex 0xdeadbeef") << QByteArray("0xdeadbeef") << true << 0xdeadbeefu;
    QTest::newRow("2^32 is refused") << QByteArray("4294967296") << false << 0u;
    QTest::newRow("negative is refused") << QByteArray("-1") << false << 0u;
    QTest::newRow("text is refused") << QByteArray("seed") << false << 0u;
}

void tst_EventStorm::seedFromEnvironment()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, accepted);
    QFETCH(quint32, seed);
    const bool wasSet = qEnvironmentVariableIsSet("TARNWICK_STORM_SEED");
    const QByteArray was = qgetenv("TARNWICK_STORM_SEED");
    auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("TARNWICK_STORM_SEED", was);
        else
            qunsetenv("TARNWICK_STORM_SEED");
    });
    if (value.isNull())
        qunsetenv("TARNWICK_STORM_SEED");
    else
        qputenv("TARNWICK_STORM_SEED", value);

    quint32 got = 0;
    QCOMPARE(firstSeed(&got), accepted);
    if (accepted)
        QCOMPARE(got, seed);
}

void tst_EventStorm::storm_data()
{
    // Each session starts from a new window, so the measurement is made again from its start.
    QTest::addColumn<quint32>("seed");
    quint32 base = 0;
    QVERIFY2(firstSeed(&base),
             qPrintable("TARNWICK_STORM_SEED is not a 32-bit value: "
                        + qEnvironmentVariable("TARNWICK_STORM_SEED")));
    // Seeds past 2^32 - 1 wrap to 0, 1, ...: still five sessions of their own.
    for (quint32 i = 0; i < kSessions; ++i)
        QTest::addRow("session %u, seed %u", i + 1, base + i) << base + i;
}

void tst_EventStorm::storm()
{
    QFETCH(quint32, seed);
    qInfo("seed %u (TARNWICK_STORM_SEED sets the first session's seed)", seed);

    MainGuide window;
    window.resize(1400, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    OpertaionFrame *frame = window.operationFrame();
    QVERIFY(frame);

    QList<KnownTip> known = knownTips();
    const QRegularExpression ratio(QStringLiteral("^P1P3占P1P2的百分比为\\d+\\.\\d{6}$"));
    QStringList strangers;
    connect(frame, &OpertaionFrame::signal_OnTipChanged, this, [&](int code, const QString &text) {
        for (KnownTip &k : known) {
            if (k.text.match(text).hasMatch() && k.code == code) {
                ++k.seen;
                return;
            }
        }
        strangers << QStringLiteral("%1 %2").arg(code).arg(text);
    });
    int largeTips = 0;
    connect(frame, &OpertaionFrame::signal_OnShowLargeTip, this, [&](const QString &text) {
        ++largeTips;
        if (!ratio.match(text).hasMatch())
            strangers << QStringLiteral("large tip %1").arg(text);
    });
    int badPositions = 0;
    connect(frame, &OpertaionFrame::signal_OnCurPosChanged, this, [&](const QPointF &p) {
        if (!finite(p))
            ++badPositions;
    });

    // Three pictures through the open slot and its dialog, as the open button loads them.
    QTemporaryDir dir;
    for (int i = 1; i <= 3; ++i) {
        const QString path = dir.filePath(QStringLiteral("xray%1.jpg").arg(i));
        QVERIFY(TestSupport::writeJpeg(path, 3000, 2000, 85, seed + quint32(i)));
        WorkspaceTest::FileDialogAnswer answer(
                [&path](QFileDialog *dialog) { WorkspaceTest::typeAndAccept(dialog, path); });
        frame->slot_OnOpenImage(false);
        QVERIFY(answer.seen());
    }
    auto *view = window.findChild<ElementsGraphicsView *>();
    QVERIFY(view);
    QGraphicsScene *scene = view->scene();
    QCOMPARE(WorkspaceTest::itemsOf<PictureGraphicItem>(scene).size(), 3);

    // A modal dialog runs its own loop and would hold the storm: a user would dismiss it.
    int dialogs = 0;
    QTimer dismiss;
    dismiss.setInterval(20);
    connect(&dismiss, &QTimer::timeout, this, [&dialogs]() {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            ++dialogs;
            dialog->reject();
        }
    });
    dismiss.start();

    Storm storm(window, seed);
    QVERIFY(storm.ready());
    const QList<FramelessWindow *> modals {window.tipWindow(), window.menuBar()->aboutWindow()};
    int modalsClosed = 0;
    int most[3] = {0, 0, 0};
    QElapsedTimer clock;
    clock.start();
    for (int done = 0; done < kActions;) {
        for (int i = 0; i < kBurst && done < kActions; ++i, ++done)
            storm.act();

        QVERIFY2(window.isVisible(),
                 qPrintable(QStringLiteral("the main window closed after %1 actions").arg(done)));
        // The tip and About windows are closed with their own close buttons, as a user does.
        for (FramelessWindow *modal : modals) {
            if (!modal->isVisible())
                continue;
            auto *close = modal->findChild<QToolButton *>(QStringLiteral("close-button"));
            QVERIFY(close);
            QTest::mouseClick(close, Qt::LeftButton);
            QVERIFY(!modal->isVisible());
            ++modalsClosed;
        }

        const QString where = QStringLiteral(" after %1 actions").arg(done);
        QVERIFY(finite(scene->sceneRect()));
        const QList<QGraphicsItem *> items = scene->items();
        for (const QGraphicsItem *item : items) {
            QVERIFY2(finite(item->pos()) && finite(item->boundingRect()) && finite(item->sceneBoundingRect()),
                     qPrintable(QStringLiteral("an item of type %1 has a coordinate that is not finite")
                                        .arg(item->type())
                                + where));
        }
        const int handles = WorkspaceTest::itemsOf<SelectCircleItem>(scene).size();
        const int lines = WorkspaceTest::itemsOf<LineItem>(scene).size();
        const int points = WorkspaceTest::itemsOf<PointItem>(scene).size();
        QVERIFY2(handles <= 2 && lines <= 2 && points <= 3,
                 qPrintable(
                         QStringLiteral("%1 handles, %2 lines, %3 points").arg(handles).arg(lines).arg(points)
                         + where));
        most[0] = qMax(most[0], handles);
        most[1] = qMax(most[1], lines);
        most[2] = qMax(most[2], points);
        QCOMPARE(WorkspaceTest::itemsOf<PictureGraphicItem>(scene).size(), 3);
        QVERIFY(view->zoomFactor() >= 0.5 && view->zoomFactor() <= 2.8);
        QVERIFY2(strangers.isEmpty(), qPrintable(strangers.join(QLatin1String(" | ")) + where));
        QVERIFY2(badPositions == 0,
                 qPrintable(QStringLiteral("%1 cursor positions not finite").arg(badPositions) + where));
    }
    dismiss.stop();

    // It still answers: a save gives one of its own tips.
    auto seen = [&known]() {
        return std::accumulate(known.begin(), known.end(), 0,
                               [](int n, const KnownTip &k) { return n + k.seen; });
    };
    const int before = seen();
    frame->slot_OnSaveDatas(false);
    QCOMPARE(seen(), before + 1);
    QVERIFY(strangers.isEmpty());

    QStringList counts;
    for (auto it = storm.actions.cbegin(); it != storm.actions.cend(); ++it)
        counts << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    qInfo("%d actions, %d events in %lld ms: %s", kActions, storm.events, clock.elapsed(),
          qPrintable(counts.join(QLatin1String(", "))));
    QStringList tips;
    for (const KnownTip &k : qAsConst(known)) {
        if (k.seen)
            tips << QStringLiteral("%1 %2").arg(k.seen).arg(k.name);
    }
    qInfo("tips: %s; %d large tips; %d tip or About windows closed, %d dialogs dismissed",
          qPrintable(tips.join(QLatin1String(", "))), largeTips, modalsClosed, dialogs);
    qInfo("most at once: %d handles, %d lines, %d points", most[0], most[1], most[2]);
}

TARNWICK_TEST_MAIN(tst_EventStorm)
#include "tst_eventstorm.moc"
