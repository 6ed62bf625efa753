// A saved measurement reopened in a fresh main window, from the record list and as the command
// line does it: the same pictures, placement, display, points and ratio text; locked for review
// until 修改; saves that append revisions and never touch the row they revise; --blind; and the
// refusals, after which the workspace is as it was.

#include "items/PointItem.h"
#include "items/SelectCircleItem.h"
#include "shell/FramelessWindow.h"
#include "shell/MenuBarFrame.h"
#include "tests/support/TestSupport.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/record/MeasurementCsv.h"
#include "workspace/record/MeasurementVerifier.h"
#include "workspace/record/RecordListDialog.h"
#include "workspace/session/Measurement.h"

#include <QAction>
#include <QCryptographicHash>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QUndoStack>

#include <cmath>

using namespace WorkspaceTest;

namespace {

QString tablePath()
{
    return MeasurementCsv::defaultPath();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<MeasurementCsv::Row> tableRows()
{
    return MeasurementCsv::decode(readAll(tablePath()));
}

QString field(const MeasurementCsv::Row &row, const char *column)
{
    return row.fields.value(MeasurementCsv::columns().indexOf(QLatin1String(column)));
}

void removeConfig()
{
    QDir(QFileInfo(tablePath()).absolutePath()).removeRecursively();
}

bool near(const QPointF &a, const QPointF &b)
{
    return std::abs(a.x() - b.x()) <= 1e-9 && std::abs(a.y() - b.y()) <= 1e-9;
}

// What a reviewer sees of the workspace, to compare a reopened one with the one that was saved.
struct Seen
{
    QList<QPointF> picturePos;
    QList<QSizeF> pictureSize;
    QList<double> pictureAngle;
    QList<DisplaySettings> display;
    QList<QPointF> handles;
    QList<QPointF> points; // P1, P2, P3
};

} // namespace

class tst_OpertaionFrameReopen : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QStringList m_images; // three 3000 x 2000 JPEGs

    struct Window : MainWindowFixture
    {
        explicit Window(const QStringList &images)
            : MainWindowFixture(images, false)
        {
            lockBox = window.findChild<QCheckBox *>(QStringLiteral("m_qcLockItem_MenuBar"));
        }
        QList<SelectCircleItem *> handles() const { return itemsOf<SelectCircleItem>(scene); }
        QList<PointItem *> points() const { return itemsOf<PointItem>(scene); }
        QString largeTip() const
        {
            for (QLabel *label : window.tipWindow()->findChildren<QLabel *>()) {
                if (label->property("IsTipFrameLable").toBool())
                    return label->text();
            }
            return QString();
        }
        Seen seen() const
        {
            Seen s;
            for (PictureGraphicItem *p : pictures()) {
                s.picturePos << p->pos();
                s.pictureSize << p->size();
                s.pictureAngle << p->angle();
                s.display << p->displaySettings();
            }
            for (SelectCircleItem *h : handles())
                s.handles << h->pos();
            for (PointItem *p : points())
                s.points << p->pos();
            return s;
        }
        QAction *action(const QString &text) const
        {
            for (QAction *a : frame->actions()) {
                if (a->text() == text)
                    return a;
            }
            return nullptr;
        }
        // Landmarks on pictures 2 and 3, the line, P1 on picture 2 and P2 on picture 3.
        void measure()
        {
            pick(QPointF(-100, -100));
            pick(QPointF(100, 100));
            pick(QPointF(-100, -100));
            pick(QPointF(-200, -50));
            pick(QPointF(150, 60));
            QTRY_VERIFY(window.tipWindow()->isVisible());
        }
        QCheckBox *lockBox = nullptr;
    };

    // Measures on pictures arranged and shown otherwise than as opened, saves, and returns what
    // the window showed; the window is gone (the program closed) when it returns.
    Seen measureAndSave(QString *ratioText)
    {
        Window w(m_images);
        if (!w.ok)
            return Seen();
        // Picture 1 scaled by the wheel and turned, picture 2 shown with another window.
        PictureGraphicItem *first = w.pictures().at(0);
        sceneWheel(w.scene, first->pos() + QPointF(100, 100), 120);
        first->setAngle(-17, first->rotationCentre());
        first->setRect(first->rect(), false);
        w.pictures().at(1)->setDisplaySettings(DisplaySettings {100, 80, true});
        w.measure();
        w.window.tipWindow()->close();
        *ratioText = w.status->text();
        w.frame->slot_OnSaveDatas(false);
        if (!w.status->text().startsWith(QStringLiteral("保存数据成功！")))
            return Seen();
        return w.seen();
    }

