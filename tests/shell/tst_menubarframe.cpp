/*
 * Drives a MenuBarFrame as a user and as the program would, and checks its signals, its child
 * widgets, the manual it asks the desktop to open and its About window. Each test builds its own
 * bar and finds the children by object name, so those names are part of what is tested. Signals
 * are watched by spies attached after construction, and requests for the manual are caught by a
 * URL handler that the help tests install and remove again. The language and that handler are
 * shared by the whole process, so scope guards put them back even when a check returns early.
 */
#include "shell/AboutFrame.h"
#include "shell/FramelessWindow.h"
#include "shell/Language.h"
#include "shell/MenuBarFrame.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

// Stands in for the desktop's PDF viewer: records what the program asks to open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Requests are appended in order of arrival and not cleared here, so comparing the whole list
    // also catches a request made twice.
    QList<QUrl> urls;

public slots:
    // QDesktopServices calls this by the name given as a string in setUrlHandler, so it must stay
    // a slot taking one QUrl. The compiler does not notice if a rename leaves that string behind.
    void openUrl(const QUrl &url) { urls.append(url); }
};

// Every menu-bar signal, so that a test can check that exactly the expected one fired.
struct MenuSpies
{
    // The spies see only what is emitted after this point, so build this once the bar is in the
    // state from which counting should start.
    explicit MenuSpies(MenuBarFrame *bar)
        : open(bar, &MenuBarFrame::signal_OnOpenButtonClicked)
        , save(bar, &MenuBarFrame::signal_OnSaveButtonClicked)
        , showPos(bar, &MenuBarFrame::signal_OnShowPosButtonClicked)
        , combine(bar, &MenuBarFrame::signal_OnCombineButtonClicked)
        , lock(bar, &MenuBarFrame::signal_OnLockButtonClicked)
    {
    }
    // The order here is the numbering used by the expectedSignal column: 0 open, 1 save, 2
    // showPos, 3 combine, 4 lock. It must match the array in byIndex.
    QList<int> counts() const
    {
        return {open.count(), save.count(), showPos.count(), combine.count(), lock.count()};
    }
    // There is no range check: i must be 0 to 4, so callers must sort out the -1 that means no
    // signal first. The pointer is into this object and dies with it.
    QSignalSpy *byIndex(int i)
    {
        QSignalSpy *all[] = {&open, &save, &showPos, &combine, &lock};
        return all[i];
    }
    QSignalSpy open, save, showPos, combine, lock;
};

class tst_MenuBarFrame : public QObject
{
    Q_OBJECT

private:
    // Searches the children at every depth and returns null when the name or the type does not
    // match. Most callers dereference the result at once, so renaming a widget crashes the test
    // rather than failing a check.
    template<typename T = QWidget> static T *child(QWidget &w, const char *name)
    {
        return w.findChild<T *>(QLatin1String(name));
    }
    // A click on the check box's indicator, which lies at its left edge.
    static void clickBox(QCheckBox *box)
    {
        // Without a position, mouseClick aims at the centre of the widget. A check box stretched
        // by its layout can be wider than its clickable part, so the centre may miss.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
    }
    // A click that goes through the window system, where modality is enforced.
    static void windowClick(QWidget *target)
    {
        // A click sent straight to a widget is delivered even when a modal window blocks it, so
        // the click goes to the top-level window's QWindow, in that window's coordinates. The
        // QWindow is there only once the window has been created, so the window must be shown
        // first.
        QWidget *top = target->window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          target->mapTo(top, target->rect().center()));
    }

private slots:
    void widgets_data();
    void widgets();
    void startState();
    void userAndProgramChanges_data();
    void userAndProgramChanges();
    void lockBoxByHand();
    void lockSlot_data();
    void lockSlot();
    void helpWithoutManual();
    void helpOpensTheManualOfTheLanguage_data();
    void helpOpensTheManualOfTheLanguage();
    void aboutWindow();
};

