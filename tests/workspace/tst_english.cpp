#include "items/DisplayAdjustDialog.h"
#include "shell/DarkStyle.h"
#include "shell/FramelessWindow.h"
#include "shell/Language.h"
#include "shell/MenuBarFrame.h"
#include "tests/support/DicomTestFile.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/agreement/AgreementWindow.h"
#include "workspace/pacs/PacsSearchDialog.h"
#include "workspace/pacs/PacsSettings.h"
#include "workspace/pacs/PacsSettingsDialog.h"
#include "workspace/pictures/DecoderProcess.h"
#include "workspace/pictures/DicomImageReader.h"
#include "workspace/record/MeasurementCsv.h"
#include "workspace/record/PictureChooserDialog.h"
#include "workspace/record/ReaderDialog.h"
#include "workspace/record/RecordListDialog.h"
#include "workspace/status/MeasurementWarnings.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGraphicsSimpleTextItem>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUuid>
#include <QXmlStreamReader>

#include <algorithm>

using namespace WorkspaceTest;

// The program in English, as --lang en starts it: every window, menu, tool tip and tip it shows on
// the way through a whole measurement holds no Chinese character, and the compiled-in catalogue
// answers every text of translations/tarnwick_en.ts with its translation.
class tst_English : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void catalogueAnswersEveryText();
    void noChineseOnTheWayThroughAMeasurement();
    void dialogsInEnglish_data();
    void dialogsInEnglish();
    void tableWordsStayAndShowInEnglish_data();
    void tableWordsStayAndShowInEnglish();
    void decodingChildSpeaksTheLanguage_data();
    void decodingChildSpeaksTheLanguage();

private:
    QTemporaryDir m_dir;
    QStringList m_images;
};

namespace {

// CJK punctuation and full-width forms too: a "：" or "（" left over is as untranslated as a word.
const QRegularExpression &chinese()
{
    static const QRegularExpression han(
            QStringLiteral("[\\x{3000}-\\x{303f}\\x{3400}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return han;
}

// Adds where: text for each text that holds Chinese.
void check(QStringList *found, const QString &where, const QString &text)
{
    if (text.contains(chinese()))
        found->append(where + QStringLiteral(": ") + text);
}

void collectMenu(QStringList *found, const QString &where, const QList<QAction *> &actions)
{
    for (QAction *action : actions) {
        const QString at = where + QStringLiteral(" > ") + action->text();
        check(found, at, action->text());
        check(found, at + QStringLiteral(" (tool tip)"), action->toolTip());
        check(found, at + QStringLiteral(" (status tip)"), action->statusTip());
        if (action->menu())
            collectMenu(found, at, action->menu()->actions());
    }
}

// Every text a user can see in root and its children: titles, labels, buttons, fields and their
// place-holders, lists and their headers, tool tips, accessible names, and the widgets' actions.
void collect(QStringList *found, QWidget *root)
{
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : qAsConst(widgets)) {
        const QString where = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ')
                + (w->objectName().isEmpty() ? QStringLiteral("(unnamed)") : w->objectName());
        check(found, where + QStringLiteral(" title"), w->windowTitle());
        check(found, where + QStringLiteral(" tool tip"), w->toolTip());
        check(found, where + QStringLiteral(" what's this"), w->whatsThis());
        check(found, where + QStringLiteral(" accessible name"), w->accessibleName());
        check(found, where + QStringLiteral(" accessible description"), w->accessibleDescription());
        if (auto *label = qobject_cast<QLabel *>(w))
            check(found, where, label->text());
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            check(found, where, button->text());
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            check(found, where, edit->text());
            check(found, where + QStringLiteral(" place-holder"), edit->placeholderText());
        }
        if (auto *box = qobject_cast<QGroupBox *>(w))
            check(found, where, box->title());
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            for (int i = 0; i < combo->count(); ++i)
                check(found, where + QStringLiteral(" item"), combo->itemText(i));
        }
        if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model()) {
            QAbstractItemModel *model = view->model();
            for (int c = 0; c < model->columnCount(); ++c)
                check(found, where + QStringLiteral(" header"),
                      model->headerData(c, Qt::Horizontal).toString());
            for (int r = 0; r < model->rowCount(); ++r) {
                for (int c = 0; c < model->columnCount(); ++c) {
                    const QModelIndex index = model->index(r, c);
                    check(found, where + QStringLiteral(" cell"), index.data().toString());
                    check(found, where + QStringLiteral(" cell tool tip"),
                          index.data(Qt::ToolTipRole).toString());
                }
            }
        }
        if (auto *menu = qobject_cast<QMenu *>(w))
            collectMenu(found, where, menu->actions());
        else
            collectMenu(found, where, w->actions());
    }
}

} // namespace

