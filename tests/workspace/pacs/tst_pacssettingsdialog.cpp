// PACS 设置…: the fields, 测试连接 against a real Orthanc on 127.0.0.1, 清空缓存, and what is kept.
#include "tests/support/OrthancServer.h"
#include "tests/support/TestSupport.h"
#include "workspace/pacs/PacsSettingsDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

// Tests the settings dialog from filled fields to stored values. initTestCase sends the program's
// settings to a temporary folder and starts the server whose settings fill the dialogs.
// testConnection runs once for each row of testConnection_data, clearCache works on files it makes
// itself, and keptOnlyWhenAccepted follows the stored settings through refused and accepted
// dialogs. That last test expects nothing to be stored when it begins, so no earlier slot may
// accept a dialog.
class TestPacsSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void testConnection_data();
    void testConnection();
    void clearCache();
    void keptOnlyWhenAccepted();

private:
    template<typename T> static T *field(QDialog &dialog, const char *name)
    {
        return dialog.findChild<T *>(QLatin1String(name));
    }

    OrthancServer m_server;
    QTemporaryDir m_home;
};

void TestPacsSettingsDialog::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Must come before the first QSettings is made, since setPath does not affect existing ones.
    // It keeps the tests away from the user's own settings.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       m_home.filePath(QStringLiteral("settings")));
    QString why;
    QVERIFY2(m_server.start(&why), qPrintable(why));
}

void TestPacsSettingsDialog::testConnection_data()
{
    // QFETCH finds a column by this name and needs the same type; "said" is only a part of the
    // expected answer.
    QTest::addColumn<QString>("ownAeTitle");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");

    QTest::newRow("accepted") << "TARNWICK" << 1 << "回应正常";
    // The dialog must pass on the server's own reason, not just say that the test failed.
    QTest::newRow("refused with the reason") << "STRANGER" << 0 << "Calling AE Title Not Recognized";
    // The C++ escape stands for a single backslash, a character DICOM does not allow in an AE
    // title.
    QTest::newRow("an AE title DICOM does not allow") << "BACK\\SLASH" << 0 << "不合DICOM的规定";
}

void TestPacsSettingsDialog::testConnection()
{
    QFETCH(QString, ownAeTitle);
    QFETCH(int, code);
    QFETCH(QString, said);
    PacsSettingsDialog dialog(m_server.settings(), m_home.filePath(QStringLiteral("cache")));
    // These two checks come before any edit and show that the dialog starts with the settings it
    // was given.
    QCOMPARE(field<QLineEdit>(dialog, "m_lePeerAeTitle_PacsSettings")->text(), QStringLiteral("ORTHANC"));
    QCOMPARE(field<QSpinBox>(dialog, "m_sbPort_PacsSettings")->value(), int(m_server.port()));
    field<QLineEdit>(dialog, "m_leOwnAeTitle_PacsSettings")->setText(ownAeTitle);
    // Made before the click, so that an answer given during the click itself is counted as well.
    QSignalSpy answers(&dialog, &PacsSettingsDialog::signal_OnEchoAnswered);
    QTest::mouseClick(field<QPushButton>(dialog, "m_btnEcho_PacsSettings"), Qt::LeftButton);
    QTRY_COMPARE(answers.size(), 1);
    QCOMPARE(answers.at(0).at(0).toInt(), code);
    QLabel *answer = field<QLabel>(dialog, "m_qlAnswer_PacsSettings");
    QVERIFY2(answer->text().contains(said), qPrintable(answer->text()));
    QCOMPARE(answer->property("IsCorrect").toBool(), code == 1);
    // Whatever the answer was, the button must be usable for another try.
    QVERIFY(field<QPushButton>(dialog, "m_btnEcho_PacsSettings")->isEnabled());
}

