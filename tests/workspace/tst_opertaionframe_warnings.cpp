// The ratio's warnings and the live preview, in the real main window: what the status line, its
// tool tip, the tip window and the note beside P3 show, against figures computed in the test.

#include "items/PointItem.h"
#include "shell/DarkStyle.h"
#include "shell/FramelessWindow.h"
#include "shell/MainGuide.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/session/Measurement.h"
#include "workspace/view/Loupe.h"

#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QLabel>

#include <cmath>
#include <functional>

using namespace WorkspaceTest;

namespace {

const QColor Amber(0xFF, 0xB0, 0x00);
const QColor Green(0x1C, 0xD6, 0x6C);

// t of P3 = P1 + t (P2 - P1) on the line through the handles, by intersecting in parametric
// form (not the workspace's formula).
double tOf(QPointF h1, QPointF h2, QPointF p1, QPointF p2)
{
    const QPointF r = p2 - p1;
    const QPointF s = h2 - h1;
    const QPointF q = h1 - p1;
    return (q.x() * s.y() - q.y() * s.x()) / (r.x() * s.y() - r.y() * s.x());
}

// The largest change of |t| when one of the four points moves by one scene unit, by central
// differences over eight directions.
double worstChangePerUnit(QPointF h1, QPointF h2, QPointF p1, QPointF p2)
{
    double worst = 0;
    const double e = 1e-4;
    for (int which = 0; which < 4; ++which) {
        for (int k = 0; k < 8; ++k) {
            const QPointF dir(std::cos(k * M_PI / 8), std::sin(k * M_PI / 8));
            std::array<QPointF, 4> plus {h1, h2, p1, p2};
            std::array<QPointF, 4> minus = plus;
            plus[which] += e * dir;
            minus[which] -= e * dir;
            const double d = (std::abs(tOf(plus[0], plus[1], plus[2], plus[3]))
                              - std::abs(tOf(minus[0], minus[1], minus[2], minus[3])))
                    / (2 * e);
            worst = std::max(worst, std::abs(d));
        }
    }
    return worst;
}

} // namespace

class tst_OpertaionFrameWarnings : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QStringList m_images;

    // The main window with picture 2 over the band above y = 0 and picture 3 below it, as in the
    // picking tests; zoom 1, so integer scene points are whole viewport pixels.
    struct Window : MainWindowFixture
    {
        explicit Window(const QStringList &images)
            : MainWindowFixture(images, false)
        {
        }
        void hover(const QPointF &p)
        {
            viewportMouse(view, QEvent::MouseMove, exactPixel(view, p), Qt::NoButton, Qt::NoButton);
        }
        QGraphicsSimpleTextItem *note() const
        {
            const QList<QGraphicsSimpleTextItem *> notes = itemsOf<QGraphicsSimpleTextItem>(scene);
            return notes.isEmpty() ? nullptr : notes.first();
        }
        QLabel *tipWarning() const
        {
            const QList<QLabel *> labels = window.tipWindow()->findChildren<QLabel *>();
            for (QLabel *l : labels) {
                if (l->property("IsTipFrameWarning").toBool())
                    return l;
            }
            return nullptr;
        }
    };

private slots:
    void initTestCase();
    void warnings_data();
    void warnings();
    void preview();
    void previewGoneTipBack_data();
    void previewGoneTipBack();
    void escapedDragKeepsPreviewAndStatusTogether();
};

void tst_OpertaionFrameWarnings::initTestCase()
{
    // The sheet draws the status line's colours.
    QApplication::setStyle(new DarkStyle);
    QVERIFY(m_dir.isValid());
    QVERIFY(writePictures(m_dir, &m_images));
}