void tst_MenuBarFrame::widgets_data()
{
    // The name, toolTip and property columns give each widget's object name, its exact tool tip
    // and a dynamic property that must be true. An empty tool tip means that the widget must have
    // none.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("property");
    QTest::newRow("open") << "m_btnOpen_MenuBar"
                          << "打开"
                          << "IsOpenButton";
    QTest::newRow("save") << "m_btnSave_MenuBar"
                          << "保存"
                          << "IsSaveButton";
    QTest::newRow("about") << "m_btnAbout_MenuBar"
                           << "关于"
                           << "IsAboutButton";
    QTest::newRow("help") << "m_btnHelp_MenuBar"
                          << "帮助"
                          << "IsHelpButton";
    QTest::newRow("divider") << "m_qlDevideLine_MenuBar"
                             << ""
                             << "IsDivideLine";
    QTest::newRow("check-box group") << "m_qfShowOperate_MenuBar"
                                     << ""
                                     << "IsNoBorder";
}

void tst_MenuBarFrame::widgets()
{
    QFETCH(QString, name);
    QFETCH(QString, property);
    MenuBarFrame bar;
    QWidget *w = bar.findChild<QWidget *>(name);
    QVERIFY(w);
    // QTEST reads the expected value from the current row's toolTip column itself, which is why
    // that column is not fetched above.
    QTEST(w->toolTip(), "toolTip");
    // A property that was never set reads as an invalid QVariant, so a missing property fails here
    // as a false one does.
    QCOMPARE(w->property(property.toLatin1().constData()), QVariant(true));
    if (auto *button = qobject_cast<QPushButton *>(w)) {
        // Equal minimum and maximum sizes keep a layout from stretching or squeezing the button.
        // The text must be empty as well, so the button has only its picture and tool tip to
        // explain it.
        QCOMPARE(button->minimumSize(), QSize(64, 64));
        QCOMPARE(button->maximumSize(), QSize(64, 64));
        QVERIFY(button->text().isEmpty());
    }
}

void tst_MenuBarFrame::startState()
{
    MenuBarFrame bar;
    MenuSpies spies(&bar);
    QCOMPARE(bar.objectName(), QStringLiteral("MenuBarFrame"));
    auto *lock = child<QCheckBox>(bar, "m_qcLockItem_MenuBar");
    auto *showPos = child<QCheckBox>(bar, "m_qcShowPos_MenuBar");
    auto *combine = child<QCheckBox>(bar, "m_qcCombine_MenuBar");
    QCOMPARE(lock->text(), QStringLiteral("锁定影像"));
    QCOMPARE(showPos->text(), QStringLiteral("显示坐标信息"));
    QCOMPARE(combine->text(), QStringLiteral("联动操作"));
    QVERIFY(!lock->isChecked());
    QVERIFY(showPos->isChecked());
    QVERIFY(combine->isChecked());

    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Lets events still queued after the window appeared run, so that a late emission would be
    // counted by the check that follows.
    QCoreApplication::processEvents();
    // Emissions inside the constructor cannot be spied on; what can be seen is that none follows.
    QCOMPARE(spies.counts(), (QList<int> {0, 0, 0, 0, 0}));
    QVERIFY(!bar.aboutWindow()->isVisible());

    // Lock and show-coordinates side by side in the upper row, linked operation alone below.
    QCOMPARE(lock->y(), showPos->y());
    // Positions are relative to the parent and are settled only once showing the bar has run its
    // layout, so these checks have to come after the wait above.
    QVERIFY(lock->x() < showPos->x());
    QVERIFY(combine->y() > lock->y());
    QCOMPARE(combine->x(), lock->x());
    // Buttons, divider, then the group, left to right.
    QVERIFY(child(bar, "m_btnHelp_MenuBar")->x() < child(bar, "m_qlDevideLine_MenuBar")->x());
    QCOMPARE(child(bar, "m_qlDevideLine_MenuBar")->width(), 1);
    QVERIFY(child(bar, "m_qlDevideLine_MenuBar")->x() < child(bar, "m_qfShowOperate_MenuBar")->x());
}