void TestPacsSettingsDialog::clearCache()
{
    const QString cache = m_home.filePath(QStringLiteral("cache"));
    // mkpath makes the missing parents too, so this one call creates both the cache and its
    // subfolder.
    QVERIFY(QDir().mkpath(cache + QStringLiteral("/study")));
    // One plain file, one hidden by its leading dot and one in a subfolder: together the 3 that
    // the answer must count.
    for (const QString &name :
         {QStringLiteral("1.2.3.dcm"), QStringLiteral(".part-1.2.4"), QStringLiteral("study/1.2.5.dcm")}) {
        // f is closed at the end of each round, so its byte is on disk before the dialog counts
        // the files.
        QFile f(cache + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    PacsSettingsDialog dialog(m_server.settings(), cache);
    QTest::mouseClick(field<QPushButton>(dialog, "m_btnClearCache_PacsSettings"), Qt::LeftButton);
    // Compared without waiting: the cache must be emptied by the time the click returns.
    QCOMPARE(field<QLabel>(dialog, "m_qlAnswer_PacsSettings")->text(),
             QStringLiteral("已清空缓存（3个文件）"));
    // Without QDir::Hidden a leftover .part-1.2.4 would not be listed and the check would pass
    // wrongly.
    QVERIFY(QDir(cache).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QVERIFY(QDir(cache + QStringLiteral("/study")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestPacsSettingsDialog::keptOnlyWhenAccepted()
{
    const PacsSettings before = PacsSettings::loadFromProgramSettings();
    {
        // This dialog holds the test server's host, so a reject() that stored its fields would
        // show in the comparison below.
        PacsSettingsDialog dialog(m_server.settings(), m_home.filePath(QStringLiteral("cache")));
        dialog.reject();
    }
    QCOMPARE(PacsSettings::loadFromProgramSettings().host, before.host);

    PacsSettingsDialog dialog(m_server.settings(), m_home.filePath(QStringLiteral("cache")));
    field<QLineEdit>(dialog, "m_leOwnAeTitle_PacsSettings")->setText(QStringLiteral("WAY TOO LONG AE TITLE"));
    // The 21 characters are cut to 16, the longest AE title DICOM allows.
    QCOMPARE(field<QLineEdit>(dialog, "m_leOwnAeTitle_PacsSettings")->text().size(), 16);
    // Spaces alone count as no title: accept() must refuse, leave the result at Rejected and store
    // nothing.
    field<QLineEdit>(dialog, "m_leOwnAeTitle_PacsSettings")->setText(QStringLiteral("   "));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(field<QLabel>(dialog, "m_qlAnswer_PacsSettings")->text().contains(QStringLiteral("本机AE名称")));
    QVERIFY(!PacsSettings::loadFromProgramSettings().isSet());

    field<QLineEdit>(dialog, "m_leOwnAeTitle_PacsSettings")->setText(QStringLiteral("WORKSTATION1"));
    // TLS wants a file of trusted certificates that exists.
    field<QCheckBox>(dialog, "m_qcTls_PacsSettings")->setChecked(true);
    // No file of this name is ever written, so the title is now valid and only the certificates
    // stand in the way.
    field<QLineEdit>(dialog, "m_leTlsTrusted_PacsSettings")
            ->setText(m_home.filePath(QStringLiteral("none.pem")));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(field<QLabel>(dialog, "m_qlAnswer_PacsSettings")
                    ->text()
                    .contains(QStringLiteral("所信任的证书")));
    const QString trusted = m_home.filePath(QStringLiteral("trusted.pem"));
    QFile pem(trusted);
    QVERIFY(pem.open(QIODevice::WriteOnly));
    // This opening line is enough for accept() to pass; no complete certificate is needed here.
    pem.write("-----BEGIN CERTIFICATE-----\n");
    pem.close();
    field<QLineEdit>(dialog, "m_leTlsTrusted_PacsSettings")->setText(trusted);
    field<QSpinBox>(dialog, "m_sbAnswerTimeout_PacsSettings")->setValue(45);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Read back from the stored settings, not from the dialog, so each value has made the whole
    // round trip.
    PacsSettings kept = PacsSettings::loadFromProgramSettings();
    QCOMPARE(kept.ownAeTitle, QStringLiteral("WORKSTATION1"));
    QCOMPARE(kept.peerAeTitle, QStringLiteral("ORTHANC"));
    QCOMPARE(kept.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(kept.port, m_server.port());
    QCOMPARE(kept.answerTimeout, 45);
    QVERIFY(kept.tls);
    QCOMPARE(kept.tlsTrustedCertificates, trusted);

    // C-MOVE to an own port, which TLS does not reach.
    PacsSettingsDialog again(kept, m_home.filePath(QStringLiteral("cache")));
    // kept has retrieval by C-MOVE switched off, and the own port can be edited only while it is
    // on.
    QVERIFY(!field<QSpinBox>(again, "m_sbOwnPort_PacsSettings")->isEnabled());
    field<QCheckBox>(again, "m_qcRetrieveByMove_PacsSettings")->setChecked(true);
    QVERIFY(field<QSpinBox>(again, "m_sbOwnPort_PacsSettings")->isEnabled());
    field<QSpinBox>(again, "m_sbOwnPort_PacsSettings")->setValue(11113);
    // Refused because TLS is still on from kept; clearing that one box below lets the same values
    // through.
    again.accept();
    QCOMPARE(again.result(), int(QDialog::Rejected));
    QVERIFY(field<QLabel>(again, "m_qlAnswer_PacsSettings")->text().contains(QStringLiteral("C-MOVE")));
    field<QCheckBox>(again, "m_qcTls_PacsSettings")->setChecked(false);
    again.accept();
    QCOMPARE(again.result(), int(QDialog::Accepted));
    kept = PacsSettings::loadFromProgramSettings();
    QVERIFY(kept.retrieveByMove);
    // QCOMPARE needs both sides to have the same type, hence the cast.
    QCOMPARE(kept.ownPort, quint16(11113));
    QVERIFY(!kept.tls);
}

TARNWICK_TEST_MAIN(TestPacsSettingsDialog)
#include "tst_pacssettingsdialog.moc"
