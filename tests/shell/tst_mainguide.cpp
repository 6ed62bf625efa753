/*
 * Checks the main window from outside with Qt Test: widgets are found by object name, the
 * operation frame's signals are emitted by hand, and the resulting texts, dynamic properties,
 * palette colours and visibility are read back. The tests build fresh windows on the stack, so no
 * widget state passes from one to the next. What they do share is process-wide: the application
 * style set once before the first test, and the settings path that the outbox test changes. Qt
 * Test runs the private slots in the order of their declaration, so that order matters here.
 */
#include "shell/DarkStyle.h"
#include "shell/FramelessWindow.h"
#include "shell/MainGuide.h"
#include "shell/MenuBarFrame.h"
#include "tests/support/DicomTestFile.h"
#include "tests/support/OrthancServer.h"
#include "tests/support/TestSupport.h"
#include "workspace/OpertaionFrame.h"
#include "workspace/basics/DurableFile.h"
#include "workspace/pacs/PacsOutbox.h"
#include "workspace/view/Loupe.h"

#include <QCheckBox>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

class tst_MainGuide : public QObject
{
    Q_OBJECT

private:
    // Searches all descendants and returns null when none is a QLabel with this object name.
    // Callers use the result without a check, so the names passed in must match the form exactly.
    static QLabel *label(MainGuide &w, const char *name)
    {
        return w.findChild<QLabel *>(QLatin1String(name));
    }

private slots:
    // Runs once before the first test function. QApplication takes ownership of the style object,
    // so nothing here deletes it.
    void initTestCase() { QApplication::setStyle(new DarkStyle); }

    void formTree_data();
    void formTree();
    void startState();
    void windowButtons();
    void statusLineFollowsCode_data();
    void statusLineFollowsCode();
    void ratioWarningBesideTheText();
    void longTipKeepsTheWindow();
    void cursorLabel_data();
    void cursorLabel();
    void showPositionBox();
    void largeTipWindow();
    void lockRequestLoopsThroughMenuBar();
    void firstFrameIsComplete();
    // Last: it points the program's settings at a folder of its own.
    void outboxSentAtStart();
};

void tst_MainGuide::formTree_data()
{
    // The column names and types must match the QFETCH and QTEST calls in formTree(), which look
    // them up as text at run time.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<int>("minW");
    QTest::addColumn<int>("maxW");
    QTest::addColumn<int>("minH");
    QTest::addColumn<int>("maxH");
    // QWIDGETSIZE_MAX is Qt's default maximum, so 0 with big means that direction is
    // unconstrained, while equal minimum and maximum mean a fixed size. The history column, for
    // example, is fixed at 220 wide and free in height.
    const int big = QWIDGETSIZE_MAX;
    QTest::newRow("title strip") << "m_qfTittle_MainGuide"
                                 << "QFrame"
                                 << "MainGuide" << 0 << big << 38 << 38;
    QTest::newRow("title icon") << "m_qlTittleIcon_MainGuide"
                                << "QLabel"
                                << "m_qfTittle_MainGuide" << 32 << 32 << 32 << 32;
    QTest::newRow("title text") << "m_qlTittle_MainGuide"
                                << "QLabel"
                                << "m_qfTittle_MainGuide" << 0 << big << 0 << big;
    QTest::newRow("minimise") << "m_btnMin_MainGuide"
                              << "QPushButton"
                              << "m_qfTittle_MainGuide" << 0 << big << 36 << 36;
    QTest::newRow("maximise") << "m_btnMax_MainGuide"
                              << "QPushButton"
                              << "m_qfTittle_MainGuide" << 0 << big << 36 << 36;
    QTest::newRow("close") << "m_btnClose_MainGuide"
                           << "QPushButton"
                           << "m_qfTittle_MainGuide" << 0 << big << 36 << 36;
    QTest::newRow("menu strip") << "m_qfMenu_MainGuide"
                                << "QFrame"
                                << "MainGuide" << 0 << big << 96 << 96;
    QTest::newRow("work area") << "m_qfOperate_MainGuide"
                               << "QFrame"
                               << "MainGuide" << 0 << big << 0 << big;
    QTest::newRow("history column") << "m_qfHistory_MainGuide"
                                    << "QFrame"
                                    << "m_qfOperate_MainGuide" << 220 << 220 << 0 << big;
    QTest::newRow("workspace") << "m_qfOperation_MainGuide"
                               << "QFrame"
                               << "m_qfOperate_MainGuide" << 0 << big << 0 << big;
    QTest::newRow("status strip") << "m_qfStatus_MainGuide"
                                  << "QFrame"
                                  << "MainGuide" << 0 << big << 32 << 32;
    QTest::newRow("status line") << "m_qlStatus_MainGuide"
                                 << "QLabel"
                                 << "m_qfStatus_MainGuide" << 0 << big << 30 << 30;
    QTest::newRow("cursor label") << "m_qlCurPosInfo_MainGuide"
                                  << "QLabel"
                                  << "m_qfStatus_MainGuide" << 0 << big << 0 << big;
}