    static void compareSeen(const Seen &actual, const Seen &expected)
    {
        QCOMPARE(actual.picturePos, expected.picturePos);
        QCOMPARE(actual.pictureSize, expected.pictureSize);
        QCOMPARE(actual.pictureAngle, expected.pictureAngle);
        QCOMPARE(actual.display, expected.display);
        QCOMPARE(actual.handles.size(), expected.handles.size());
        for (int i = 0; i < actual.handles.size(); ++i)
            QVERIFY2(near(actual.handles.at(i), expected.handles.at(i)), qPrintable(QString::number(i)));
        QCOMPARE(actual.points.size(), expected.points.size());
        for (int i = 0; i < actual.points.size(); ++i)
            QVERIFY2(near(actual.points.at(i), expected.points.at(i)), qPrintable(QString::number(i)));
    }

    // Reopens the row through the record list: waits for the pictures' check, which must find
    // each one present and unchanged, and double clicks the row.
    static bool reopenFromList(Window &w, int number, QStringList *shown = nullptr)
    {
        bool ok = false;
        TestSupport::WidgetAnswer<RecordListDialog> answer([&](RecordListDialog *dialog) {
            auto *rows = dialog->findChild<QTableWidget *>(QStringLiteral("m_twRows_RecordList"));
            // Whatever fails below, the dialog goes, so that the test ends instead of waiting.
            auto closing = qScopeGuard([dialog]() {
                if (dialog->isVisible())
                    dialog->reject();
            });
            QTRY_VERIFY(dialog->picturesChecked());
            for (int r = 0; r < rows->rowCount(); ++r) {
                QTableWidgetItem *time = rows->item(r, 0);
                if (shown)
                    shown->append(rows->item(r, 7)->text());
                if (time->data(Qt::UserRole).toInt() != number)
                    continue;
                const QRect cell = rows->visualItemRect(time);
                QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
                QTest::mouseDClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
                ok = !dialog->isVisible();
                return;
            }
        });
        w.frame->slot_OnOpenRecordList();
        return answer.seen() && ok;
    }

private slots:
    void initTestCase();
    void init() { removeConfig(); }
    void cleanupTestCase() { removeConfig(); }
    void reopenReviewRevise();
    void commandLineAndBlind();
    void picturesThatMoved();
    void refusals_data();
    void refusals();
};

void tst_OpertaionFrameReopen::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(writePictures(m_dir, &m_images, 3000, 2000, QStringLiteral("picture %1.jpg")));
}

