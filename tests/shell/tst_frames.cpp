#include "shell/AboutFrame.h"
#include "shell/FramelessWindow.h"
#include "shell/HistoryFrame.h"
#include "shell/TipFrame.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QLayout>
#include <QSignalSpy>

class tst_Frames : public QObject
{
    Q_OBJECT

private:
    // Returns null when no label below w has this name. The spelling, "Tittle" included, is part
    // of the name and has to match the frame's own.
    static QLabel *label(QWidget &w, const char *name) { return w.findChild<QLabel *>(QLatin1String(name)); }

private slots:
    void styleProperties_data();
    void styleProperties();
    void aboutTexts_data();
    void aboutTexts();
    void aboutLayout();
    void tipTextOnOneLine();
    void tipWindowKeys_data();
    void tipWindowKeys();
};

// The style sheet keys on these properties; a misspelt one leaves the widget unstyled.
void tst_Frames::styleProperties_data()
{
    // The child column takes three forms in styleProperties: empty for the frame itself, "QLabel"
    // for a search by type, and anything else as an object name.
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("child"); // empty: the frame itself
    QTest::addColumn<QString>("property");
    QTest::newRow("about frame") << "AboutFrame"
                                 << ""
                                 << "IsAboutFrame";
    QTest::newRow("about supporter") << "AboutFrame"
                                     << "m_qlTittleAbout_About"
                                     << "IsAboutFrameLabel";
    QTest::newRow("about copyright") << "AboutFrame"
                                     << "m_qlTittleCopyright_About"
                                     << "IsAboutFrameLabel";
    QTest::newRow("tip frame") << "TipFrame"
                               << ""
                               << "IsTipFrame";
    // "QLabel" asks for the first label by type and is not an object name. The property is matched
    // exactly as spelt here.
    QTest::newRow("tip label") << "TipFrame"
                               << "QLabel"
                               << "IsTipFrameLable";
    QTest::newRow("history frame") << "HistoryFrame"
                                   << ""
                                   << "IsNoBorder";
}

void tst_Frames::styleProperties()
{
    QFETCH(QString, frame);
    QFETCH(QString, child);
    QFETCH(QString, property);
    // Held by the common base class so that one body serves all three frames.
    std::unique_ptr<QFrame> w;
    if (frame == QLatin1String("AboutFrame"))
        w = std::make_unique<AboutFrame>();
    else if (frame == QLatin1String("TipFrame"))
        w = std::make_unique<TipFrame>();
    else
        w = std::make_unique<HistoryFrame>();
    // HistoryFrame is built for any name not matched above, so this comparison is what catches a
    // mistyped frame name in a row.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), frame);
    QObject *target = w.get();
    if (child == QLatin1String("QLabel"))
        target = w->findChild<QLabel *>();
    else if (!child.isEmpty())
        target = w->findChild<QLabel *>(child);
    QVERIFY(target);
    // An unset property comes back as an invalid QVariant, which then fails the type check.
    const QVariant value = target->property(property.toLatin1().constData());
    // The type is checked as well as the value, since a string such as "true" would also convert
    // to true.
    QCOMPARE(value.userType(), int(QMetaType::Bool));
    QCOMPARE(value.toBool(), true);
}

void tst_Frames::aboutTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("version caption") << "m_qlTittleCp_About"
                                     << "软件版本";
    QTest::newRow("version") << "m_qlCp_About"
                             << "V1.0.0";
    QTest::newRow("name caption") << "m_qlTittleName_About"
                                  << "软件名称";
    QTest::newRow("name") << "m_qlName_About"
                          << "Velmaris";
    QTest::newRow("description caption") << "m_qlTittleContent_About"
                                         << "软件简介";
    QTest::newRow("description") << "m_qlContent_About"
                                 << "该产品主要解决医学影像坐标透视的准确性。";
}

void tst_Frames::aboutTexts()
{
    QFETCH(QString, name);
    AboutFrame about;
    QCOMPARE(about.objectName(), QStringLiteral("AboutFrame"));
    QLabel *l = about.findChild<QLabel *>(name);
    QVERIFY(l);
    QTEST(l->text(), "text");
}