void tst_English::initTestCase()
{
    QApplication::setStyle(new DarkStyle);
    QVERIFY(Language::install(Language::English));
    QVERIFY(m_dir.isValid());
    QVERIFY(writePictures(m_dir, &m_images));
}

void tst_English::cleanupTestCase()
{
    Language::install(Language::Chinese);
}

void tst_English::catalogueAnswersEveryText()
{
    QFile ts(qEnvironmentVariable("TARNWICK_SOURCE_DIR") + QStringLiteral("/translations/tarnwick_en.ts"));
    QVERIFY2(ts.open(QIODevice::ReadOnly), qPrintable(ts.fileName()));
    QXmlStreamReader xml(&ts);
    QString context;
    QString source;
    int messages = 0;
    QStringList wrong;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const QString expected = xml.readElementText();
            const QString got
                    = QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData());
            ++messages;
            if (got != expected || got.contains(chinese()))
                wrong << QStringLiteral("[%1] %2 -> %3").arg(context, source, got);
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY2(messages > 400, qPrintable(QString::number(messages)));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

void tst_English::noChineseOnTheWayThroughAMeasurement()
{
    QStringList found;
    // The file dialog, in Qt's own English, looked at before the path is typed.
    bool dialogSeen = false;
    MainWindowFixture *fixture = nullptr;
    {
        const QString first = m_images.at(0);
        FileDialogAnswer answer([&](QFileDialog *dialog) {
            collect(&found, dialog);
            dialogSeen = true;
            typeAndAccept(dialog, first);
        });
        fixture = new MainWindowFixture(QStringList(), true);
        fixture->frame->slot_OnOpenImage(false);
    }
    std::unique_ptr<MainWindowFixture> owner(fixture);
    MainWindowFixture &w = *fixture;
    QVERIFY(w.ok);
    QVERIFY(dialogSeen);
    QSignalSpy tips(w.frame, &OpertaionFrame::signal_OnTipChanged);
    QSignalSpy largeTips(w.frame, &OpertaionFrame::signal_OnShowLargeTip);
    for (int i = 1; i < 3; ++i) {
        FileDialogAnswer answer([&](QFileDialog *dialog) { typeAndAccept(dialog, m_images.at(i)); });
        w.frame->slot_OnOpenImage(false);
        QVERIFY(answer.seen());
    }
    QCOMPARE(w.pictures().size(), 3);
    placeAroundOrigin(w.view);
    // The dialogs were the active windows: the keys go to the main window again.
    w.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
        settle();
    };

    // Refusals and tips before a measurement: save without landmarks, undo with nothing done.
    w.frame->slot_OnSaveDatas(false);
    // The workspace has the keys from the start.
    key(Qt::Key_Z, Qt::ControlModifier);

    // The whole measurement: landmarks, reference line, P1, P2 with its ratio and tip window.
    for (const QPointF &p :
         {QPointF(40, -50), QPointF(40, 50), QPointF(40, -50), QPointF(0, 0), QPointF(30, -10)})
        w.pick(p);
    QTRY_VERIFY(w.window.tipWindow()->isVisible());
    collect(&found, w.window.tipWindow());
    w.window.tipWindow()->close();
    w.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    // The notes the scene draws beside P3.
    int notes = 0;
    for (QGraphicsItem *item : w.scene->items()) {
        if (auto *text = dynamic_cast<QGraphicsSimpleTextItem *>(item)) {
            check(&found, QStringLiteral("scene note"), text->text());
            notes += text->isVisible() && !text->text().isEmpty() ? 1 : 0;
        }
    }
    QVERIFY2(notes > 0, "no warning note beside P3");
    // The lock box and the loupe's switch say what they did.
    auto *lock = w.window.findChild<QCheckBox *>(QStringLiteral("m_qcLockItem_MenuBar"));
    QVERIFY(lock);
    lock->click();
    lock->click();
    key(Qt::Key_M);
    key(Qt::Key_M);
    w.frame->slot_OnSaveDatas(false);
    settle();
    QVERIFY2(w.status->text().startsWith(QLatin1String("Data saved!")), qPrintable(w.status->text()));
    // P3 lies beyond P2: the row keeps the warning in the table's own words, not in English.
    {
        QFile table(QCoreApplication::applicationDirPath() + QStringLiteral("/config/measurements.csv"));
        QVERIFY(table.open(QIODevice::ReadOnly));
        const QList<MeasurementCsv::Row> rows = MeasurementCsv::decode(table.readAll());
        QVERIFY(!rows.isEmpty());
        const QString warnings
                = rows.last().fields.value(MeasurementCsv::columns().indexOf(QStringLiteral("warnings")));
        QVERIFY2(warnings.contains(QStringLiteral("P3在线段P1P2之外，位于P2一侧")), qPrintable(warnings));
        // The same reading by two readers, a table of the test's own for the agreement window.
        QFile own(m_dir.filePath(QStringLiteral("agreement.csv")));
        QVERIFY(own.open(QIODevice::WriteOnly));
        QByteArray bytes = "\xEF\xBB\xBF" + MeasurementCsv::encodeRow(MeasurementCsv::columns());
        for (const char *reader : {"Reader A", "Reader B"}) {
            QStringList fields = rows.last().fields;
            fields[MeasurementCsv::columns().indexOf(QStringLiteral("user"))] = QLatin1String(reader);
            fields[MeasurementCsv::columns().indexOf(QStringLiteral("row_id"))]
                    = QUuid::createUuid().toString(QUuid::WithoutBraces);
            bytes += MeasurementCsv::encodeRow(fields);
        }
        own.write(bytes);
    }

    // The workspace's right-click menu, off the pictures, and a picture's own.
    const QPoint empty = w.view->mapFromScene(QPointF(700, -300));
    QContextMenuEvent workspaceClick(QContextMenuEvent::Mouse, empty, w.view->viewport()->mapToGlobal(empty));
    QApplication::sendEvent(w.view->viewport(), &workspaceClick);
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    collect(&found, menu);
    QStringList entries;
    for (QAction *action : menu->actions())
        entries << action->text();
    QVERIFY2(entries.contains(QStringLiteral("Language")), qPrintable(entries.join(QLatin1String(", "))));
    menu->close();
    settle();
    {
        bool pictureMenuSeen = false;
        TestSupport::WidgetAnswer<QMenu> answer([&](QMenu *pictureMenu) {
            collect(&found, pictureMenu);
            pictureMenuSeen = !pictureMenu->actions().isEmpty();
            pictureMenu->close();
        });
        const QPoint onPicture = w.view->mapFromScene(QPointF(200, -300));
        QContextMenuEvent pictureClick(QContextMenuEvent::Mouse, onPicture,
                                       w.view->viewport()->mapToGlobal(onPicture));
        QApplication::sendEvent(w.view->viewport(), &pictureClick);
        QTRY_VERIFY(answer.seen());
        QVERIFY(pictureMenuSeen);
    }

    // The record list, with the row just saved in it.
    {
        TestSupport::WidgetAnswer<RecordListDialog> answer([&](RecordListDialog *dialog) {
            QTest::qWait(200);
            collect(&found, dialog);
            dialog->reject();
        });
        w.frame->slot_OnOpenRecordList();
        QVERIFY(answer.seen());
    }

    // 语言 / Language: English chosen again, and said so.
    QMenu *languageMenu = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->menu())
            languageMenu = action->menu();
    }
    QVERIFY(languageMenu);
    languageMenu->actions().at(1)->trigger();
    QCOMPARE(w.status->text(), QStringLiteral("The next start will be in English."));
    QCOMPARE(Language::remembered(), QStringLiteral("en"));

    // The main window as it stands, the About window and every other window of the program.
    w.window.menuBar()->findChild<QPushButton *>(QStringLiteral("m_btnAbout_MenuBar"))->click();
    settle();
    for (QWidget *top : QApplication::topLevelWidgets())
        collect(&found, top);
    for (const QList<QVariant> &tip : qAsConst(tips))
        check(&found, QStringLiteral("status line"), tip.at(1).toString());
    for (const QList<QVariant> &tip : qAsConst(largeTips))
        check(&found, QStringLiteral("tip window"), tip.at(0).toString());
    // The walk reached the tips it meant to: each of these was said, in English.
    QStringList said;
    for (const QList<QVariant> &tip : qAsConst(tips))
        said << tip.at(1).toString();
    for (const char *expected :
         {"Medical image 3 loaded!", "Pick the landmarks before saving!", "Nothing to undo!",
          "Ratio P1P3/P1P2: 1.", "All medical image layers locked!", "All medical image layers unlocked!",
          "Loupe off", "Data saved! The images name no patient"}) {
        QVERIFY2(std::any_of(said.begin(), said.end(),
                             [&](const QString &t) { return t.startsWith(QLatin1String(expected)); }),
                 qPrintable(QStringLiteral("%1 not among: %2")
                                    .arg(QLatin1String(expected), said.join(QLatin1String(" | ")))));
    }
    QVERIFY2(!largeTips.isEmpty(), "no tip window after P2");
    found.removeDuplicates();
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

