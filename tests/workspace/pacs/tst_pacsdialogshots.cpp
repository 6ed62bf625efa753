// The PACS dialogs as the manual shows them: drawn in the program's dark style against a real
// Orthanc on 127.0.0.1, after a search and a connection test. With TARNWICK_SHOTS_DIR set
// (scripts/pacs-screenshots sets docs/pictures) the pictures are written there, the English
// manual's into en/ beside them.
#include "shell/DarkStyle.h"
#include "shell/Language.h"
#include "tests/support/DicomTestFile.h"
#include "tests/support/OrthancServer.h"
#include "tests/support/TestSupport.h"
#include "workspace/pacs/PacsClient.h"
#include "workspace/pacs/PacsSearchDialog.h"
#include "workspace/pacs/PacsSettingsDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

// Each dialog is shown once per language, against one server filled in initTestCase(). The tests
// build a dialog, drive it through its own buttons, wait for the server's answer and hand it to
// keep() for the picture.
class tst_PacsDialogShots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // English is the last row, so without this it would still be installed at the end.
    void cleanupTestCase() { Language::install(Language::Chinese); }
    void searchDialog_data() { languages(); }
    void searchDialog();
    void settingsDialog_data() { languages(); }
    void settingsDialog();

private:
    // Grabs the dialog once it is laid out and drawn; fails on a picture that shows nothing.
    void keep(QWidget *dialog, const QString &name);
    // Chinese, the program's own, and English, each with its patients' names and its folder.
    static void languages();
    // Installs the row's language; the folder its pictures go to.
    QString useLanguage();

    OrthancServer m_server;
    QTemporaryDir m_home;
    QString m_shots;
};

void tst_PacsDialogShots::initTestCase()
{
    // Set before any dialog exists, so that they are all drawn in it. The application takes
    // ownership of the style.
    QApplication::setStyle(new DarkStyle);
    // Without the variable the pictures go to the temporary folder and vanish with it; the checks
    // are the same.
    m_shots = qEnvironmentVariable("TARNWICK_SHOTS_DIR", m_home.filePath(QStringLiteral("shots")));
    QVERIFY(QDir().mkpath(m_shots));
    QString why;
    QVERIFY2(m_server.start(&why), qPrintable(why));
    // Two patients; the first has a study of two series.
    const struct
    {
        // A row describes one series. Two rows with the same study UID therefore make one study
        // with two series.
        const char *study;
        const char *series;
        const char *patientId;
        const char *patientName;
        const char *date;
        const char *description;
        const char *seriesNumber;
        // How many files are written for the series. Together the rows give eight.
        int images;
    } studies[] = {
            {"1.2.826.0.1.3680043.10.9701.1", "1.2.826.0.1.3680043.10.9701.1.1", "P20250117", "张^伟",
             "20250117", "右膝关节正侧位", "1", 2},
            {"1.2.826.0.1.3680043.10.9701.1", "1.2.826.0.1.3680043.10.9701.1.2", "P20250117", "张^伟",
             "20250117", "右膝关节正侧位", "2", 1},
            {"1.2.826.0.1.3680043.10.9701.2", "1.2.826.0.1.3680043.10.9701.2.1", "P20250121", "张^丽",
             "20250121", "双下肢全长", "1", 1},
            // The same, as the English manual shows them.
            {"1.2.826.0.1.3680043.10.9701.3", "1.2.826.0.1.3680043.10.9701.3.1", "P20250117", "Zhang^Wei",
             "20250117", "Right knee AP and lateral", "1", 2},
            {"1.2.826.0.1.3680043.10.9701.3", "1.2.826.0.1.3680043.10.9701.3.2", "P20250117", "Zhang^Wei",
             "20250117", "Right knee AP and lateral", "2", 1},
            {"1.2.826.0.1.3680043.10.9701.4", "1.2.826.0.1.3680043.10.9701.4.1", "P20250121", "Zhang^Li",
             "20250121", "Full-length lower limbs", "1", 1},
    };
    QStringList paths;
    for (const auto &s : studies) {
        for (int i = 1; i <= s.images; ++i) {
            DicomTestFile file(64, 64);
            // The image number is added to the series UID, so the two images of series 9701.1.1
            // become 9701.1.1.1 and 9701.1.1.2. The file takes its name from this too, which keeps
            // the paths apart.
            const QString instance = QLatin1String(s.series) + QStringLiteral(".%1").arg(i);
            file.attributes = {{QStringLiteral("StudyInstanceUID"), QLatin1String(s.study)},
                               {QStringLiteral("SeriesInstanceUID"), QLatin1String(s.series)},
                               {QStringLiteral("SOPInstanceUID"), instance},
                               {QStringLiteral("PatientID"), QLatin1String(s.patientId)},
                               {QStringLiteral("PatientName"), QString::fromUtf8(s.patientName)},
                               {QStringLiteral("StudyDate"), QLatin1String(s.date)},
                               {QStringLiteral("StudyDescription"), QString::fromUtf8(s.description)},
                               {QStringLiteral("SeriesDescription"), QString::fromUtf8(s.description)},
                               {QStringLiteral("Modality"), QStringLiteral("DX")},
                               {QStringLiteral("SeriesNumber"), QLatin1String(s.seriesNumber)},
                               {QStringLiteral("InstanceNumber"), QString::number(i)}};
            paths << m_home.filePath(instance + QStringLiteral(".dcm"));
            QVERIFY(file.write(paths.last()));
        }
    }
    const PacsOutcome stored = PacsClient(m_server.settings()).store(paths);
    QVERIFY2(stored.ok(), qPrintable(stored.reason));
}