void tst_OpertaionFrameWarnings::warnings_data()
{
    QTest::addColumn<QPointF>("h1");
    QTest::addColumn<QPointF>("h2");
    QTest::addColumn<QPointF>("p1");
    QTest::addColumn<QPointF>("p2");
    QTest::addColumn<int>("notches"); // Ctrl + wheel after P2: > 0 in, < 0 out
    QTest::addColumn<QStringList>("reasons"); // words of the warning; empty: none
    QTest::newRow("inside, square: none")
            << QPointF(40, -50) << QPointF(40, 50) << QPointF(0, 0) << QPointF(100, 0) << 0 << QStringList();
    QTest::newRow("P3 before P1") << QPointF(-40, -50) << QPointF(-40, 50) << QPointF(0, 0) << QPointF(200, 0)
                                  << 0 << QStringList {"P1一侧"};
    QTest::newRow("P3 beyond P2") << QPointF(240, -50) << QPointF(240, 50) << QPointF(0, 0) << QPointF(200, 0)
                                  << 0 << QStringList {"P2一侧"};
    // About 4.8 degrees; at zoom 1 a pixel on P1 moves the ratio by 0.0107, so both are named.
    QTest::newRow("shallow crossing") << QPointF(-250, -21) << QPointF(250, 21) << QPointF(-280, 0)
                                      << QPointF(280, 0) << 0 << QStringList {"夹角", "像素"};
    QTest::newRow("shallow crossing, zoomed in: not sensitive")
            << QPointF(-250, -21) << QPointF(250, 21) << QPointF(-280, 0) << QPointF(280, 0) << 6
            << QStringList {"夹角"};
    // 0.006 per unit: under the limit at zoom 1, over it when a pixel spans 1 / 0.5169 units.
    QTest::newRow("square, zoomed out: sensitive") << QPointF(40, -50) << QPointF(40, 50) << QPointF(0, 0)
                                                   << QPointF(100, 0) << -17 << QStringList {"像素"};
}

void tst_OpertaionFrameWarnings::warnings()
{
    QFETCH(QPointF, h1);
    QFETCH(QPointF, h2);
    QFETCH(QPointF, p1);
    QFETCH(QPointF, p2);
    QFETCH(int, notches);
    QFETCH(QStringList, reasons);
    Window w(m_images);
    QVERIFY(w.ok);
    w.pick(h1);
    w.pick(h2);
    w.pick(h1);
    w.pick(p1);
    w.pick(p2);
    QTRY_VERIFY(w.window.tipWindow()->isVisible());
    w.window.tipWindow()->close();
    for (int i = 0; i < std::abs(notches); ++i)
        viewportWheel(w.view, w.view->viewport()->rect().center(), notches > 0 ? 120 : -120,
                      Qt::ControlModifier);
    if (notches > 0)
        QVERIFY(w.view->zoomFactor() > 1.25);
    if (notches < 0)
        QVERIFY(std::abs(w.view->zoomFactor() - 0.5169) < 1e-4);

    // The ratio's own text stays as it is, whatever the warning.
    const double t = tOf(h1, h2, p1, p2);
    QCOMPARE(w.status->text(), QStringLiteral("P1P3占P1P2的百分比为") + QString::number(std::abs(t), 'f', 6));
    const bool warned = !reasons.isEmpty();
    QCOMPARE(w.status->property("IsWarning").toBool(), warned);
    QCOMPARE(w.status->palette().color(QPalette::WindowText), warned ? Amber : Green);
    const QString tooltip = w.status->toolTip();
    QCOMPARE(tooltip.isEmpty(), !warned);
    // The reasons come before the "。"; the sensitivity figure after it is checked on its own.
    const QString reasonPart = tooltip.section(QStringLiteral("。"), 0, 0);
    for (const QString &word :
         {QStringLiteral("P1一侧"), QStringLiteral("P2一侧"), QStringLiteral("夹角"), QStringLiteral("像素")})
        QVERIFY2(reasonPart.contains(word) == reasons.contains(word),
                 qPrintable(word + QStringLiteral(": ") + tooltip));
    QGraphicsSimpleTextItem *note = w.note();
    const PointItem *p3 = itemsOf<PointItem>(w.scene).at(2);
    if (warned) {
        const double perPixel = worstChangePerUnit(h1, h2, p1, p2) / w.view->zoomFactor();
        const QString figure = QStringLiteral("约 ±%1 个百分点/像素").arg(100 * perPixel, 0, 'f', 1);
        QVERIFY2(tooltip.contains(figure), qPrintable(tooltip + QStringLiteral(" / ") + figure));
        QVERIFY(w.tipWarning());
        QCOMPARE(w.tipWarning()->text(), tooltip);
        QVERIFY(note && note->isVisible());
        QCOMPARE(note->brush().color(), Amber);
        QVERIFY(QLineF(note->pos(), p3->pos()).length() < 20);
    } else {
        QVERIFY(!note || !note->isVisible());
        QVERIFY(!w.tipWarning() || !w.tipWarning()->isVisibleTo(w.window.tipWindow()));
    }

    // Another message leaves the warning behind with the ratio it belonged to, and a zoom step
    // after it leaves that message its own colour: a save's success, a refusal.
    for (const auto &message : {std::function<void()>([&w]() { w.frame->slot_OnSaveDatas(false); }),
                                std::function<void()>([&w]() { w.frame->slot_OnOpenImage(false); })}) {
        message();
        QVERIFY(!w.status->property("IsWarning").toBool());
        QVERIFY(w.status->toolTip().isEmpty());
        const QString text = w.status->text();
        const QColor colour = w.status->palette().color(QPalette::WindowText);
        QVERIFY(colour != Amber);
        const double zoom = w.view->zoomFactor();
        viewportWheel(w.view, w.view->viewport()->rect().center(), 120, Qt::ControlModifier);
        QVERIFY(w.view->zoomFactor() > zoom);
        QCOMPARE(w.status->text(), text);
        QVERIFY(!w.status->property("IsWarning").toBool());
        QVERIFY(w.status->toolTip().isEmpty());
        QCOMPARE(w.status->palette().color(QPalette::WindowText), colour);
    }
}

