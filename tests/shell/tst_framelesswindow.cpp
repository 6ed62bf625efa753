/*
 * Drives the frameless window the way a user, the program and the window system do, and checks its
 * parts, look, position and signals. Each test builds its own window, finds the inner widgets by
 * object name through part(), and in most cases shows the window and waits for it to be exposed
 * before acting. The look is read from two things that change together: the outer margin, 15
 * normally and 0 when maximised, and which of the maximise and restore buttons is visible. Signal
 * spies then show how often a change was reported.
 */
#include "shell/FramelessWindow.h"
#include "tests/support/TestSupport.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QToolButton>
#include <QWindow>

// Lets this enum be stored in a QVariant, which the data columns and QFETCH need. It has to stand
// at global scope, ahead of the code that uses it.
Q_DECLARE_METATYPE(Qt::MouseButton)

class tst_FramelessWindow : public QObject
{
    Q_OBJECT

private:
    // Searches the whole tree below the window, not just direct children. The result is null if no
    // widget has both the name and the type; plain QWidget is enough for visibility and clicks,
    // while text and pixmaps need QLabel.
    template<typename T = QWidget> static T *part(FramelessWindow &w, const char *name)
    {
        return w.findChild<T *>(QLatin1String(name));
    }
    static QMargins outerMargins(FramelessWindow &w) { return w.layout()->contentsMargins(); }

    // A mouse event as the window system delivers it: the global position is where the cursor
    // is on the screen, not derived from the window's (moving) position.
    static void sendMouse(QWidget *target, QEvent::Type type, const QPoint &local, const QPoint &global,
                          Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // The button is the one that caused the event and the buttons are those held afterwards,
        // so a move during a drag passes NoButton with the button still held, and a release the
        // reverse. sendEvent() returns only after the event was handled, so callers can check the
        // position at once.
        QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

private slots:
    void widgetTree_data();
    void widgetTree();
    void startState();
    void maximiseAndRestore_data();
    void maximiseAndRestore();
    void hiddenMaximiseStaysHidden_data();
    void hiddenMaximiseStaysHidden();
    void stateChangedFromOutside_data();
    void stateChangedFromOutside();
    void dragByTitleBar_data();
    void dragByTitleBar();
    void title_data();
    void title();
    void iconSignals_data();
    void iconSignals();
    void close_data();
    void close();
    void hideEmitsNothing();
    void contentWidgetOwnedByWindow();
};

// The style sheet keys on these object names, so a renamed part silently loses its look.
void tst_FramelessWindow::widgetTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::newRow("frame") << "windowFrame"
                           << "QWidget"
                           << "FramelessWindow";
    QTest::newRow("title bar") << "windowTitlebar"
                               << "WindowDragger"
                               << "windowFrame";
    QTest::newRow("spacer") << "spacer"
                            << "QLabel"
                            << "windowTitlebar";
    QTest::newRow("icon") << "icon"
                          << "QLabel"
                          << "windowTitlebar";
    QTest::newRow("title text") << "titleText"
                                << "QLabel"
                                << "windowTitlebar";
    QTest::newRow("minimise") << "minimizeButton"
                              << "QToolButton"
                              << "windowTitlebar";
    QTest::newRow("restore") << "restoreButton"
                             << "QToolButton"
                             << "windowTitlebar";
    QTest::newRow("maximise") << "maximizeButton"
                              << "QToolButton"
                              << "windowTitlebar";
    QTest::newRow("close") << "close-button"
                           << "QToolButton"
                           << "windowTitlebar";
    QTest::newRow("content") << "windowContent"
                             << "QWidget"
                             << "windowFrame";
}

void tst_FramelessWindow::widgetTree()
{
    QFETCH(QString, name);
    FramelessWindow w;
    QCOMPARE(w.objectName(), QStringLiteral("FramelessWindow"));
    QWidget *widget = w.findChild<QWidget *>(name);
    QVERIFY(widget);
    // QTEST compares with the named data column directly, so these two columns need no QFETCH. The
    // class name must match exactly; a cast would let subclasses through.
    QTEST(QString::fromLatin1(widget->metaObject()->className()), "className");
    QTEST(widget->parentWidget()->objectName(), "parentName");
}