// The name pattern picks out the patients of one language: each pattern matches two studies, the
// number searchDialog() waits for. The last column is a part of the text the connection test must
// show in that language.
void tst_PacsDialogShots::languages()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("answers");
    QTest::newRow("Chinese") << int(Language::Chinese) << QStringLiteral("张*") << QStringLiteral("回应正常");
    QTest::newRow("English") << int(Language::English) << QStringLiteral("Zhang*")
                             << QStringLiteral("answers");
}

// Reads the current row, so it can be called only from a test whose data has a language column.
// The tests call it before they build their dialog, so the dialog's texts are made in the right
// language.
QString tst_PacsDialogShots::useLanguage()
{
    QFETCH(int, language);
    Language::install(Language::Kind(language));
    const QString folder = language == Language::English ? m_shots + QStringLiteral("/en") : m_shots;
    QDir().mkpath(folder);
    return folder;
}

// A failed check returns from this function but not from its caller, which is why the tests call
// it as their last step.
void tst_PacsDialogShots::keep(QWidget *dialog, const QString &name)
{
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    const QImage shot = dialog->grab().toImage();
    // grab() gives device pixels, so the two sizes agree only at a device pixel ratio of 1.
    QCOMPARE(shot.size(), dialog->size());
    // A dialog drawn with its texts has many shades (anti-aliased glyphs); a blank one has a few.
    QSet<QRgb> shades;
    // Every second pixel in both directions is enough: a dialog of 820 by 520 gives 106,600
    // samples instead of 426,400.
    for (int y = 0; y < shot.height(); y += 2) {
        for (int x = 0; x < shot.width(); x += 2)
            shades.insert(shot.pixel(x, y));
    }
    QVERIFY2(shades.size() > 50, qPrintable(QString::number(shades.size())));
    // Writes to a temporary file that replaces the old picture on commit(), so a failed write
    // leaves the old one whole.
    QSaveFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(shot.save(&file, "PNG"));
    QVERIFY(file.commit());
}

void tst_PacsDialogShots::searchDialog()
{
    QFETCH(QString, name);
    const QString folder = useLanguage();
    PacsSearchDialog dialog(m_server.settings(), m_home.filePath(QStringLiteral("cache")));
    dialog.resize(820, 520);
    // The widgets are found by their object names, so renaming one in the dialog means renaming it
    // here.
    auto *tree = dialog.findChild<QTreeWidget *>(QStringLiteral("m_twResults_PacsSearch"));
    dialog.findChild<QLineEdit *>(QStringLiteral("m_leName_PacsSearch"))->setText(name);
    dialog.findChild<QPushButton *>(QStringLiteral("m_btnSearch_PacsSearch"))->click();
    // The results are waited for with the event loop running, because they need not be there when
    // click() returns.
    QTRY_COMPARE(tree->topLevelItemCount(), 2);
    // Studies may arrive in any order. Sorting puts the one with two series first, and the 3 in
    // its fifth column confirms it: two images in one series and one in the other.
    tree->sortItems(0, Qt::AscendingOrder);
    QTreeWidgetItem *study = tree->topLevelItem(0);
    QCOMPARE(study->text(4), QStringLiteral("3"));
    // The lower levels are waited for after each expansion, first the two series, then the images.
    // The series are sorted in between, so that the first child is the one with two images.
    study->setExpanded(true);
    QTRY_COMPARE(study->childCount(), 2);
    study->sortChildren(0, Qt::AscendingOrder);
    study->child(0)->setExpanded(true);
    QTRY_COMPARE(study->child(0)->childCount(), 2);
    study->child(0)->child(0)->setSelected(true);
    study->child(0)->child(1)->setSelected(true);
    // Done once the rows of all levels are there, so the widths fit the texts that the picture
    // shows.
    for (int column = 0; column < tree->columnCount(); ++column)
        tree->resizeColumnToContents(column);
    keep(&dialog, folder + QStringLiteral("/pacs-search.png"));
}

void tst_PacsDialogShots::settingsDialog()
{
    QFETCH(QString, answers);
    const QString folder = useLanguage();
    PacsSettingsDialog dialog(m_server.settings(), m_home.filePath(QStringLiteral("cache")));
    dialog.findChild<QPushButton *>(QStringLiteral("m_btnEcho_PacsSettings"))->click();
    auto *answer = dialog.findChild<QLabel *>(QStringLiteral("m_qlAnswer_PacsSettings"));
    // Waits until the label holds the expected words, so the picture shows the outcome of the test
    // and not the state before it. On a timeout the label's text is reported.
    QTRY_VERIFY2(answer->text().contains(answers), qPrintable(answer->text()));
    keep(&dialog, folder + QStringLiteral("/pacs-settings.png"));
}

TARNWICK_TEST_MAIN(tst_PacsDialogShots)
#include "tst_pacsdialogshots.moc"