// After P1, the provisional segment, P3 and ratio follow the pointer over the pictures; nothing
// is placed, and off the pictures the preview goes.
void tst_OpertaionFrameWarnings::preview()
{
    Window w(m_images);
    QVERIFY(w.ok);
    const QPointF h1(40, -50), h2(40, 50), p1(0, 0);
    w.pick(h1);
    w.pick(h2);
    w.pick(h1);
    w.pick(p1);
    QCOMPARE(itemsOf<PointItem>(w.scene).size(), 1);

    for (const QPointF &pointer : {QPointF(100, 0), QPointF(90, 30), QPointF(-60, -80), QPointF(200, 200)}) {
        w.hover(pointer);
        const double t = tOf(h1, h2, p1, pointer);
        QCOMPARE(w.status->text(),
                 QStringLiteral("预览：P1P3占P1P2的百分比为") + QString::number(std::abs(t), 'f', 6));
        QCOMPARE(w.frame->measurement().state(), Measurement::State::P1Placed);
        QCOMPARE(itemsOf<PointItem>(w.scene).size(), 1);
        const QList<QGraphicsLineItem *> segments = itemsOf<QGraphicsLineItem>(w.scene);
        QCOMPARE(segments.size(), 1);
        QVERIFY(segments.first()->isVisible());
        QCOMPARE(segments.first()->line(), QLineF(p1, pointer));
        QCOMPARE(segments.first()->pen().style(), Qt::DashLine);
        const QList<QGraphicsEllipseItem *> provisional = itemsOf<QGraphicsEllipseItem>(w.scene);
        QCOMPARE(provisional.size(), 1);
        QVERIFY(provisional.first()->isVisible());
        QVERIFY(QLineF(provisional.first()->pos(), p1 + t * (pointer - p1)).length() < 1e-9);
        // Outside the segment the warning follows the preview.
        QCOMPARE(w.status->property("IsWarning").toBool(), t < 0 || t > 1);
    }

    // Off the pictures, in a picture's margin too: no preview, no loupe.
    for (const QPointF &off : {QPointF(500, -300), QPointF(310, -200), QPointF(0, 10)}) {
        w.hover(QPointF(100, 0));
        QVERIFY(w.view->loupe()->isWanted());
        w.hover(off);
        QVERIFY(!itemsOf<QGraphicsLineItem>(w.scene).first()->isVisible());
        QVERIFY(!itemsOf<QGraphicsEllipseItem>(w.scene).first()->isVisible());
        QVERIFY(!w.view->loupe()->isWanted());
    }

    // The double click still places P2, through the preview's items at the pointer.
    w.hover(QPointF(100, 0));
    w.pick(QPointF(100, 0));
    QCOMPARE(itemsOf<PointItem>(w.scene).size(), 3);
    QCOMPARE(w.status->text(), QStringLiteral("P1P3占P1P2的百分比为0.400000"));
    QVERIFY(!itemsOf<QGraphicsLineItem>(w.scene).first()->isVisible());
}