void tst_MainGuide::formTree()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    MainGuide w;
    QWidget *widget = w.findChild<QWidget *>(name);
    QVERIFY(widget);
    // The meta-object gives the exact class name, so replacing a plain QFrame by a Q_OBJECT
    // subclass of it fails here, although findChild would still accept it.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    // Checks the direct parent only, which pins the nesting of the form and not merely that the
    // widget exists somewhere in the window.
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    // QTEST compares with the named column of the current data row, so these four limits need no
    // QFETCH.
    QTEST(widget->minimumWidth(), "minW");
    QTEST(widget->maximumWidth(), "maxW");
    QTEST(widget->minimumHeight(), "minH");
    QTEST(widget->maximumHeight(), "maxH");
    // QLabel derives from QFrame, so the cast succeeds for the label rows too. The class name test
    // keeps the shape and shadow checks to the plain frames.
    if (auto *frame = qobject_cast<QFrame *>(widget); frame && className == QLatin1String("QFrame")) {
        QCOMPARE(frame->frameShape(), QFrame::StyledPanel);
        QCOMPARE(frame->frameShadow(), QFrame::Raised);
    }
}

void tst_MainGuide::startState()
{
    MainGuide w;
    QCOMPARE(w.objectName(), QStringLiteral("MainGuide"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Velmaris"));
    QVERIFY(!w.windowIcon().isNull());
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(label(w, "m_qlTittle_MainGuide")->text(), QStringLiteral("Velmaris"));
    // ReturnByValue selects the overload that returns a pixmap instead of a pointer; a label
    // without a picture then gives a null pixmap, which the next check catches.
    const QPixmap logo = label(w, "m_qlTittleIcon_MainGuide")->pixmap(Qt::ReturnByValue);
    QVERIFY(!logo.isNull());
    QCOMPARE(logo.size(), QSize(32, 32));

    QLabel *status = label(w, "m_qlStatus_MainGuide");
    QCOMPARE(status->text(), QStringLiteral("就绪..."));
    // An unset dynamic property also reads as false, so true here proves that the property was set
    // at construction.
    QCOMPARE(status->property("IsCorrect").toBool(), true);
    QCOMPARE(label(w, "m_qlCurPosInfo_MainGuide")->text(), QString());

    const struct
    {
        const char *widget;
        const char *property;
    } props[] = {
            {"m_qfHistory_MainGuide", "IsNoBorder"}, {"m_qfOperation_MainGuide", "IsNoBorder"},
            {"m_qfMenu_MainGuide", "Is1stMenu"},     {"m_btnClose_MainGuide", "IsCloseButton"},
            {"m_btnMax_MainGuide", "IsMaxButton"},   {"m_btnMin_MainGuide", "IsMinButton"},
    };
    // A missing property yields an invalid QVariant and so false. The widget name is passed as the
    // message because the loop would otherwise not say which entry failed.
    for (const auto &p : props)
        QVERIFY2(w.findChild<QWidget *>(QLatin1String(p.widget))->property(p.property).toBool(), p.widget);

    w.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // isHidden() tells that the column itself was hidden, whereas isVisible() below also needs
    // every ancestor to be shown, hence the wait for exposure first.
    QVERIFY(w.findChild<QWidget *>(QStringLiteral("m_qfHistory_MainGuide"))->isHidden());
    QVERIFY(label(w, "m_qlCurPosInfo_MainGuide")->isVisible());
    // The sheet colours the status line by its property.
    QCOMPARE(status->palette().color(QPalette::WindowText), QColor(0x1C, 0xD6, 0x6C));
}

void tst_MainGuide::windowButtons()
{
    MainGuide w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *maxButton = w.findChild<QPushButton *>(QStringLiteral("m_btnMax_MainGuide"));
    QTest::mouseClick(maxButton, Qt::LeftButton);
    // The window system may report the new state later, so the check is retried. The flag is
    // tested with & because a window can be maximised and minimised at once.
    QTRY_VERIFY(w.windowState() & Qt::WindowMaximized);
    // Maximise again is no toggle.
    QTest::mouseClick(maxButton, Qt::LeftButton);
    QVERIFY(w.windowState() & Qt::WindowMaximized);

    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("m_btnMin_MainGuide")), Qt::LeftButton);
    QTRY_VERIFY(w.windowState() & Qt::WindowMinimized);

    // The minimised window is restored first, so that the click on the close button goes to a
    // window that is on screen.
    w.showNormal();
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("m_btnClose_MainGuide")), Qt::LeftButton);
    QTRY_VERIFY(!w.isVisible());
}