void tst_English::dialogsInEnglish_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("PACS settings") << 0;
    QTest::newRow("PACS search") << 1;
    QTest::newRow("brightness and contrast") << 2;
    QTest::newRow("a picture to choose") << 3;
    QTest::newRow("who reads") << 4;
    // On the two readers' table the walk through a measurement writes.
    QTest::newRow("reader agreement") << 5;
}

void tst_English::dialogsInEnglish()
{
    QFETCH(int, which);
    std::unique_ptr<QDialog> dialog;
    const QString cache = m_dir.filePath(QStringLiteral("pacs-cache"));
    switch (which) {
    case 0:
        dialog = std::make_unique<PacsSettingsDialog>(PacsSettings(), cache);
        break;
    case 1:
        dialog = std::make_unique<PacsSearchDialog>(PacsSettings(), cache);
        break;
    case 2:
        dialog = std::make_unique<DisplayAdjustDialog>(DisplaySettings(), 0, 255);
        break;
    case 4:
        dialog = std::make_unique<ReaderDialog>(nullptr);
        break;
    case 5:
        dialog = std::make_unique<AgreementWindow>(nullptr, m_dir.filePath(QStringLiteral("agreement.csv")));
        break;
    default:
        dialog = std::make_unique<PictureChooserDialog>(nullptr, 2, m_images.at(1),
                                                        QString(64, QLatin1Char('0')));
        break;
    }
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QStringList found;
    collect(&found, dialog.get());
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    // Something was looked at: the dialog's title is its own, in English.
    QVERIFY(!dialog->windowTitle().isEmpty());
    if (which == 5) {
        auto *summary = dialog->findChild<QLabel *>(QStringLiteral("m_qlSummary_Agreement"));
        QVERIFY(summary);
        QVERIFY2(summary->text().contains(QLatin1String("2 rows: 2 readings used")),
                 qPrintable(summary->text()));
    }
}