void tst_OpertaionFrameWarnings::previewGoneTipBack_data()
{
    QTest::addColumn<QPointF>("pointer"); // where the pointer goes after the preview
    QTest::addColumn<bool>("leavesView"); // and then out of the view
    QTest::newRow("off the pictures") << QPointF(500, -300) << false;
    QTest::newRow("on P1: no segment") << QPointF(0, 0) << false;
    QTest::newRow("out of the view") << QPointF(90, 30) << true;
}

// A preview that goes takes its ratio out of the status line: the tip from before it, and that
// tip's colour, come back.
void tst_OpertaionFrameWarnings::previewGoneTipBack()
{
    QFETCH(QPointF, pointer);
    QFETCH(bool, leavesView);
    Window w(m_images);
    QVERIFY(w.ok);
    w.pick(QPointF(40, -50));
    w.pick(QPointF(40, 50));
    w.pick(QPointF(40, -50));
    w.pick(QPointF(0, 0));
    const QString before = w.status->text();
    QVERIFY(!before.isEmpty());
    QVERIFY(!w.status->property("IsWarning").toBool());

    w.hover(QPointF(-60, -80)); // P3 before P1: a warned ratio
    QVERIFY(w.status->text().startsWith(QStringLiteral("预览：")));
    QVERIFY(w.status->property("IsWarning").toBool());
    w.hover(pointer);
    if (leavesView) {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w.view->viewport(), &leave);
    }
    QVERIFY(!itemsOf<QGraphicsEllipseItem>(w.scene).first()->isVisible());
    QCOMPARE(w.status->text(), before);
    QVERIFY(!w.status->property("IsWarning").toBool());
    QVERIFY(w.status->toolTip().isEmpty());
}

// Esc during a drag after P1 puts the geometry back and hides the preview it drew over; the status
// line must then not keep that preview's ratio. What shows is what a hover at the pointer shows.
void tst_OpertaionFrameWarnings::escapedDragKeepsPreviewAndStatusTogether()
{
    Window w(m_images);
    QVERIFY(w.ok);
    // Esc is a window shortcut: the window must be the active one.
    w.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    const QPointF h1(40, -50), h2(40, 50), p1(0, 0);
    w.pick(h1);
    w.pick(h2);
    w.pick(h1);
    w.pick(p1);
    w.hover(QPointF(-60, -80));
    QVERIFY(w.status->text().startsWith(QStringLiteral("预览：")));

    // The second handle, dragged sideways and let go of with Esc, the pointer left at `to`.
    const QPointF from(40, 54), to(90, 80);
    using TestSupport::sendSceneMouse;
    sendSceneMouse(w.scene, QEvent::GraphicsSceneMousePress, from, Qt::LeftButton, Qt::LeftButton);
    settle();
    for (int i = 1; i <= 4; ++i) {
        sendSceneMouse(w.scene, QEvent::GraphicsSceneMouseMove, from + (to - from) * (i / 4.0), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier, from);
        settle();
    }
    QVERIFY2(w.frame->measurement().landmarks().last().pos != h2, "the drag moved nothing");
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w.window, Qt::Key_Escape);
    settle();
    QCOMPARE(w.frame->measurement().landmarks().last().pos, h2);

    const QGraphicsLineItem *segment = itemsOf<QGraphicsLineItem>(w.scene).first();
    QVERIFY(segment->isVisible());
    QCOMPARE(segment->line(), QLineF(p1, to));
    QCOMPARE(w.status->text(),
             QStringLiteral("预览：P1P3占P1P2的百分比为")
                     + QString::number(std::abs(tOf(h1, h2, p1, to)), 'f', 6));
}

TARNWICK_TEST_MAIN(tst_OpertaionFrameWarnings)
#include "tst_opertaionframe_warnings.moc"