void tst_MenuBarFrame::userAndProgramChanges_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("byClick");
    QTest::addColumn<int>("expectedSignal"); // index into MenuSpies, -1 for none
    QTest::addColumn<QVariant>("expectedArg");
    // The last column is the first argument of the expected signal. The show-coordinates and
    // linked-operation boxes start ticked, so one click clears them and sends false; the lock box
    // starts clear, so one click sends Qt::Checked, which is 2.
    QTest::newRow("open clicked") << "m_btnOpen_MenuBar" << true << 0 << QVariant(false);
    QTest::newRow("save clicked") << "m_btnSave_MenuBar" << true << 1 << QVariant(false);
    QTest::newRow("show-coordinates clicked") << "m_qcShowPos_MenuBar" << true << 2 << QVariant(false);
    QTest::newRow("linked operation clicked") << "m_qcCombine_MenuBar" << true << 3 << QVariant(false);
    QTest::newRow("lock clicked") << "m_qcLockItem_MenuBar" << true << 4 << QVariant(int(Qt::Checked));
    QTest::newRow("show-coordinates set from code") << "m_qcShowPos_MenuBar" << false << -1 << QVariant();
    QTest::newRow("linked operation set from code") << "m_qcCombine_MenuBar" << false << -1 << QVariant();
    // The lock box follows the program too, so its signal fires either way.
    QTest::newRow("lock set from code") << "m_qcLockItem_MenuBar" << false << 4 << QVariant(int(Qt::Checked));
}

void tst_MenuBarFrame::userAndProgramChanges()
{
    QFETCH(QString, name);
    QFETCH(bool, byClick);
    QFETCH(int, expectedSignal);
    QFETCH(QVariant, expectedArg);
    MenuBarFrame bar;
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Attached after the bar is shown, so that only what the single change below causes is
    // counted.
    MenuSpies spies(&bar);
    auto *button = bar.findChild<QAbstractButton *>(name);
    QVERIFY(button);
    // The state is flipped rather than set to a fixed value, because setChecked with the present
    // state changes nothing and would make the rows that expect no signal pass for the wrong
    // reason.
    if (!byClick)
        button->setChecked(!button->isChecked());
    else if (auto *box = qobject_cast<QCheckBox *>(button))
        clickBox(box);
    else
        QTest::mouseClick(button, Qt::LeftButton);

    // The whole list is compared, so an extra signal fails as surely as a missing one. For "lock
    // clicked", index 4 gives {0, 0, 0, 0, 1}.
    QList<int> expected {0, 0, 0, 0, 0};
    if (expectedSignal >= 0)
        expected[expectedSignal] = 1;
    QCOMPARE(spies.counts(), expected);
    // Taking the first emission is possible because the comparison above leaves the function
    // unless this spy has exactly one.
    if (expectedSignal >= 0)
        QCOMPARE(spies.byIndex(expectedSignal)->first().first(), expectedArg);
}

void tst_MenuBarFrame::lockBoxByHand()
{
    MenuBarFrame bar;
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QSignalSpy lock(&bar, &MenuBarFrame::signal_OnLockButtonClicked);
    auto *box = child<QCheckBox>(bar, "m_qcLockItem_MenuBar");
    clickBox(box);
    QVERIFY(box->isChecked());
    clickBox(box);
    QVERIFY(!box->isChecked());
    QCOMPARE(lock.count(), 2);
    // The argument is a Qt::CheckState as a number: 2 for ticked, then 0 for clear. A partly
    // ticked state would be 1.
    QCOMPARE(lock.at(0).first().toInt(), 2);
    QCOMPARE(lock.at(1).first().toInt(), 0);
}