// The warnings a table records are its own words in every language, and the record list shows
// them in English.
void tst_English::tableWordsStayAndShowInEnglish_data()
{
    QTest::addColumn<int>("warning"); // a Measurement::Warning, or -1 - a refusal
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QString>("english");
    QTest::newRow("beyond P1") << int(Measurement::BeforeP1) << QStringLiteral("P3在线段P1P2之外，位于P1一侧")
                               << QStringLiteral("P3 lies outside segment P1P2, beyond P1");
    QTest::newRow("shallow crossing, with its angle")
            << int(Measurement::ShallowCrossing) << QStringLiteral("两线夹角仅7.5°，小于10°")
            << QStringLiteral("the lines cross at only 7.5°, less than 10°");
    QTest::newRow("sensitive")
            << int(Measurement::Sensitive) << QStringLiteral("任一点移动1个屏幕像素，比例变化超过0.01")
            << QStringLiteral("moving any point by 1 screen pixel changes the ratio by more than 0.01");
    QTest::newRow("no crossing") << -1 - int(Measurement::Refusal::NoCrossing)
                                 << QStringLiteral(
                                            "参考线与P1P2所在直线平行或重合，两线没有唯一交点，未计算比例！")
                                 << QStringLiteral(
                                            "The reference line and the line through P1P2 are parallel or "
                                            "coincide: they have no single crossing, no ratio computed!");
}