void tst_MainGuide::statusLineFollowsCode_data()
{
    // Only zero counts as a refusal. The rows with 7 and -1 show that neither the size nor the
    // sign of another code matters.
    QTest::addColumn<int>("code");
    QTest::addColumn<QColor>("colour");
    const QColor green(0x1C, 0xD6, 0x6C);
    const QColor orange(0xFF, 0x46, 0x00);
    QTest::newRow("refusal") << 0 << orange;
    QTest::newRow("success") << 1 << green;
    QTest::newRow("any other non-zero code") << 7 << green;
    QTest::newRow("negative code") << -1 << green;
}

void tst_MainGuide::statusLineFollowsCode()
{
    QFETCH(int, code);
    QFETCH(QColor, colour);
    MainGuide w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QLabel *status = label(w, "m_qlStatus_MainGuide");
    // Start from the opposite colour, so the change is seen to happen at once.
    emit w.operationFrame()->signal_OnTipChanged(code == 0 ? 1 : 0, QStringLiteral("before"));
    // The checks below follow without waiting, so the window must update its label before the emit
    // returns. For code 7 the label first turns orange through code 0, then has to be green.
    emit w.operationFrame()->signal_OnTipChanged(code, QStringLiteral("消息"));
    QCOMPARE(status->text(), QStringLiteral("消息"));
    QCOMPARE(status->property("IsCorrect").toBool(), code != 0);
    // Changing a dynamic property does not by itself make Qt evaluate a style sheet again. If the
    // label were not restyled after the change, the colour of the earlier message would still be
    // here.
    QCOMPARE(status->palette().color(QPalette::WindowText), colour);
}