void tst_MenuBarFrame::lockSlot_data()
{
    // Each row lists the slot calls in order and the check states that must be emitted in answer.
    // The calls list must not be empty, because its last entry is also the expected final state.
    QTest::addColumn<QList<bool>>("calls");
    QTest::addColumn<QList<int>>("emitted");
    QTest::newRow("true ticks a clear box") << QList<bool> {true} << QList<int> {2};
    // Setting the state the box already has emits nothing: this ends the lock loop.
    QTest::newRow("true twice emits once") << QList<bool> {true, true} << QList<int> {2};
    QTest::newRow("false on a clear box") << QList<bool> {false} << QList<int> {};
    QTest::newRow("true then false") << QList<bool> {true, false} << QList<int> {2, 0};
}

void tst_MenuBarFrame::lockSlot()
{
    QFETCH(QList<bool>, calls);
    QFETCH(QList<int>, emitted);
    MenuBarFrame bar;
    // The spy has to be in place before the calls. The bar is not shown, since neither the slot
    // nor the signal needs a window on screen.
    QSignalSpy lock(&bar, &MenuBarFrame::signal_OnLockButtonClicked);
    for (bool b : calls)
        bar.slot_OnLockButtonStatusChanged(b);
    QList<int> seen;
    for (const QList<QVariant> &args : lock)
        seen.append(args.first().toInt());
    // Values and order both count: the calls {true, false} must give exactly {2, 0}, and {true,
    // true} just {2}.
    QCOMPARE(seen, emitted);
    QCOMPARE(child<QCheckBox>(bar, "m_qcLockItem_MenuBar")->isChecked(), calls.last());
}

// The desktop-services handler for "file" is the seam: no viewer starts and the asked-for URL is seen.
void tst_MenuBarFrame::helpWithoutManual()
{
    const QString manual = QCoreApplication::applicationDirPath() + QStringLiteral("/用户使用说明书.pdf");
    // The point is that the manual is asked for even when it is missing, which a file lying there
    // would hide.
    QVERIFY2(!QFile::exists(manual), "this test needs no manual beside the test executable");
    UrlRecorder viewer;
    // The recorder is declared before the guard and so destroyed after it, which means the handler
    // is gone before the object it points to.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "openUrl");
    auto restore = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });

    MenuBarFrame bar;
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    MenuSpies spies(&bar);
    QTest::mouseClick(child(bar, "m_btnHelp_MenuBar"), Qt::LeftButton);
    QCOMPARE(viewer.urls, QList<QUrl> {QUrl::fromLocalFile(manual)});
    // A second click must ask again, which shows that the missing file neither disables the button
    // nor is remembered.
    QTest::mouseClick(child(bar, "m_btnHelp_MenuBar"), Qt::LeftButton);
    QCOMPARE(viewer.urls.size(), 2);
    QCOMPARE(viewer.urls.last(), QUrl::fromLocalFile(manual));

    // Nothing else moved: no signal, no window, the boxes as they were.
    QCOMPARE(spies.counts(), (QList<int> {0, 0, 0, 0, 0}));
    QVERIFY(!bar.aboutWindow()->isVisible());
    QVERIFY(bar.isVisible());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(!child<QCheckBox>(bar, "m_qcLockItem_MenuBar")->isChecked());
    QVERIFY(child<QCheckBox>(bar, "m_qcShowPos_MenuBar")->isChecked());
}

void tst_MenuBarFrame::helpOpensTheManualOfTheLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("manual");
    QTest::addColumn<QString>("helpTip");
    // The language travels as an int, so that the enum need not be known to Qt's meta-type system,
    // and is cast back in the test.
    QTest::newRow("Chinese") << int(Language::Chinese) << QStringLiteral("用户使用说明书.pdf")
                             << QStringLiteral("帮助");
    QTest::newRow("English") << int(Language::English) << QStringLiteral("User manual.pdf")
                             << QStringLiteral("Help");
}