void tst_FramelessWindow::startState()
{
    FramelessWindow w;
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(w.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(w.size(), QSize(560, 298));
    // The margin counts towards the window size: of 560 by 298, the frame inside gets 530 by 268.
    QCOMPARE(outerMargins(w), QMargins(15, 15, 15, 15));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // isVisible() stays false for a child until its window is shown, so the buttons can only be
    // judged after the wait above.
    QVERIFY(part(w, "minimizeButton")->isVisible());
    QVERIFY(part(w, "maximizeButton")->isVisible());
    QVERIFY(part(w, "close-button")->isVisible());
    QVERIFY(!part(w, "restoreButton")->isVisible());
    // The title row: only the title text stretches, so the buttons keep to the right.
    QLayout *row = part(w, "windowTitlebar")->layout();
    auto *box = qobject_cast<QBoxLayout *>(row);
    QVERIFY(box);
    // The spacer and the icon take up places 0 and 1 in front of the title, and the close button
    // must be the very last item.
    QCOMPARE(box->indexOf(part(w, "titleText")), 2);
    QCOMPARE(box->stretch(2), 1);
    QCOMPARE(box->indexOf(part(w, "close-button")), box->count() - 1);
}

void tst_FramelessWindow::maximiseAndRestore_data()
{
    QTest::addColumn<bool>("byDoubleClick");
    QTest::newRow("title bar buttons") << false;
    QTest::newRow("title bar double click") << true;
}

// Both routes a user has: the maximise / restore buttons, and double clicks on the title bar.
void tst_FramelessWindow::maximiseAndRestore()
{
    QFETCH(bool, byDoubleClick);
    FramelessWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The spy starts after the window is up, so signals sent while showing it do not disturb the
    // exact counts below.
    QSignalSpy sizeChanged(&w, &FramelessWindow::signal_windowSizeChanged);
    QWidget *titlebar = part(w, "windowTitlebar");

    if (byDoubleClick)
        QTest::mouseDClick(titlebar, Qt::LeftButton, Qt::NoModifier, QPoint(40, titlebar->height() / 2));
    else
        QTest::mouseClick(part(w, "maximizeButton"), Qt::LeftButton);
    // Tests the flag only, whereas the way back further down demands the plain normal state with
    // no flag left.
    QVERIFY(w.windowState() & Qt::WindowMaximized);
    QCOMPARE(outerMargins(w), QMargins(0, 0, 0, 0));
    QVERIFY(part(w, "restoreButton")->isVisible());
    QVERIFY(!part(w, "maximizeButton")->isVisible());
    // One change must give exactly one signal, whichever route was taken; the way back then brings
    // the total to 2.
    QCOMPARE(sizeChanged.count(), 1);

    if (byDoubleClick)
        QTest::mouseDClick(titlebar, Qt::LeftButton, Qt::NoModifier, QPoint(40, titlebar->height() / 2));
    else
        QTest::mouseClick(part(w, "restoreButton"), Qt::LeftButton);
    QCOMPARE(w.windowState(), Qt::WindowNoState);
    QCOMPARE(outerMargins(w), QMargins(15, 15, 15, 15));
    QVERIFY(!part(w, "restoreButton")->isVisible());
    QVERIFY(part(w, "maximizeButton")->isVisible());
    QVERIFY(part(w, "minimizeButton")->isVisible());
    QCOMPARE(sizeChanged.count(), 2);
}

void tst_FramelessWindow::hiddenMaximiseStaysHidden_data()
{
    QTest::addColumn<int>("route");
    QTest::newRow("double clicks on the title bar") << 0;
    QTest::newRow("maximised by the program, restored by a double click") << 1;
    QTest::newRow("full screen, restored by the restore button") << 2;
    QTest::newRow("full screen, restored by the program") << 3;
}

// The About and tip windows hide their maximise button: the title bar's double click must not
// maximise them, and no way back to the normal state may show the button again.
void tst_FramelessWindow::hiddenMaximiseStaysHidden()
{
    QFETCH(int, route);
    FramelessWindow w;
    // Both buttons are hidden before the window is first shown, so the checks at the end also
    // cover showing it.
    w.setMaximizeButtonVisible(false);
    w.setMinimizeButtonVisible(false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget *titlebar = part(w, "windowTitlebar");
    const QPoint onTitle(40, titlebar->height() / 2);
    switch (route) {
    case 0:
        // State and margin are checked after each double click, not just at the end: if the first
        // one maximised the window, the second would restore it and the final checks would pass.
        for (int i = 0; i < 2; ++i) {
            QTest::mouseDClick(titlebar, Qt::LeftButton, Qt::NoModifier, onTitle);
            QCOMPARE(w.windowState(), Qt::WindowNoState);
            QCOMPARE(outerMargins(w), QMargins(15, 15, 15, 15));
        }
        break;
    case 1:
        // The program may still maximise the window with its button hidden, and a double click
        // must then lead back to normal, although in route 0 it does nothing.
        w.setWindowState(Qt::WindowMaximized);
        QTest::mouseDClick(titlebar, Qt::LeftButton, Qt::NoModifier, onTitle);
        break;
    case 2:
        w.setWindowState(Qt::WindowFullScreen);
        // In full screen the restore button does appear, even though the maximise button was
        // hidden, so the user has a way back.
        QVERIFY(part(w, "restoreButton")->isVisible());
        QTest::mouseClick(part(w, "restoreButton"), Qt::LeftButton);
        break;
    default:
        // Enters and leaves full screen without touching a title bar control, so hiding the
        // restore button again depends on the state change alone.
        w.setWindowState(Qt::WindowFullScreen);
        w.setWindowState(Qt::WindowNoState);
        break;
    }
    QCOMPARE(w.windowState(), Qt::WindowNoState);
    QVERIFY(!part(w, "maximizeButton")->isVisible());
    QVERIFY(!part(w, "minimizeButton")->isVisible());
    QVERIFY(!part(w, "restoreButton")->isVisible());
}

void tst_FramelessWindow::stateChangedFromOutside_data()
{
    // The state asked for and the look that must follow are separate columns because a maximised
    // window does not always have the maximised look.
    QTest::addColumn<Qt::WindowState>("requested");
    QTest::addColumn<bool>("expectMaximisedLook");
    // Only the window's own maximise slot switches the look; a plain maximise keeps the margin.
    QTest::newRow("maximised by the program") << Qt::WindowMaximized << false;
    // Full screen is turned into the window's own maximised state.
    QTest::newRow("full screen") << Qt::WindowFullScreen << true;
}

void tst_FramelessWindow::stateChangedFromOutside()
{
    QFETCH(Qt::WindowState, requested);
    QFETCH(bool, expectMaximisedLook);
    FramelessWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy sizeChanged(&w, &FramelessWindow::signal_windowSizeChanged);

    w.setWindowState(requested);
    QVERIFY(w.windowState() & Qt::WindowMaximized);
    // Reads as: if the maximised look is expected, the full screen flag must be gone. For the
    // plain maximise row the second half is true, so the line asks nothing there.
    QVERIFY(!(w.windowState() & Qt::WindowFullScreen) || !expectMaximisedLook);
    QCOMPARE(outerMargins(w).left(), expectMaximisedLook ? 0 : 15);
    QCOMPARE(part(w, "restoreButton")->isVisible(), expectMaximisedLook);
    QCOMPARE(part(w, "maximizeButton")->isVisible(), !expectMaximisedLook);
    // Only a lower limit, unlike the exact counts in maximiseAndRestore(), so a request that
    // passes through more than one state is accepted.
    QVERIFY(sizeChanged.count() >= 1);

    // Back to normal from outside restores the normal look either way.
    w.setWindowState(Qt::WindowNoState);
    QCOMPARE(outerMargins(w), QMargins(15, 15, 15, 15));
    QVERIFY(!part(w, "restoreButton")->isVisible());
    QVERIFY(part(w, "maximizeButton")->isVisible());
}

void tst_FramelessWindow::dragByTitleBar_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left button") << Qt::LeftButton;
    QTest::newRow("right button") << Qt::RightButton;
}

// The window follows the cursor relative to the press, with no threshold, and stops on release.
// Offscreen, the window system is simulated: the check is on the widget's own position.
void tst_FramelessWindow::dragByTitleBar()
{
    QFETCH(Qt::MouseButton, button);
    FramelessWindow w;
    w.move(100, 80);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Read after the window is exposed, not taken from the move() above, because the window system
    // may place the window elsewhere.
    const QPoint start = w.pos();
    QWidget *titlebar = part(w, "windowTitlebar");
    // Press on the title text: labels pass presses on to the title bar.
    QWidget *titleText = part(w, "titleText");
    // The local point stays the same in all the events below and only the global one changes, so
    // the expected positions come out only if the drag follows the cursor's place on the screen.
    const QPoint local = titleText->rect().center();
    const QPoint global = titleText->mapToGlobal(local);

    sendMouse(titleText, QEvent::MouseButtonPress, local, global, button, button);
    sendMouse(titlebar, QEvent::MouseMove, local, global + QPoint(1, 0), Qt::NoButton, button);
    QCOMPARE(w.pos(), start + QPoint(1, 0));
    sendMouse(titlebar, QEvent::MouseMove, local, global + QPoint(30, 45), Qt::NoButton, button);
    QCOMPARE(w.pos(), start + QPoint(30, 45));
    // Offsets count from the press and do not add up: after (1, 0) and (30, 45), this move must
    // land at start + (-20, 5). Adding the steps would give start + (11, 50).
    sendMouse(titlebar, QEvent::MouseMove, local, global + QPoint(-20, 5), Qt::NoButton, button);
    QCOMPARE(w.pos(), start + QPoint(-20, 5));
    sendMouse(titlebar, QEvent::MouseButtonRelease, local, global + QPoint(-20, 5), button, Qt::NoButton);

    // With the button released, the same kind of move must leave the window where the drag ended.
    sendMouse(titlebar, QEvent::MouseMove, local, global + QPoint(60, 60), Qt::NoButton, Qt::NoButton);
    QCOMPARE(w.pos(), start + QPoint(-20, 5));
}

void tst_FramelessWindow::title_data()
{
    QTest::addColumn<bool>("oneArgument");
    QTest::addColumn<Qt::Alignment>("alignment");
    QTest::newRow("one argument centres") << true << Qt::Alignment(Qt::AlignCenter);
    QTest::newRow("left, next to the icon") << false << Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void tst_FramelessWindow::title()
{
    QFETCH(bool, oneArgument);
    QFETCH(Qt::Alignment, alignment);
    FramelessWindow w;
    if (oneArgument) {
        // Start off-centre so that the one-argument form has something to undo.
        w.setWindowTitle(QStringLiteral("x"), Qt::AlignRight);
        w.setWindowTitle(QStringLiteral("信息"));
    } else {
        // The row's alignment is passed in here but serves purely as the expected value in the
        // one-argument row, where the window has to choose centring itself.
        w.setWindowTitle(QStringLiteral("信息"), alignment);
    }
    auto *text = part<QLabel>(w, "titleText");
    QCOMPARE(text->text(), QStringLiteral("信息"));
    QCOMPARE(text->alignment(), alignment);
    QVERIFY(text->font().bold());
    // Only the title bar changes, not the native window title.
    QCOMPARE(w.windowTitle(), QString());

    QPixmap red(64, 64);
    red.fill(Qt::red);
    w.setWindowIcon(QIcon(red));
    // The icon is scaled to 22 by 22 from the 64 by 64 source, and the pixel at (11, 11) lies in
    // its middle.
    const QPixmap shown = part<QLabel>(w, "icon")->pixmap(Qt::ReturnByValue);
    QCOMPARE(shown.size(), QSize(22, 22));
    QCOMPARE(shown.toImage().pixelColor(11, 11), QColor(Qt::red));
    // The qualified call asks the base class, to show that the icon, like the title, goes to the
    // title bar and not to the native window.
    QVERIFY(w.QWidget::windowIcon().isNull());
}

void tst_FramelessWindow::iconSignals_data()
{
    QTest::addColumn<QEvent::Type>("type");
    QTest::addColumn<Qt::MouseButton>("button");
    // Presses are told apart by button, while a double click counts the same for left and right.
    // The double-click rows expect 0 presses, so a double click must not be reported as a click
    // too.
    QTest::addColumn<QList<int>>("expected"); // left, right, double-click counts
    QTest::newRow("left press") << QEvent::MouseButtonPress << Qt::LeftButton << QList<int> {1, 0, 0};
    QTest::newRow("right press") << QEvent::MouseButtonPress << Qt::RightButton << QList<int> {0, 1, 0};
    QTest::newRow("middle press") << QEvent::MouseButtonPress << Qt::MiddleButton << QList<int> {0, 0, 0};
    QTest::newRow("left release") << QEvent::MouseButtonRelease << Qt::LeftButton << QList<int> {0, 0, 0};
    QTest::newRow("left double click")
            << QEvent::MouseButtonDblClick << Qt::LeftButton << QList<int> {0, 0, 1};
    QTest::newRow("right double click")
            << QEvent::MouseButtonDblClick << Qt::RightButton << QList<int> {0, 0, 1};
}

void tst_FramelessWindow::iconSignals()
{
    QFETCH(QEvent::Type, type);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QList<int>, expected);
    FramelessWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy left(&w, &FramelessWindow::windowIconLeftClicked);
    QSignalSpy right(&w, &FramelessWindow::windowIconRightClicked);
    QSignalSpy dbl(&w, &FramelessWindow::windowIconDblClick);
    // part() returns the title bar as a plain QWidget, which has no such signal, so it is named by
    // string and looked up at run time.
    QSignalSpy titleDbl(part(w, "windowTitlebar"), SIGNAL(doubleClicked()));
    QWidget *icon = part(w, "icon");
    const QPoint at(11, 11);
    switch (type) {
    case QEvent::MouseButtonPress:
        QTest::mousePress(icon, button, Qt::NoModifier, at);
        break;
    case QEvent::MouseButtonRelease:
        QTest::mouseRelease(icon, button, Qt::NoModifier, at);
        break;
    default:
        QTest::mouseDClick(icon, button, Qt::NoModifier, at);
        break;
    }
    // Comparing the three counts as one list also catches a signal that fires when it should not,
    // such as a left click reported for a middle press.
    QCOMPARE((QList<int> {left.count(), right.count(), dbl.count()}), expected);
    // The filter does not take the event: it still reaches the title bar behind the label.
    QCOMPARE(titleDbl.count(), type == QEvent::MouseButtonDblClick ? 1 : 0);
}

void tst_FramelessWindow::close_data()
{
    QTest::addColumn<int>("route");
    QTest::newRow("close button") << 0;
    QTest::newRow("slot_OnCloseWindow") << 1;
    QTest::newRow("QWidget::close") << 2;
    QTest::newRow("platform close request") << 3;
    QTest::newRow("close event sent") << 4;
}

void tst_FramelessWindow::close()
{
    QFETCH(int, route);
    FramelessWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // One spy serves all the routes. Some of them may pass through others inside the window, so
    // the exact count of 1 further down also rules out a close that is reported twice.
    QSignalSpy closed(&w, &FramelessWindow::signal_windowCloseEvent);
    switch (route) {
    case 0:
        QTest::mouseClick(part(w, "close-button"), Qt::LeftButton);
        break;
    case 1:
        w.slot_OnCloseWindow();
        break;
    case 2:
        w.QWidget::close();
        break;
    case 3:
        // Goes through the platform window, as the window manager's close request does.
        w.windowHandle()->close();
        break;
    default: {
        // Delivers the event without asking the widget to close, so nothing in Qt hides the window
        // afterwards. This is the one route that skips the visibility check.
        QCloseEvent event;
        QCoreApplication::sendEvent(&w, &event);
        break;
    }
    }
    QCOMPARE(closed.count(), 1);
    // The outer list holds the emissions and the inner one the arguments, so this is the first
    // argument of the first signal.
    QCOMPARE(closed.first().first().toBool(), true);
    // A bare close event is only accepted; hiding is the close routes' (and the owners') part.
    if (route != 4)
        QVERIFY(!w.isVisible());

    // The window is kept, not deleted, and can be shown and closed again.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Expects a second signal, so the window must not remember that it was closed. After the bare
    // close event it is still on screen, and the show() above changes nothing.
    w.slot_OnCloseWindow();
    QCOMPARE(closed.count(), 2);
}

void tst_FramelessWindow::hideEmitsNothing()
{
    FramelessWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy closed(&w, &FramelessWindow::signal_windowCloseEvent);
    // Hiding takes the window off the screen just as closing does, but must not be reported as a
    // close, so a listener can tell the two apart.
    w.slot_HideWindow();
    QVERIFY(!w.isVisible());
    QCOMPARE(closed.count(), 0);
}

void tst_FramelessWindow::contentWidgetOwnedByWindow()
{
    // Created without a parent and outside the block, so the test can see whether the window takes
    // it over. The QPointer turns null when the label is deleted.
    QPointer<QWidget> content = new QLabel(QStringLiteral("content"));
    {
        FramelessWindow w;
        w.setContentWidget(content);
        QWidget *area = part(w, "windowContent");
        QCOMPARE(content->parentWidget(), area);
        QVERIFY(area->layout());
        QCOMPARE(area->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The geometry is relative to the parent, so equality means that the content fills the
        // whole area, as the zero margins require. It is compared after the window is shown, when
        // the layout has been applied.
        QCOMPARE(content->geometry(), area->rect());
    }
    // Freed with the window (and its by-value layout not deleted twice: the suite runs under ASan).
    QVERIFY(content.isNull());
}

TARNWICK_TEST_MAIN(tst_FramelessWindow)
#include "tst_framelesswindow.moc"