// At its form size: caption rows at the top margin, free space in the middle, the supporter and
// copyright lines centred at the foot.
void tst_Frames::aboutLayout()
{
    AboutFrame about;
    QCOMPARE(about.size(), QSize(428, 306));
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    QLabel *version = label(about, "m_qlTittleCp_About");
    QLabel *description = label(about, "m_qlTittleContent_About");
    QLabel *supporter = label(about, "m_qlTittleAbout_About");
    QLabel *copyright = label(about, "m_qlTittleCopyright_About");
    // y() is relative to the parent widget, so these comparisons need the labels to share the
    // frame as their parent.
    QCOMPARE(version->y(), 50);
    QCOMPARE(version->width(), 120);
    QCOMPARE(version->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    QVERIFY(label(about, "m_qlTittleName_About")->y() > version->y());
    QVERIFY(description->y() > label(about, "m_qlTittleName_About")->y());
    // Outer bottom margin 30 and the foot block's own bottom margin 10.
    QCOMPARE(copyright->geometry().bottom() + 1, about.height() - 40);
    QVERIFY(supporter->y() < copyright->y());
    // The spacer takes the slack: a clear gap beyond the foot block's 30-pixel top margin.
    QVERIFY(supporter->y() - description->geometry().bottom() > 30 + 10);
    for (QLabel *foot : {supporter, copyright}) {
        QCOMPARE(foot->alignment(), Qt::AlignCenter);
        // The wording is left open; these two lines just must not be empty.
        QVERIFY(!foot->text().isEmpty());
        // With equal side margins both centres round alike: the 428-pixel frame gives (0 + 427) /
        // 2 = 213, and a label from m to 427 - m gives the same.
        QCOMPARE(foot->geometry().center().x(), about.rect().center().x());
    }
}

void tst_Frames::tipTextOnOneLine()
{
    TipFrame tip;
    auto *l = tip.findChild<QLabel *>();
    QVERIFY(l);
    QCOMPARE(l->text(), QString());
    QVERIFY(!l->wordWrap());

    tip.setTipText(QStringLiteral("P1P3"));
    // The hint follows the current text, so the short one is stored before the long text replaces
    // it.
    const QSize shortHint = l->sizeHint();
    const QString longText = QStringLiteral("P1P3占P1P2的百分比为 ") + QString(200, QLatin1Char('x'))
            + QStringLiteral(" 的一段很长的提示文字");
    tip.setTipText(longText);
    QCOMPARE(l->text(), longText);
    // One line however long: the hint grows in width only.
    QCOMPARE(l->sizeHint().height(), shortHint.height());
    // More than 200 characters against 4 leaves a wide reserve over the factor of 4, so the check
    // does not hang on exact font widths.
    QVERIFY(l->sizeHint().width() > 4 * shortHint.width());

    // The frame is not resized by a new text.
    tip.resize(300, 120);
    // The new text is set after the resize, so a frame that adjusted itself to its contents would
    // no longer be 300 x 120.
    tip.setTipText(QStringLiteral("again"));
    QCOMPARE(tip.size(), QSize(300, 120));
    // At this size the margins leave the label 300 - 100 = 200 by 120 - 50 = 70 pixels.
    QCOMPARE(tip.layout()->contentsMargins(), QMargins(50, 20, 50, 30));

    // An empty text leaves nothing but the background: the label is the frame's only child widget.
    tip.setTipText(QString());
    QCOMPARE(l->text(), QString());
    // findChildren searches all levels, so a count of 1 rules out widgets nested deeper as well.
    QCOMPARE(tip.findChildren<QWidget *>().size(), 1);
}

void tst_Frames::tipWindowKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Esc") << int(Qt::Key_Escape) << true;
    QTest::newRow("Return") << int(Qt::Key_Return) << true;
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << false;
}

// The tip window as the main window has it: Esc and Enter close it the way its title bar's close
// does, reported to its owner; other keys leave it open.
void tst_Frames::tipWindowKeys()
{
    QFETCH(int, key);
    QFETCH(bool, closes);
    FramelessWindow window;
    auto *tip = new TipFrame(nullptr);
    tip->setTipText(QStringLiteral("P1P3占P1P2的百分比为0.5"));
    window.setContentWidget(tip);
    QSignalSpy closed(&window, &FramelessWindow::signal_windowCloseEvent);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key(key));
    QCOMPARE(window.isVisible(), !closes);
    QCOMPARE(closed.count(), closes ? 1 : 0);
}

TARNWICK_TEST_MAIN(tst_Frames)
#include "tst_frames.moc"
