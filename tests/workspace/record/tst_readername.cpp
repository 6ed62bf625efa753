// Who reads: the kept name, this run's name over it, the login name until one is kept; the
// dialog that keeps it, the menu entry that shows it, the first start's question, and the row's
// user column that the saver fills from it.

#include "tests/support/TestSupport.h"
#include "workspace/record/MeasurementSaver.h"
#include "workspace/record/ReaderDialog.h"
#include "workspace/record/ReaderName.h"
#include "workspace/session/WorkspaceSession.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>

namespace {

QSettings settings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velmaris"),
                     QStringLiteral("tarnwick"));
}

} // namespace

class tst_ReaderName : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        settings().remove(QStringLiteral("reader"));
        ReaderName::setForThisRun(QString());
    }
    void cleanupTestCase() { init(); }
    void whoReads_data();
    void whoReads();
    void dialogKeepsTheName();
    void menuEntryShowsTheName();
    void askedAtTheFirstStartOnly();
};

void tst_ReaderName::whoReads_data()
{
    QTest::addColumn<QString>("kept"); // what the settings hold
    QTest::addColumn<QString>("run"); // --reader
    QTest::addColumn<QString>("expected"); // "login" for the login name
    QTest::newRow("nothing kept") << QString() << QString() << "login";
    QTest::newRow("only blanks kept") << "  " << QString() << "login";
    QTest::newRow("a name kept") << "李医生" << QString() << "李医生";
    QTest::newRow("this run's name over the kept one") << "李医生"
                                                       << " Dr Wang "
                                                       << "Dr Wang";
    QTest::newRow("this run's name, nothing kept") << QString() << "anna"
                                                   << "anna";
}

void tst_ReaderName::whoReads()
{
    QFETCH(QString, kept);
    QFETCH(QString, run);
    QFETCH(QString, expected);
    qputenv("USER", "loginname");
    if (!kept.isNull())
        settings().setValue(QStringLiteral("reader/name"), kept);
    ReaderName::setForThisRun(run);
    const QString name = expected == QLatin1String("login") ? QStringLiteral("loginname") : expected;
    QCOMPARE(ReaderName::current(), name);
    QCOMPARE(ReaderName::isKept(), !kept.trimmed().isEmpty());
    // The saver writes it into the row's user column.
    WorkspaceSession session;
    const MeasurementRecord record
            = MeasurementSaver::record(session, MeasurementSaver::View(), QDateTime::currentDateTime());
    QCOMPARE(record.user, name);
}

void tst_ReaderName::dialogKeepsTheName()
{
    qputenv("USER", "loginname");
    {
        ReaderDialog dialog(nullptr);
        QCOMPARE(dialog.nameBox()->text(), QStringLiteral("loginname"));
        QPushButton *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        dialog.nameBox()->clear();
        QVERIFY(!ok->isEnabled()); // a blank name cannot be kept
        QTest::keyClicks(dialog.nameBox(), QStringLiteral("  Dr Wang "));
        QVERIFY(ok->isEnabled());
        // Cancelled: nothing is kept.
        QTimer::singleShot(0, &dialog, &QDialog::reject);
        dialog.exec();
        QVERIFY(!ReaderName::isKept());
    }
    ReaderDialog dialog(nullptr);
    dialog.nameBox()->setText(QStringLiteral("  Dr Wang "));
    QTimer::singleShot(0, [&dialog]() {
        dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(settings().value(QStringLiteral("reader/name")).toString(), QStringLiteral("Dr Wang"));
    QCOMPARE(ReaderName::current(), QStringLiteral("Dr Wang"));
    // Chosen during a run with --reader, the chosen name is this run's too.
    ReaderName::setForThisRun(QStringLiteral("anna"));
    ReaderName::keep(QStringLiteral("bert"));
    QCOMPARE(ReaderName::current(), QStringLiteral("bert"));
}

void tst_ReaderName::menuEntryShowsTheName()
{
    QWidget parent;
    QMenu menu(&parent);
    settings().setValue(QStringLiteral("reader/name"), QStringLiteral("李医生"));
    QAction *entry = ReaderDialog::addTo(&menu, &parent);
    QCOMPARE(entry->text(), QStringLiteral("阅片者：李医生…"));
    // Named elsewhere meanwhile: the menu shows the new name when it opens.
    settings().setValue(QStringLiteral("reader/name"), QStringLiteral("Dr Wang"));
    QMetaObject::invokeMethod(&menu, "aboutToShow");
    QCOMPARE(entry->text(), QStringLiteral("阅片者：Dr Wang…"));
    // Chosen, the dialog asks with the name filled in and keeps the new one.
    TestSupport::WidgetAnswer<ReaderDialog> answer([](ReaderDialog *dialog) {
        QCOMPARE(dialog->nameBox()->text(), QStringLiteral("Dr Wang"));
        dialog->nameBox()->setText(QStringLiteral("王医生"));
        dialog->accept();
    });
    entry->trigger();
    QVERIFY(answer.seen());
    QCOMPARE(entry->text(), QStringLiteral("阅片者：王医生…")); // at once, for the pictures' menus too
}

void tst_ReaderName::askedAtTheFirstStartOnly()
{
    QWidget window;
    auto shown = [&window]() {
        QList<ReaderDialog *> open;
        for (ReaderDialog *d : window.findChildren<ReaderDialog *>()) {
            if (d->isVisible())
                open << d;
        }
        return open;
    };
    // --reader given: not asked.
    ReaderName::setForThisRun(QStringLiteral("anna"));
    ReaderDialog::askAtFirstStart(&window);
    QVERIFY(shown().isEmpty());
    // A first start: asked beside the window, which goes on (no modal loop).
    ReaderName::setForThisRun(QString());
    ReaderDialog::askAtFirstStart(&window);
    QCOMPARE(shown().size(), 1);
    QVERIFY(!shown().at(0)->isModal());
    shown().at(0)->nameBox()->setText(QStringLiteral("李医生"));
    shown().at(0)->accept();
    QTRY_VERIFY(window.findChildren<ReaderDialog *>().isEmpty()); // gone once answered
    QCOMPARE(ReaderName::current(), QStringLiteral("李医生"));
    // Kept: the next start does not ask.
    ReaderDialog::askAtFirstStart(&window);
    QVERIFY(shown().isEmpty());
}

TARNWICK_TEST_MAIN(tst_ReaderName)
#include "tst_readername.moc"