void tst_OpertaionFrameReopen::reopenReviewRevise()
{
    QString ratioText;
    const Seen saved = measureAndSave(&ratioText);
    QVERIFY(ratioText.startsWith(QStringLiteral("P1P3占P1P2的百分比为")));
    QCOMPARE(saved.points.size(), 3);
    const QByteArray tableAfterSave = readAll(tablePath());
    QCOMPARE(tableRows().size(), 2);

    Window w(QStringList {});
    QVERIFY(w.ok);
    QStringList states;
    QVERIFY(reopenFromList(w, 2, &states));
    QCOMPARE(states, QStringList {QStringLiteral("1：存在且未改动；2：存在且未改动；3：存在且未改动")});
    compareSeen(w.seen(), saved);
    // And the row's own figures, as the table holds them.
    MeasurementRecord row;
    QString error;
    QVERIFY2(MeasurementCsv::parseFields(tableRows().at(1).fields, &row, &error), qPrintable(error));
    const Seen now = w.seen();
    QVERIFY(near(now.handles.at(0), row.landmark1->scene));
    QVERIFY(near(now.handles.at(1), row.landmark2->scene));
    QVERIFY(near(now.points.at(0), row.p1->scene));
    QVERIFY(near(now.points.at(1), row.p2->scene));
    QVERIFY(near(now.points.at(2), row.p3->scene));
    for (int n = 0; n < 3; ++n) {
        QCOMPARE(now.picturePos.at(n), row.pictures[size_t(n)]->pos);
        QCOMPARE(now.pictureSize.at(n), row.pictures[size_t(n)]->size);
        QCOMPARE(now.pictureAngle.at(n), row.pictures[size_t(n)]->angle);
        QVERIFY(now.display.at(n) == *row.pictures[size_t(n)]->display);
    }
    QCOMPARE(w.status->text(), ratioText);
    QCOMPARE(ratioText.mid(QStringLiteral("P1P3占P1P2的百分比为").size()), field(tableRows().at(1), "ratio"));
    QTRY_VERIFY(w.window.tipWindow()->isVisible());
    QCOMPARE(w.largeTip(), ratioText);
    w.window.tipWindow()->close();

    // Review: the lock box shows it, picks are ignored, nothing moves, the box stays ticked.
    QVERIFY(w.frame->isReviewLocked());
    QVERIFY(w.lockBox->isChecked());
    const Measurement reopened = w.frame->measurement();
    w.pick(QPointF(-50, -300));
    QCOMPARE(w.frame->measurement(), reopened);
    QCOMPARE(w.status->text(), QStringLiteral("重新打开的测量仅供查看：请先在右键菜单中点击“修改”"));
    viewportDrag(w.view, exactPixel(w.view, saved.handles.at(0)), exactPixel(w.view, QPointF(-60, -60)),
                 Qt::NoModifier);
    viewportDrag(w.view, exactPixel(w.view, QPointF(0, -300)), exactPixel(w.view, QPointF(40, -250)),
                 Qt::NoModifier);
    viewportWheel(w.view, exactPixel(w.view, QPointF(0, -300)), 120, Qt::NoModifier);
    w.lockBox->setChecked(false);
    QVERIFY(w.lockBox->isChecked());
    compareSeen(w.seen(), saved);
    QCOMPARE(w.frame->measurement(), reopened);

    // A save of the reopened state as it is: a new row that revises it and agrees with it in every
    // column but its time, its picture's name and its own name; the old row keeps its bytes.
    w.frame->slot_OnSaveDatas(false);
    QVERIFY2(w.status->text().startsWith(QStringLiteral("保存数据成功！")), qPrintable(w.status->text()));
    QList<MeasurementCsv::Row> rows = tableRows();
    QCOMPARE(rows.size(), 3);
    QVERIFY(readAll(tablePath()).startsWith(tableAfterSave));
    QCOMPARE(field(rows.at(2), "revises"), field(rows.at(1), "row_id"));
    for (int c = 0; c < MeasurementCsv::columns().size(); ++c) {
        const QString &column = MeasurementCsv::columns().at(c);
        if (column == "time" || column == "picture" || column == "row_id" || column == "revises")
            continue;
        QVERIFY2(rows.at(2).fields.at(c) == rows.at(1).fields.at(c), qPrintable(column));
    }

    // 修改: the workspace edits as after a measurement; the next save revises the row just saved.
    QAction *revise = w.action(QStringLiteral("修改"));
    QVERIFY(revise && revise->isEnabled());
    revise->trigger();
    QVERIFY(!w.frame->isReviewLocked());
    QVERIFY(!revise->isEnabled());
    viewportDrag(w.view, exactPixel(w.view, saved.points.at(1)), exactPixel(w.view, QPointF(160, 80)),
                 Qt::NoModifier);
    QVERIFY(w.frame->measurement() != reopened);
    QVERIFY(w.frame->undoStack()->canUndo());
    const QByteArray beforeRevision = readAll(tablePath());
    w.frame->slot_OnSaveDatas(false);
    QVERIFY2(w.status->text().startsWith(QStringLiteral("保存数据成功！")), qPrintable(w.status->text()));
    rows = tableRows();
    QCOMPARE(rows.size(), 4);
    QVERIFY(readAll(tablePath()).startsWith(beforeRevision));
    QCOMPARE(field(rows.at(3), "revises"), field(rows.at(2), "row_id"));
    QVERIFY(field(rows.at(3), "ratio") != field(rows.at(1), "ratio"));
    const MeasurementVerifier::Report report = MeasurementVerifier::verifyFile(tablePath());
    QVERIFY2(report.ok, qPrintable(report.lines.join('\n')));
}

