// The workspace's right-click menu and the PACS: 从PACS打开… places the retrieved pictures as the
// file dialog's would, against a real Orthanc on 127.0.0.1; without a PACS each entry says why.
#include "tests/support/DicomTestFile.h"
#include "tests/support/OrthancServer.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/basics/DurableFile.h"
#include "workspace/pacs/PacsClient.h"
#include "workspace/pacs/PacsSearchDialog.h"

#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QtTest>

// Runs the frame's PACS menu entries against a local Orthanc server. initTestCase starts the
// server once and stores three small DICOM files in two studies, which openFromPacs then finds,
// retrieves and counts through the search dialog. The two tests share the program settings:
// openFromPacs saves the server's there, and withoutPacs removes them again before it builds its
// own workspace.
class tst_OpertaionFramePacs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void openFromPacs();
    void withoutPacs_data();
    void withoutPacs();

private:
    // Looks through every menu below the frame and returns the first action whose text matches
    // exactly, or null, so callers check the result before they trigger it.
    static QAction *entry(OpertaionFrame &frame, const QString &text)
    {
        for (QMenu *menu : frame.findChildren<QMenu *>()) {
            for (QAction *action : menu->actions()) {
                if (action->text() == text)
                    return action;
            }
        }
        return nullptr;
    }

    OrthancServer m_server;
    QTemporaryDir m_home;
};

void tst_OpertaionFramePacs::initTestCase()
{
    // Sends user-scope INI settings to the temporary folder. It has to come before any such
    // QSettings object is made, since existing ones keep their old path.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       m_home.filePath(QStringLiteral("settings")));
    QString why;
    QVERIFY2(m_server.start(&why), qPrintable(why));
    QStringList paths;
    for (int i = 1; i <= 3; ++i) {
        DicomTestFile file(300, 200);
        file.seed = quint32(i);
        // Files 1 and 2 share study ...9501.1 and file 3 gets ...9501.2, so file 3's instance UID
        // ends in 9501.2.1.3. The search must therefore list two rows for three pictures.
        const QString study = QStringLiteral("1.2.826.0.1.3680043.10.9501.%1").arg(i == 3 ? 2 : 1);
        file.attributes = {{QStringLiteral("StudyInstanceUID"), study},
                           {QStringLiteral("SeriesInstanceUID"), study + QStringLiteral(".1")},
                           {QStringLiteral("SOPInstanceUID"), study + QStringLiteral(".1.%1").arg(i)},
                           {QStringLiteral("PatientID"), QStringLiteral("F1")},
                           {QStringLiteral("PatientName"), QStringLiteral("FRAME^TEST")}};
        paths << m_home.filePath(QStringLiteral("p%1.dcm").arg(i));
        QVERIFY(file.write(paths.last()));
    }
    const PacsOutcome stored = PacsClient(m_server.settings()).store(paths);
    QVERIFY2(stored.ok(), qPrintable(stored.reason));
}

void tst_OpertaionFramePacs::openFromPacs()
{
    m_server.settings().saveToProgramSettings();
    WorkspaceTest::Workspace ws;
    QAction *open = entry(ws.frame, QStringLiteral("从PACS打开…"));
    QVERIFY(open);
    // The dialog as a user drives it: search by name, choose both studies, open.
    int step = 0;
    QTimer driver;
    driver.setInterval(10);
    // The trigger below does not return while the dialog is open, so this timer, firing in the
    // dialog's own event loop, plays the user. Ticks before the dialog appears do nothing.
    connect(&driver, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<PacsSearchDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto *tree = dialog->findChild<QTreeWidget *>(QStringLiteral("m_twResults_PacsSearch"));
        if (step == 0) {
            dialog->findChild<QLineEdit *>(QStringLiteral("m_leName_PacsSearch"))
                    ->setText(QStringLiteral("FRAME*"));
            dialog->findChild<QPushButton *>(QStringLiteral("m_btnSearch_PacsSearch"))->click();
            // Moving on at once keeps later ticks from searching again; they wait until both
            // studies are listed.
            step = 1;
        } else if (step == 1 && tree->topLevelItemCount() == 2) {
            tree->topLevelItem(0)->setSelected(true);
            tree->topLevelItem(1)->setSelected(true);
            dialog->findChild<QPushButton *>(QStringLiteral("m_btnOpen_PacsSearch"))->click();
            step = 2;
        }
    });
    driver.start();
    open->trigger();
    driver.stop();
    // Anything less than 2 means the dialog never appeared or closed before both studies were
    // chosen.
    QCOMPARE(step, 2);
    // Three pictures, read from the cache through the same reader, in the three places.
    QCOMPARE(ws.pictures().size(), 3);
    QCOMPARE(ws.lastTipCode(), 1);
    QStringList cached = QDir(configFolderPath() + QStringLiteral("/pacs-cache")).entryList(QDir::Files);
    cached.sort();
    QCOMPARE(cached,
             (QStringList {"1.2.826.0.1.3680043.10.9501.1.1.1.dcm", "1.2.826.0.1.3680043.10.9501.1.1.2.dcm",
                           "1.2.826.0.1.3680043.10.9501.2.1.3.dcm"}));
    // A fourth is refused before any dialog, as a file would be.
    open->trigger();
    // The driver is stopped by now, so a dialog opened here would block the test instead of being
    // answered.
    QCOMPARE(ws.lastTipCode(), 0);
    QCOMPARE(ws.pictures().size(), 3);
    QVERIFY(QDir(configFolderPath() + QStringLiteral("/pacs-cache")).removeRecursively());
}

void tst_OpertaionFramePacs::withoutPacs_data()
{
    QTest::addColumn<QString>("entryText");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");

    QTest::newRow("从PACS打开… without a PACS") << "从PACS打开…" << 0 << "未设置PACS";
    QTest::newRow("重新发送 without a PACS") << "重新发送" << 0 << "未设置PACS";
}

void tst_OpertaionFramePacs::withoutPacs()
{
    QFETCH(QString, entryText);
    QFETCH(int, code);
    QFETCH(QString, said);
    // Removes the key with everything below it. The temporary object writes the change back when
    // it is destroyed at the end of this statement, before the workspace is built.
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velmaris"),
              QStringLiteral("tarnwick"))
            .remove(QStringLiteral("pacs"));
    WorkspaceTest::Workspace ws;
    QAction *action = entry(ws.frame, entryText);
    QVERIFY(action);
    action->trigger();
    QCOMPARE(ws.lastTipCode(), code);
    QVERIFY2(ws.lastTipText().contains(said), qPrintable(ws.lastTipText()));
    // A refusal is spoken through the tip alone and leaves no modal window open.
    QVERIFY(!QApplication::activeModalWidget());
}

TARNWICK_TEST_MAIN(tst_OpertaionFramePacs)
#include "tst_opertaionframe_pacs.moc"
