#include "DarkStyle.h"
#include "MainGuide.h"
#include "TestSupport.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

class tst_MainGuide : public QObject
{
    Q_OBJECT

private:
    // The status line and cursor label are reached the way a user's messages reach them: through
    // the private handlers the workspace's signals are wired to. Tests call them by finding the
    // labels and invoking the public wiring via the workspace once it exists; until then the
    // handlers are exercised through the form's labels.
    static QLabel *label(MainGuide &w, const char *name) { return w.findChild<QLabel *>(QLatin1String(name)); }

private slots:
    void initTestCase() { QApplication::setStyle(new DarkStyle); }

    void formTree_data();
    void formTree();
    void startState();
    void windowButtons();
};

void tst_MainGuide::formTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<int>("minW");
    QTest::addColumn<int>("maxW");
    QTest::addColumn<int>("minH");
    QTest::addColumn<int>("maxH");
    const int big = QWIDGETSIZE_MAX;
    QTest::newRow("title strip") << "m_qfTittle_MainGuide" << "QFrame" << "MainGuide" << 0 << big << 38 << 38;
    QTest::newRow("title icon") << "m_qlTittleIcon_MainGuide" << "QLabel" << "m_qfTittle_MainGuide" << 32 << 32 << 32 << 32;
    QTest::newRow("title text") << "m_qlTittle_MainGuide" << "QLabel" << "m_qfTittle_MainGuide" << 0 << big << 0 << big;
    QTest::newRow("minimise") << "m_btnMin_MainGuide" << "QPushButton" << "m_qfTittle_MainGuide" << 0 << big << 36 << 36;
    QTest::newRow("maximise") << "m_btnMax_MainGuide" << "QPushButton" << "m_qfTittle_MainGuide" << 0 << big << 36 << 36;
    QTest::newRow("close") << "m_btnClose_MainGuide" << "QPushButton" << "m_qfTittle_MainGuide" << 0 << big << 36 << 36;
    QTest::newRow("menu strip") << "m_qfMenu_MainGuide" << "QFrame" << "MainGuide" << 0 << big << 96 << 96;
    QTest::newRow("work area") << "m_qfOperate_MainGuide" << "QFrame" << "MainGuide" << 0 << big << 0 << big;
    QTest::newRow("history column") << "m_qfHistory_MainGuide" << "QFrame" << "m_qfOperate_MainGuide" << 220 << 220 << 0 << big;
    QTest::newRow("workspace") << "m_qfOperation_MainGuide" << "QFrame" << "m_qfOperate_MainGuide" << 0 << big << 0 << big;
    QTest::newRow("status strip") << "m_qfStatus_MainGuide" << "QFrame" << "MainGuide" << 0 << big << 32 << 32;
    QTest::newRow("status line") << "m_qlStatus_MainGuide" << "QLabel" << "m_qfStatus_MainGuide" << 0 << big << 30 << 30;
    QTest::newRow("cursor label") << "m_qlCurPosInfo_MainGuide" << "QLabel" << "m_qfStatus_MainGuide" << 0 << big << 0 << big;
}

void tst_MainGuide::formTree()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    MainGuide w;
    QWidget *widget = w.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    QTEST(widget->minimumWidth(), "minW");
    QTEST(widget->maximumWidth(), "maxW");
    QTEST(widget->minimumHeight(), "minH");
    QTEST(widget->maximumHeight(), "maxH");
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
    const QPixmap logo = label(w, "m_qlTittleIcon_MainGuide")->pixmap(Qt::ReturnByValue);
    QVERIFY(!logo.isNull());
    QCOMPARE(logo.size(), QSize(32, 32));

    QLabel *status = label(w, "m_qlStatus_MainGuide");
    QCOMPARE(status->text(), QStringLiteral("就绪..."));
    QCOMPARE(status->property("IsCorrect").toBool(), true);
    QCOMPARE(label(w, "m_qlCurPosInfo_MainGuide")->text(), QString());

    const struct { const char *widget; const char *property; } props[] = {
        {"m_qfHistory_MainGuide", "IsNoBorder"}, {"m_qfOperation_MainGuide", "IsNoBorder"},
        {"m_qfMenu_MainGuide", "Is1stMenu"},     {"m_btnClose_MainGuide", "IsCloseButton"},
        {"m_btnMax_MainGuide", "IsMaxButton"},   {"m_btnMin_MainGuide", "IsMinButton"},
    };
    for (const auto &p : props)
        QVERIFY2(w.findChild<QWidget *>(QLatin1String(p.widget))->property(p.property).toBool(), p.widget);

    w.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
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
    QTRY_VERIFY(w.windowState() & Qt::WindowMaximized);
    // Maximise again is no toggle.
    QTest::mouseClick(maxButton, Qt::LeftButton);
    QVERIFY(w.windowState() & Qt::WindowMaximized);

    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("m_btnMin_MainGuide")), Qt::LeftButton);
    QTRY_VERIFY(w.windowState() & Qt::WindowMinimized);

    w.showNormal();
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("m_btnClose_MainGuide")), Qt::LeftButton);
    QTRY_VERIFY(!w.isVisible());
}

TARNWICK_TEST_MAIN(tst_MainGuide)
#include "tst_mainguide.moc"