void tst_OpertaionFrameReopen::commandLineAndBlind()
{
    QString ratioText;
    const Seen saved = measureAndSave(&ratioText);
    QCOMPARE(saved.points.size(), 3);
    const QString rowId = field(tableRows().at(1), "row_id");
    {
        // As main does for --reopen FILE --row ID.
        Window w(QStringList {});
        QVERIFY(w.ok);
        QVERIFY(w.window.reopenRecord(tablePath(), rowId.toUpper(), false));
        compareSeen(w.seen(), saved);
        QCOMPARE(w.status->text(), ratioText);
        QCOMPARE(w.frame->revisedRow(), rowId);
        // Reopened once, the workspace takes no second reopening over it.
        QVERIFY(!w.window.reopenRecord(tablePath(), QStringLiteral("2"), false));
        QVERIFY2(w.status->text().startsWith(QStringLiteral("工作区中已打开影像，无法在此重新打开测量记录")),
                 qPrintable(w.status->text()));
        compareSeen(w.seen(), saved);
    }
    // --blind: the pictures placed and shown as saved, and nothing of the measurement.
    Window w(QStringList {});
    QVERIFY(w.ok);
    QVERIFY(w.window.reopenRecord(tablePath(), QStringLiteral("2"), true));
    const Seen blind = w.seen();
    QCOMPARE(blind.picturePos, saved.picturePos);
    QCOMPARE(blind.pictureSize, saved.pictureSize);
    QCOMPARE(blind.pictureAngle, saved.pictureAngle);
    QCOMPARE(blind.display, saved.display);
    QVERIFY(blind.handles.isEmpty());
    QVERIFY(blind.points.isEmpty());
    QCOMPARE(w.frame->measurement().state(), Measurement::State::NoLandmark);
    QVERIFY(!w.status->text().contains(QStringLiteral("百分比")));
    QVERIFY(!w.window.tipWindow()->isVisible());
    QVERIFY(!w.frame->isReviewLocked());
    QVERIFY(w.frame->revisedRow().isEmpty()); // a repeat reading, not a revision
    // It is measured afresh, and the pictures stay where the row put them.
    w.measure();
    QCOMPARE(w.points().size(), 3);
    QCOMPARE(w.seen().picturePos, saved.picturePos);
}