void tst_MenuBarFrame::helpOpensTheManualOfTheLanguage()
{
    QFETCH(int, language);
    QFETCH(QString, manual);
    QFETCH(QString, helpTip);
    // The language has to be installed before the bar is built, so that its texts are created in
    // that language.
    QVERIFY(Language::install(Language::Kind(language)));
    // Other tests here compare Chinese texts, so Chinese must come back even if a check below
    // returns early.
    auto chinese = qScopeGuard([] { Language::install(Language::Chinese); });
    UrlRecorder viewer;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "openUrl");
    auto restore = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });

    MenuBarFrame bar;
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(child(bar, "m_btnHelp_MenuBar")->toolTip(), helpTip);
    QTest::mouseClick(child(bar, "m_btnHelp_MenuBar"), Qt::LeftButton);
    QCOMPARE(viewer.urls,
             QList<QUrl> {QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                                              + manual)});
}

void tst_MenuBarFrame::aboutWindow()
{
    MenuBarFrame bar;
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    FramelessWindow *about = bar.aboutWindow();
    QVERIFY(about);
    // Without a parent the window is not among the bar's children, so it is reached through
    // aboutWindow() and not by a search in the bar.
    QVERIFY(!about->parent());
    QCOMPARE(about->size(), QSize(428, 306));
    auto *frame = about->findChild<AboutFrame *>();
    QVERIFY(frame);
    QCOMPARE(frame->parentWidget()->objectName(), QStringLiteral("windowContent"));
    auto *title = about->findChild<QLabel *>(QStringLiteral("titleText"));
    QCOMPARE(title->text(), QStringLiteral("关于"));
    QCOMPARE(title->alignment(), Qt::Alignment(Qt::AlignCenter));

    // The menu bar takes input through the window system before the About window is up.
    QSignalSpy save(&bar, &MenuBarFrame::signal_OnSaveButtonClicked);
    windowClick(child(bar, "m_btnSave_MenuBar"));
    // This is the control for the refused click further down: without it, a click that simply
    // missed the button would look like modality at work.
    QCOMPARE(save.count(), 1);

    // The click has to return while the window is up. If the button opened the window with a
    // nested event loop, the test would hang here.
    QTest::mouseClick(child(bar, "m_btnAbout_MenuBar"), Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QVERIFY(about->testAttribute(Qt::WA_ShowModal));
    QVERIFY(about->isModal());
    QCOMPARE(QApplication::activeModalWidget(), about);
    QVERIFY(!about->findChild<QWidget *>(QStringLiteral("minimizeButton"))->isVisible());
    QVERIFY(!about->findChild<QWidget *>(QStringLiteral("maximizeButton"))->isVisible());
    QVERIFY(!about->findChild<QWidget *>(QStringLiteral("restoreButton"))->isVisible());

    // While it is up, the menu bar's window refuses the click.
    windowClick(child(bar, "m_btnSave_MenuBar"));
    QCOMPARE(save.count(), 1);

    // Moves the window away from its first place, so that a window centred afresh on reopening
    // could not pass the position check. The position is read back because the window system may
    // adjust it.
    about->move(140, 90);
    const QPoint lastPos = about->pos();
    QSignalSpy closed(about, &FramelessWindow::signal_windowCloseEvent);
    QTest::mouseClick(about->findChild<QToolButton *>(QStringLiteral("close-button")), Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!about->isVisible());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // The count goes from 1 to 2, which shows that closing the window gave input back to the bar
    // and that the refused click was not delivered late.
    windowClick(child(bar, "m_btnSave_MenuBar"));
    QCOMPARE(save.count(), 2);

    // Shown again: the same window, content and place as when it was closed.
    QTest::mouseClick(child(bar, "m_btnAbout_MenuBar"), Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QCOMPARE(bar.aboutWindow(), about);
    QCOMPARE(about->findChild<AboutFrame *>(), frame);
    QCOMPARE(about->pos(), lastPos);
    QCOMPARE(QApplication::activeModalWidget(), about);
    // Closed here so that no modal window is still blocking input when the test ends.
    about->close();
}

TARNWICK_TEST_MAIN(tst_MenuBarFrame)
#include "tst_menubarframe.moc"