// A tip longer than the window is wide (a failed save names its paths) is cut at the window's
// edge; it never widens the window past the screen, which would hide the workspace and the
// window's own buttons.
void tst_MainGuide::longTipKeepsTheWindow()
{
    MainGuide w;
    w.resize(1000, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QSize before = w.size();
    // The tail is one wide character repeated 400 times. Even at 10 pixels each it would need
    // 4000, against a window 1000 wide.
    const QString tip = QStringLiteral("测量数据未完整保存：") + QString(400, QChar(0x8DEF));
    emit w.operationFrame()->signal_OnTipChanged(0, tip);
    // A label whose size hint changes asks for a new layout through a posted event. Delivering it
    // now, and then any resize that follows, gives the window its chance to grow; without this the
    // size check would pass too early.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    // The label keeps the full text; only its display is cut.
    QCOMPARE(label(w, "m_qlStatus_MainGuide")->text(), tip);
    QCOMPARE(w.size(), before);
    // The layout enforces this minimum, so it must not take in the width of the tip. An unchanged
    // current size alone would not prove that.
    QVERIFY(w.minimumSizeHint().width() < 1000);
    // The line still spans what the cursor position leaves of the window (margins 12, spacing 6).
    emit w.operationFrame()->signal_OnCurPosChanged(QPointF(12.5, -3));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QLabel *status = label(w, "m_qlStatus_MainGuide");
    QLabel *position = label(w, "m_qlCurPosInfo_MainGuide");
    // The position label must really take up room, or the bound below would be tested against an
    // empty one.
    QVERIFY(position->width() > 0);
    // With a window of 1000 and a position label of 60, the status line must be at least 1000 - 24
    // - 60 - 12 - 4 = 900 wide.
    QVERIFY2(status->width() >= w.width() - 2 * 12 - position->width() - 2 * 6 - 4,
             qPrintable(QStringLiteral("%1 of %2").arg(status->width()).arg(w.width())));
}

// The warning changes the status line's colour and tool tip and fills the tip window's second
// label; the texts themselves stay as sent, and the next message clears the warning.
void tst_MainGuide::ratioWarningBesideTheText()
{
    MainGuide w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QLabel *status = label(w, "m_qlStatus_MainGuide");
    QCOMPARE(status->property("IsWarning").toBool(), false);
    // The tip frame has the ratio's label alone until a warning comes.
    const int labelsBefore = w.tipWindow()->findChildren<QLabel *>().size();

    const QString ratio = QStringLiteral("P1P3占P1P2的百分比为1.250000");
    const QString warning
            = QStringLiteral("注意：P3在线段P1P2之外，位于P2一侧。比例的灵敏度约 ±0.4 个百分点/像素");
    // The order counts: a new tip clears the warning, as the end of this test shows, so the ratio
    // has to be sent before its warning.
    emit w.operationFrame()->signal_OnTipChanged(1, ratio);
    emit w.operationFrame()->signal_OnRatioWarningChanged(warning);
    emit w.operationFrame()->signal_OnShowLargeTip(ratio);
    QCOMPARE(status->text(), ratio);
    QCOMPARE(status->property("IsCorrect").toBool(), true);
    // Both properties are true at the same time, and the warning colour has to win over the green
    // of a correct message.
    QCOMPARE(status->property("IsWarning").toBool(), true);
    QCOMPARE(status->palette().color(QPalette::WindowText), QColor(0xFF, 0xB0, 0x00));
    QCOMPARE(status->toolTip(), warning);
    const QList<QLabel *> labels = w.tipWindow()->findChildren<QLabel *>();
    QCOMPARE(labels.size(), labelsBefore + 1);
    QLabel *second = nullptr;
    // The warning label is recognised by its property, so the test does not depend on the order in
    // which findChildren returns the labels.
    for (QLabel *l : labels) {
        if (l->property("IsTipFrameWarning").toBool())
            second = l;
    }
    QVERIFY(second);
    QCOMPARE(second->text(), warning);
    QVERIFY(second->isVisible());
    bool ratioShown = false;
    for (QLabel *l : labels)
        ratioShown = ratioShown || l->text() == ratio;
    QVERIFY(ratioShown);
    w.tipWindow()->close();

    // A plain tip resets the property, colour and tool tip of the status line. The label in the
    // tip window is cleared by the empty warning sent further down.
    emit w.operationFrame()->signal_OnTipChanged(1, QStringLiteral("保存数据成功！"));
    QCOMPARE(status->property("IsWarning").toBool(), false);
    QCOMPARE(status->palette().color(QPalette::WindowText), QColor(0x1C, 0xD6, 0x6C));
    QVERIFY(status->toolTip().isEmpty());
    emit w.operationFrame()->signal_OnRatioWarningChanged(QString());
    // The tip window is already closed, so isVisible() would be false in any case. isHidden() is
    // true only if the label itself was hidden.
    QVERIFY(second->isHidden());
}

void tst_MainGuide::cursorLabel_data()
{
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QPointF(12.5, -3) << "(12.5, -3)";
    // Numbers are written with six significant digits and no trailing zeros, switching to an
    // exponent when very large or small: 123456789 becomes 1.23457e+08.
    QTest::newRow("large and small") << QPointF(123456789, 0.000012345) << "(1.23457e+08, 1.2345e-05)";
    // A position exactly on the mark may come out as -0; it reads as 0, not -0.
    QTest::newRow("negative zero reads as zero") << QPointF(-0.0, -0.0) << "(0, 0)";
}

void tst_MainGuide::cursorLabel()
{
    QFETCH(QPointF, pos);
    MainGuide w;
    // The window is never shown here; the label's text has to follow the signal regardless.
    emit w.operationFrame()->signal_OnCurPosChanged(pos);
    QTEST(label(w, "m_qlCurPosInfo_MainGuide")->text(), "text");
}

void tst_MainGuide::showPositionBox()
{
    MainGuide w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QLabel *pos = label(w, "m_qlCurPosInfo_MainGuide");
    auto *box = w.menuBar()->findChild<QCheckBox *>(QStringLiteral("m_qcShowPos_MenuBar"));
    // The loupe's caption gives source pixels only while the box is ticked.
    auto *loupe = w.operationFrame()->findChild<Loupe *>();
    QVERIFY(loupe && loupe->coordinatesShown());
    // By default mouseClick aims at the centre, and a check box reacts only over its indicator and
    // text. A point 8 pixels from the left edge stays on the indicator however wide the box is
    // laid out.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QVERIFY(!box->isChecked());
    QVERIFY(!pos->isVisible());
    QVERIFY(!loupe->coordinatesShown());
    // Hidden, it still takes the positions, and shows the latest when ticked again.
    emit w.operationFrame()->signal_OnCurPosChanged(QPointF(3, 4));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QVERIFY(pos->isVisible());
    QCOMPARE(pos->text(), QStringLiteral("(3, 4)"));
    QVERIFY(loupe->coordinatesShown());
}

void tst_MainGuide::largeTipWindow()
{
    MainGuide w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    FramelessWindow *tip = w.tipWindow();
    // The tip window exists before the first tip but stays hidden until one is sent.
    QVERIFY(tip->isHidden());
    QCOMPARE(tip->findChild<QLabel *>(QStringLiteral("titleText"))->text(), QStringLiteral("信息"));
    // The tip window is not on screen yet, so isVisible() would be false for all of its buttons;
    // isHidden() shows that these two were hidden on their own account.
    QVERIFY(tip->findChild<QToolButton *>(QStringLiteral("minimizeButton"))->isHidden());
    QVERIFY(tip->findChild<QToolButton *>(QStringLiteral("maximizeButton"))->isHidden());

    const QString text = QStringLiteral("P1P3占P1P2的百分比为0.400000");
    emit w.operationFrame()->signal_OnShowLargeTip(text);
    QVERIFY(tip->isVisible());
    QVERIFY(tip->isModal());
    QStringList texts;
    // All label texts are gathered so that a failure prints what the tip window did contain.
    for (const QLabel *l : tip->findChildren<QLabel *>())
        texts << l->text();
    QVERIFY2(texts.contains(text), qPrintable(texts.join(QLatin1Char('|'))));

    // Its own close button hides it; it is kept and shows the next text.
    QTest::mouseClick(tip->findChild<QToolButton *>(QStringLiteral("close-button")), Qt::LeftButton);
    QVERIFY(tip->isHidden());
    emit w.operationFrame()->signal_OnShowLargeTip(QStringLiteral("second"));
    QVERIFY(tip->isVisible());
    // Hidden before the next step because a visible modal window blocks input to the other
    // windows.
    tip->hide();

    // The main window's close button ends it even after the tip window was shown.
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("m_btnClose_MainGuide")), Qt::LeftButton);
    QVERIFY(!w.isVisible());
}