void tst_OpertaionFrameReopen::picturesThatMoved()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList images;
    QVERIFY(writePictures(dir, &images, 3000, 2000));
    const QStringList kept = m_images;
    m_images = images;
    QString ratioText;
    const Seen saved = measureAndSave(&ratioText);
    m_images = kept;
    QCOMPARE(saved.points.size(), 3);

    // Picture 1 renamed in its folder, picture 2 moved beside the table, picture 3 moved where
    // no search looks: it is asked for, and a wrong file is turned down with the reason.
    QVERIFY(QFile::rename(images.at(0), dir.filePath(QStringLiteral("renamed.jpg"))));
    QVERIFY(QFile::rename(images.at(1),
                          QFileInfo(tablePath()).absolutePath() + QStringLiteral("/picture2.jpg")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
    const QString third = dir.filePath(QStringLiteral("elsewhere/third.jpg"));
    QVERIFY(QFile::rename(images.at(2), third));

    Window w(QStringList {});
    QVERIFY(w.ok);
    QString wrongSaid;
    bool dialogShown = false;
    bool stayedOpen = false;
    TestSupport::WidgetAnswer<QFileDialog> answer([&](QFileDialog *dialog) {
        dialogShown = true;
        auto closing = qScopeGuard([dialog]() {
            if (dialog->isVisible())
                dialog->reject();
        });
        QVERIFY(dialog->windowTitle().contains(QStringLiteral("找不到第3张影像")));
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        edit->setText(m_images.at(0)); // another picture: the dialog says so and stays
        QTest::keyClick(edit, Qt::Key_Return);
        auto *box = dialog->findChild<QMessageBox *>();
        QVERIFY(box && box->isVisible());
        wrongSaid = box->text();
        box->accept();
        stayedOpen = dialog->isVisible();
        edit->setText(third);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QVERIFY(w.window.reopenRecord(tablePath(), QStringLiteral("2"), false));
    QVERIFY(dialogShown);
    QVERIFY(stayedOpen);
    QCOMPARE(wrongSaid,
             QStringLiteral("%1 不是第3张影像：其 SHA-256 与保存时不同")
                     .arg(QDir::toNativeSeparators(m_images.at(0))));
    compareSeen(w.seen(), saved);
    QCOMPARE(w.status->text(), ratioText);
}

void tst_OpertaionFrameReopen::refusals_data()
{
    QTest::addColumn<QString>("spoil"); // what happens to the table or its pictures after the save
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("said");
    QTest::newRow("a picture changed") << "change"
                                       << "2"
                                       << "第2行无法重新打开：第2张影像";
    QTest::newRow("a picture missing, the dialog cancelled") << "remove"
                                                             << "2"
                                                             << "第2行无法重新打开：找不到第2张影像";
    QTest::newRow("a picture of another pixel size under its hash") << "resize"
                                                                    << "2"
                                                                    << "第2行无法重新打开：第1张影像";
    QTest::newRow("a torn row") << "tear"
                                << "2"
                                << "第2行无法重新打开：该行已损坏";
    QTest::newRow("an unknown id") << ""
                                   << "9"
                                   << "中没有“9”这一行";
    QTest::newRow("not a measurement table") << "replace"
                                             << "2"
                                             << "不是测量记录表";
}

void tst_OpertaionFrameReopen::refusals()
{
    QFETCH(QString, spoil);
    QFETCH(QString, row);
    QFETCH(QString, said);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList images;
    for (const QString &image : qAsConst(m_images)) {
        images << dir.filePath(QFileInfo(image).fileName());
        QVERIFY(QFile::copy(image, images.last()));
    }
    const QStringList kept = m_images;
    m_images = images;
    QString ratioText;
    const Seen saved = measureAndSave(&ratioText);
    m_images = kept;
    QCOMPARE(saved.points.size(), 3);

    if (spoil == "change") {
        QVERIFY(TestSupport::writeJpeg(images.at(1), 3000, 2000, 85, 77));
    } else if (spoil == "remove") {
        QVERIFY(QFile::remove(images.at(1)));
    } else if (spoil == "resize") {
        // The row's own hash over a file of another size: a row edited by hand.
        QVERIFY(TestSupport::writeJpeg(images.at(0), 2400, 2000, 85, 1));
        QList<MeasurementCsv::Row> rows = tableRows();
        const int sha = MeasurementCsv::columns().indexOf(QStringLiteral("picture1_sha256"));
        QFile file(images.at(0));
        QVERIFY(file.open(QIODevice::ReadOnly));
        rows[1].fields[sha] = QString::fromLatin1(
                QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        QByteArray bytes("\xEF\xBB\xBF");
        for (const MeasurementCsv::Row &r : qAsConst(rows))
            bytes += MeasurementCsv::encodeRow(r.fields);
        QFile table(tablePath());
        QVERIFY(table.open(QIODevice::WriteOnly | QIODevice::Truncate));
        table.write(bytes);
    } else if (spoil == "tear") {
        QFile table(tablePath());
        QVERIFY(table.open(QIODevice::ReadWrite));
        QVERIFY(table.resize(table.size() - 30));
    } else if (spoil == "replace") {
        QFile table(tablePath());
        QVERIFY(table.open(QIODevice::WriteOnly | QIODevice::Truncate));
        table.write("name,age\r\nA,3\r\n");
    }
    const QByteArray tableBefore = readAll(tablePath());

    Window w(QStringList {});
    QVERIFY(w.ok);
    {
        // A picture that is nowhere is asked for; the user gives up.
        TestSupport::WidgetAnswer<QFileDialog> cancel([](QFileDialog *dialog) { dialog->reject(); });
        QVERIFY(!w.window.reopenRecord(tablePath(), row, false));
        QCOMPARE(cancel.seen(), spoil == "remove");
    }
    QVERIFY2(w.status->text().contains(said), qPrintable(w.status->text()));
    QCOMPARE(w.status->property("IsCorrect").toBool(), false);
    // Nothing half-open: no picture, no mark, nothing locked, nothing written.
    QVERIFY(w.pictures().isEmpty());
    QVERIFY(w.handles().isEmpty());
    QVERIFY(w.points().isEmpty());
    QVERIFY(!w.frame->isReviewLocked());
    QVERIFY(!w.lockBox->isChecked());
    QCOMPARE(w.frame->measurement().state(), Measurement::State::NoLandmark);
    QVERIFY(!w.window.tipWindow()->isVisible());
    QCOMPARE(readAll(tablePath()), tableBefore);
    // And the workspace still opens pictures as before.
    QVERIFY(openByPath(w.frame, m_images.at(0)));
    QCOMPARE(w.pictures().size(), 1);
}

TARNWICK_TEST_MAIN(tst_OpertaionFrameReopen)
#include "tst_opertaionframe_reopen.moc"
