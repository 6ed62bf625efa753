// What the keyboard and a screen reader have of the main window: every menu-bar control's key,
// accessible name and description (its visible text unchanged), the status line's and the tip
// window's, and the status line announcing each tip, the ratio too, as its name changes.

#include "shell/FramelessWindow.h"
#include "shell/MainGuide.h"
#include "shell/MenuBarFrame.h"
#include "tests/support/TestSupport.h"
#include "workspace/OpertaionFrame.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QScopeGuard>
#include <QUrl>

namespace {

struct Announcement
{
    QObject *object;
    QAccessible::Event type;
    QString text; // the name or the description it announces
};

QList<Announcement> &announcements()
{
    static QList<Announcement> list;
    return list;
}

void recordAnnouncement(QAccessibleEvent *event)
{
    const QAccessible::Event type = event->type();
    if (type != QAccessible::NameChanged && type != QAccessible::DescriptionChanged)
        return;
    QAccessibleInterface *iface = event->accessibleInterface();
    const QString text = iface
            ? iface->text(type == QAccessible::NameChanged ? QAccessible::Name : QAccessible::Description)
            : QString();
    announcements().append({event->object(), type, text});
}

} // namespace

// Receives the manual's URL in place of the desktop's viewer.
class ManualViewer : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void openUrl(const QUrl &url) { opened << url; }
};

class tst_Accessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void menuBarKeys_data();
    void menuBarKeys();
    void statusLineAndTipWindow();
    void tipsAnnounced();
};

void tst_Accessibility::initTestCase()
{
    // What a screen reader's request does: without it Qt sends no accessibility events at all.
    QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform);
    platform->setActive(true);
    QVERIFY(QAccessible::isActive());
    QAccessible::installUpdateHandler(recordAnnouncement);
}

void tst_Accessibility::menuBarKeys_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("text"); // shown on the control, as the form has it
    QTest::newRow("open") << "m_btnOpen_MenuBar"
                          << "打开医学影像" << QKeySequence(Qt::CTRL | Qt::Key_O) << "";
    QTest::newRow("save") << "m_btnSave_MenuBar"
                          << "保存测量数据" << QKeySequence(Qt::CTRL | Qt::Key_S) << "";
    QTest::newRow("about") << "m_btnAbout_MenuBar"
                           << "关于" << QKeySequence(Qt::ALT | Qt::Key_A) << "";
    QTest::newRow("help") << "m_btnHelp_MenuBar"
                          << "帮助" << QKeySequence(Qt::Key_F1) << "";
    QTest::newRow("lock") << "m_qcLockItem_MenuBar"
                          << "锁定影像" << QKeySequence(Qt::ALT | Qt::Key_L) << "锁定影像";
    QTest::newRow("coordinates") << "m_qcShowPos_MenuBar"
                                 << "显示坐标信息" << QKeySequence(Qt::ALT | Qt::Key_C) << "显示坐标信息";
    QTest::newRow("linked") << "m_qcCombine_MenuBar"
                            << "联动操作" << QKeySequence(Qt::ALT | Qt::Key_K) << "联动操作";
}

// Each control's key, sent to the window as the keyboard does, clicks it; a screen reader has
// its name and a description that says the key.
void tst_Accessibility::menuBarKeys()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QKeySequence, key);
    QFETCH(QString, text);
    ManualViewer viewer;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "openUrl");
    auto restore = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    MenuBarFrame bar;
    bar.show();
    bar.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&bar));
    auto *button = bar.findChild<QAbstractButton *>(control);
    QVERIFY(button);
    QCOMPARE(button->text(), text);
    QCOMPARE(button->shortcut(), key);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), name);
    const QString description = iface->text(QAccessible::Description);
    QVERIFY2(description.contains(key.toString(QKeySequence::NativeText)), qPrintable(description));
    QVERIFY(description.size() > key.toString(QKeySequence::NativeText).size() + 4);

    QSignalSpy clicks(button, &QAbstractButton::clicked);
    const bool wasChecked = button->isChecked();
    QTest::keySequence(&bar, key);
    QTRY_COMPARE(clicks.count(), 1);
    if (button->isCheckable())
        QCOMPARE(button->isChecked(), !wasChecked);
    if (control == QLatin1String("m_btnHelp_MenuBar"))
        QCOMPARE(viewer.opened.size(), 1);
    if (control == QLatin1String("m_btnAbout_MenuBar")) {
        QTRY_VERIFY(bar.aboutWindow()->isVisible());
        bar.aboutWindow()->hide();
    }
}

void tst_Accessibility::statusLineAndTipWindow()
{
    MainGuide window;
    auto *status = window.findChild<QLabel *>(QStringLiteral("m_qlStatus_MainGuide"));
    QVERIFY(status);
    QAccessibleInterface *line = QAccessible::queryAccessibleInterface(status);
    QVERIFY(line);
    QCOMPARE(line->text(QAccessible::Name), QStringLiteral("状态栏：就绪..."));
    QCOMPARE(line->text(QAccessible::Description), QStringLiteral("程序的提示、测量的比值与其警告"));
    QAccessibleInterface *tip = QAccessible::queryAccessibleInterface(window.tipWindow());
    QVERIFY(tip);
    QCOMPARE(tip->text(QAccessible::Name), QStringLiteral("信息"));
    QCOMPARE(tip->text(QAccessible::Description), QStringLiteral("测量结果的大字提示，按 Esc 或 Enter 关闭"));
}

// Every tip renames the status line, so a screen reader reads it; a ratio and then another are
// two announcements, and the warning that comes with a ratio is its description.
void tst_Accessibility::tipsAnnounced()
{
    MainGuide window;
    auto *status = window.findChild<QLabel *>(QStringLiteral("m_qlStatus_MainGuide"));
    QVERIFY(status);
    OpertaionFrame *frame = window.operationFrame();
    auto toStatus = [status](QAccessible::Event type) {
        QStringList texts;
        for (const Announcement &a : qAsConst(announcements())) {
            if (a.object == status && a.type == type)
                texts << a.text;
        }
        return texts;
    };
    announcements().clear();
    const QString first = QStringLiteral("P1P3占P1P2的百分比为0.400000");
    const QString second = QStringLiteral("P1P3占P1P2的百分比为0.412500");
    emit frame->signal_OnTipChanged(1, first);
    emit frame->signal_OnRatioWarningChanged(QStringLiteral("两条线几乎平行"));
    emit frame->signal_OnTipChanged(1, second);
    QCOMPARE(status->text(), second);
    QCOMPARE(toStatus(QAccessible::NameChanged),
             QStringList({QStringLiteral("状态栏：") + first, QStringLiteral("状态栏：") + second}));
    QVERIFY(toStatus(QAccessible::DescriptionChanged).contains(QStringLiteral("两条线几乎平行")));
    // The warning went with the first ratio; the second comes without one.
    QCOMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Description),
             QStringLiteral("程序的提示、测量的比值与其警告"));
}

TARNWICK_TEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