void tst_English::tableWordsStayAndShowInEnglish()
{
    QFETCH(int, warning);
    QFETCH(QString, recorded);
    QFETCH(QString, english);
    Measurement::Crossing crossing;
    crossing.angle = 7.5;
    const bool refusal = warning < 0;
    const auto refused = Measurement::Refusal(-1 - warning);
    const QString kept = refusal ? MeasurementWarnings::refusal(refused, MeasurementWarnings::Recorded)
                                 : MeasurementWarnings::reason(crossing, Measurement::Warning(warning),
                                                               MeasurementWarnings::Recorded);
    const QString said = refusal ? MeasurementWarnings::refusal(refused)
                                 : MeasurementWarnings::reason(crossing, Measurement::Warning(warning));
    QCOMPARE(kept, recorded);
    QCOMPARE(said, english);
    QCOMPARE(MeasurementWarnings::shown(recorded), english);
    // A text that is no reason of the program's shows as it stands.
    QCOMPARE(MeasurementWarnings::shown(QStringLiteral("手写的备注")), QStringLiteral("手写的备注"));
}

// A DICOM file is read in a decoding child, a process of its own that starts without the
// program's catalogue: its refusals and the notes it makes still come in the program's language,
// and a child left waiting from before a change of language is not the one that reads.
void tst_English::decodingChildSpeaksTheLanguage_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<bool>("withPixels");
    QTest::addColumn<QString>("said"); // the refusal, or the window's note | the spacing's source
    QTest::newRow("refusal: no pixel data")
            << true << false
            << QStringLiteral("Cannot read medical image \"child.dcm\": the DICOM file has no pixel data!");
    QTest::newRow("notes: invalid window, pixel spacing")
            << true << true
            << QStringLiteral(" The window in the file is invalid; the image is shown over its grey-level "
                              "range instead. | Pixel Spacing (0028,0030)");
    // After the English rows, whose reads left an English child waiting.
    QTest::newRow("refusal after a change to Chinese")
            << false << false << QStringLiteral("无法读取医学影像“child.dcm”：DICOM 文件中没有像素数据！");
}

void tst_English::decodingChildSpeaksTheLanguage()
{
    QFETCH(bool, english);
    QFETCH(bool, withPixels);
    QFETCH(QString, said);
    QVERIFY(DecoderProcess::isolates());
    auto restore = qScopeGuard([] { Language::install(Language::English); });
    QVERIFY(Language::install(english ? Language::English : Language::Chinese));
    DicomTestFile file(61, 43);
    file.withPixelData = withPixels;
    file.windowCentre = QStringLiteral("nan");
    file.windowWidth = QStringLiteral("400");
    file.pixelSpacing = QStringLiteral("0.2\\0.2");
    const QString path = m_dir.filePath(QStringLiteral("child.dcm"));
    QVERIFY(file.write(path));

    const MedicalImageReader::Result result = DicomImageReader::read(path);
    QCOMPARE(result.isOk(), withPixels);
    QCOMPARE(result.isOk() ? result.details.windowNote + QStringLiteral(" | ") + result.details.spacingSource
                           : result.message,
             said);
}

TARNWICK_TEST_MAIN(tst_English)
#include "tst_english.moc"