void tst_MainGuide::lockRequestLoopsThroughMenuBar()
{
    MainGuide w;
    // The spy must exist before the first request, as it records only what is emitted after its
    // construction.
    QSignalSpy tips(w.operationFrame(), &OpertaionFrame::signal_OnTipChanged);
    auto *lock = w.menuBar()->findChild<QCheckBox *>(QStringLiteral("m_qcLockItem_MenuBar"));
    emit w.operationFrame()->signal_OnLockButtonStatusChanged(true);
    // The frame's request ticks the box in the menu bar, and the ticking leads back to the frame,
    // which emits one tip. Argument 0 of that signal is the code and argument 1 the text.
    QVERIFY(lock->isChecked());
    QCOMPARE(tips.count(), 1);
    QCOMPARE(tips.last().at(1).toString(), QStringLiteral("所有医学影像图层被锁定！"));
    // A second request finds the box ticked and ends the loop.
    emit w.operationFrame()->signal_OnLockButtonStatusChanged(true);
    QCOMPARE(tips.count(), 1);
}

namespace {

// Takes what the screen shows of a window once its first paint pass has ended.
class FirstFrameGrabber : public QObject
{
public:
    // Stays null until the grab is done, which the test uses as its sign to go on.
    QImage first;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint) {
            // Set at once rather than in the timer, so that a second paint event arriving before
            // the grab does not start another one.
            m_seen = true;
            auto *w = static_cast<QWidget *>(watched);
            // The filter runs before the window has painted, so a grab made right here would miss
            // the frame. The zero timer fires once control is back in the event loop, and passing
            // this as context cancels it if the grabber is destroyed first.
            QTimer::singleShot(0, this, [this, w] { first = w->screen()->grabWindow(w->winId()).toImage(); });
        }
        // Returning false lets the event go on to the window; true would swallow the paint.
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

// The pictures decode beside the window's construction; the first frame must still show all of
// them, as every later frame does.
void tst_MainGuide::firstFrameIsComplete()
{
    MainGuide w;
    // Declared after the window and so destroyed before it; QObject then drops the filter by
    // itself if a failed check leaves the test early.
    FirstFrameGrabber grabber;
    // Must come before the show, or the first paint could pass unseen.
    w.installEventFilter(&grabber);
    w.showMaximized();
    QTRY_VERIFY(!grabber.first.isNull());
    w.removeEventFilter(&grabber);
    // repaint() paints before it returns, unlike update(), so the next grab shows a later frame.
    w.repaint();
    const QImage later = w.screen()->grabWindow(w.winId()).toImage();
    // Sizes are compared first so that a resize between the two grabs is reported as such and not
    // as a difference in the picture.
    QCOMPARE(grabber.first.size(), later.size());
    QVERIFY(grabber.first == later);
}

void tst_MainGuide::outboxSentAtStart()
{
    QTemporaryDir settingsHome;
    // This affects only QSettings objects created afterwards and lasts for the rest of the
    // process, beyond the life of the temporary folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsHome.path());
    OrthancServer server;
    QString why;
    QVERIFY2(server.start(&why), qPrintable(why));
    // The server is started once and stopped again before its settings are saved, so the first
    // window below is pointed at a server that does not answer.
    server.stop();
    server.settings().saveToProgramSettings();

    const QString outboxFolder = configFolderPath() + QStringLiteral("/outbox");
    // Leftovers from an earlier run would change the counts of one file expected below.
    QDir(outboxFolder).removeRecursively();
    // The windows below are not given this object; they have to find the waiting file through the
    // folder.
    PacsOutbox outbox(outboxFolder);
    DicomTestFile report(8, 8);
    report.attributes
            = {{QStringLiteral("StudyInstanceUID"), QStringLiteral("1.2.826.0.1.3680043.10.9301")},
               {QStringLiteral("SeriesInstanceUID"), QStringLiteral("1.2.826.0.1.3680043.10.9301.1")},
               {QStringLiteral("SOPInstanceUID"), QStringLiteral("1.2.826.0.1.3680043.10.9301.1.1")},
               {QStringLiteral("PatientID"), QStringLiteral("S1")}};
    const QString file = settingsHome.filePath(QStringLiteral("report.dcm"));
    QVERIFY(report.write(file));
    // put() is taken to have succeeded when it returns something non-empty. The second argument is
    // the reason noted for the waiting.
    QVERIFY(!outbox.put(file, QStringLiteral("PACS未回答")).isEmpty());

    {
        // The server is down: the status line says what waits, as a refusal.
        MainGuide w;
        QLabel *status = label(w, "m_qlStatus_MainGuide");
        // The window is never shown or asked to send: constructing it is enough to start the
        // attempt, and the retry keeps the event loop running until the result arrives.
        QTRY_VERIFY2(status->text().contains(QStringLiteral("1个留在发件箱")), qPrintable(status->text()));
        QCOMPARE(status->property("IsCorrect").toBool(), false);
    }
    // A failed attempt must leave the file in the outbox.
    QCOMPARE(outbox.waiting().size(), 1);
    // The first window is gone by the end of its block, so it cannot send the file once the server
    // is back. The settings saved earlier are not written again and must still fit the restarted
    // server.
    QVERIFY2(server.start(&why), qPrintable(why));
    {
        // A new window is needed because the waiting files are sent when a window starts.
        MainGuide w;
        QLabel *status = label(w, "m_qlStatus_MainGuide");
        QTRY_COMPARE(status->text(), QStringLiteral("已发送1个文件到PACS"));
        QCOMPARE(status->property("IsCorrect").toBool(), true);
    }
    QVERIFY(outbox.waiting().isEmpty());
    QVERIFY(QDir(outboxFolder).removeRecursively());
}

// The moc output is included after this line because the Q_OBJECT class is declared in a source
// file and not in a header.
TARNWICK_TEST_MAIN(tst_MainGuide)
#include "tst_mainguide.moc"
