// The record list on a table the test writes: newest first, the latest revisions or the whole
// history, the filter, each picture's state from the worker, torn rows, another table chosen,
// and a file that is no table.

#include "tests/support/TestSupport.h"
#include "tests/workspace/record/MeasurementTestSupport.h"
#include "workspace/record/MeasurementCsv.h"
#include "workspace/record/RecordListDialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace MeasurementTest;

namespace {

// Drives RecordListDialog through its widgets, found by object name, on a CSV table written once
// before the tests. Its four rows hold a revision pair, a row whose pictures are changed, renamed
// and gone, and a torn last row. Each test opens its own dialogs on that shared table and reads
// back the visible cells column by column, so a test that altered the file would upset those after
// it. Picture states arrive later than the other cells and have to be waited for.
QString idOf(int n)
{
    // Pads n with zeros to twelve decimal digits, so idOf(3) ends in 000000000003 and the text
    // keeps the shape of a UUID.
    return QStringLiteral("bbbbbbbb-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Column positions in the dialog's table, left to right. The order must follow the dialog's own,
// since the values serve as cell indexes.
enum { Time, Reader, Picture1, Picture2, Picture3, Ratio, Warnings, Pictures, Revision };

} // namespace

class tst_RecordListDialog : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_table;

    static QTableWidget *rowsOf(RecordListDialog &dialog)
    {
        return dialog.findChild<QTableWidget *>(QStringLiteral("m_twRows_RecordList"));
    }
    // The visible rows' cells of one column, top to bottom.
    static QStringList column(RecordListDialog &dialog, int c)
    {
        // Rows hidden by the filter are skipped, so the list's size is the number of visible rows.
        // A torn row needs an item in each column read here too, if only an empty one, because
        // item() returns null for a cell never set.
        QStringList texts;
        QTableWidget *rows = rowsOf(dialog);
        for (int r = 0; r < rows->rowCount(); ++r) {
            if (!rows->isRowHidden(r))
                texts << rows->item(r, c)->text();
        }
        return texts;
    }

private slots:
    void initTestCase();
    void listsNewestFirst();
    void historyAndFilter();
    void openChoosesTheRow();
    void otherTable();
};

void tst_RecordListDialog::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QStringList pictures;
    for (int n = 1; n <= 3; ++n) {
        pictures << m_dir.filePath(QStringLiteral("knee %1.jpg").arg(n));
        QVERIFY(TestSupport::writeJpeg(pictures.last(), 60, 40, 85, quint32(n)));
    }
    // Builds a row whose pictures exist with their true hashes; callers then spoil single fields.
    // The ids match the row numbers in the file, where the header is row 1. A revises of 0 means
    // the row revises nothing.
    auto rowAt = [&](int minute, int id, int revises, const QString &user) {
        MeasurementRecord r = consistentRecord();
        r.time = r.time.addSecs(60 * minute);
        r.user = user;
        for (int n = 0; n < 3; ++n) {
            r.pictures[n]->file = pictures.at(n);
            r.pictures[n]->sha256 = sha256Of(pictures.at(n));
        }
        r.rowId = idOf(id);
        if (revises)
            r.revises = idOf(revises);
        return r;
    };
    m_table = m_dir.filePath(QStringLiteral("measurements.csv"));
    QString error;
    // Row 2 by 王, revised by 李 in row 3; row 4 by 张 on a picture since changed, one since renamed
    // and one since gone; row 5 torn.
    QVERIFY(MeasurementCsv::append(rowAt(0, 2, 0, QStringLiteral("王")), &error, m_table));
    // Written before row 4 but three minutes later in time: 14:12:09 against 14:09:09. File order
    // and time order therefore differ, and the list must sort by time.
    QVERIFY(MeasurementCsv::append(rowAt(5, 3, 2, QStringLiteral("李")), &error, m_table));
    MeasurementRecord other = rowAt(2, 4, 0, QStringLiteral("张"));
    // Well-formed as a hash but not that of knee 1.jpg, which still lies at its path, so the
    // picture counts as changed.
    other.pictures[0]->sha256 = QString(64, QLatin1Char('a'));
    // No file of this name is ever made. The hash stays that of knee 2.jpg in the same folder,
    // which is how the picture can still be found.
    other.pictures[1]->file = m_dir.filePath(QStringLiteral("renamed.jpg")); // the bytes of knee 2.jpg
    other.pictures[2]->file = m_dir.filePath(QStringLiteral("gone.jpg"));
    other.pictures[2]->sha256 = QString(64, QLatin1Char('b'));
    QVERIFY(MeasurementCsv::append(other, &error, m_table));
    QVERIFY(MeasurementCsv::append(rowAt(9, 5, 0, QStringLiteral("赵")), &error, m_table));
    QFile file(m_table);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Ten bytes off the end take the line break of row 5 with them, as a write broken off would.
    QVERIFY(file.resize(file.size() - 10));
}

void tst_RecordListDialog::listsNewestFirst()
{
    RecordListDialog dialog(nullptr, m_table);
    QCOMPARE(dialog.tablePath(), m_table);
    // The torn row first (its place in the file is last), then by time.
    QCOMPARE(column(dialog, Time),
             (QStringList {"第5行已损坏", "2024-03-05 14:12:09", "2024-03-05 14:09:09"}));
    // 王 is missing because row 3 revises that row, and the list opens with the latest revisions
    // only.
    QCOMPARE(column(dialog, Reader), (QStringList {"", "李", "张"}));
    QCOMPARE(column(dialog, Picture1), (QStringList {"", "knee 1.jpg", "knee 1.jpg"}));
    QCOMPARE(column(dialog, Picture2), (QStringList {"", "knee 2.jpg", "renamed.jpg"}));
    QCOMPARE(column(dialog, Picture3), (QStringList {"", "knee 3.jpg", "gone.jpg"}));
    QCOMPARE(column(dialog, Ratio), (QStringList {"", "0.400000", "0.400000"}));
    QVERIFY2(column(dialog, Warnings).at(0).contains(QStringLiteral("行末没有换行")),
             qPrintable(column(dialog, Warnings).at(0)));
    QCOMPARE(column(dialog, Revision), (QStringList {"", "已修订1次", ""}));
    // The worker's results come in through the event loop, which this wait keeps running. Reading
    // the Pictures column sooner could find it unfilled.
    QTRY_VERIFY(dialog.picturesChecked());
    QCOMPARE(column(dialog, Pictures),
             (QStringList {"", "1：存在且未改动；2：存在且未改动；3：存在且未改动",
                           "1：已改动；2：已移动（按SHA-256找到）；3：找不到"}));
}

void tst_RecordListDialog::historyAndFilter()
{
    RecordListDialog dialog(nullptr, m_table);
    dialog.findChild<QCheckBox *>(QStringLiteral("m_qcHistory_RecordList"))->setChecked(true);
    QCOMPARE(column(dialog, Reader), (QStringList {"", "李", "张", "王"}));
    // With the history shown, the column names the row that was revised instead of counting
    // revisions.
    QCOMPARE(column(dialog, Revision), (QStringList {"", "修订第2行", "", ""}));
    auto *filter = dialog.findChild<QLineEdit *>(QStringLiteral("m_leFilter_RecordList"));
    QTest::keyClicks(filter, QStringLiteral("14:09"));
    QCOMPARE(column(dialog, Reader), QStringList {"张"});
    filter->setText(QStringLiteral("王"));
    QCOMPARE(column(dialog, Reader), QStringList {"王"});
    // Matches gone.jpg in a picture column, so the filter ignores case and looks beyond time and
    // reader.
    filter->setText(QStringLiteral("GONE"));
    QCOMPARE(column(dialog, Reader), QStringList {"张"});
    filter->clear();
    QCOMPARE(column(dialog, Reader).size(), 4);
}

void tst_RecordListDialog::openChoosesTheRow()
{
    RecordListDialog dialog(nullptr, m_table);
    dialog.show();
    QTableWidget *rows = rowsOf(dialog);
    rows->selectRow(1);
    dialog.findChild<QPushButton *>(QStringLiteral("m_btnOpen_RecordList"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Visible row 1 lies just under the torn row and is 李's, saved as row 3. The dialog hands back
    // its row_id, not its place in the list.
    QCOMPARE(dialog.chosenRow(), idOf(3));
    QVERIFY(!dialog.blind());
    // Hidden by the filter, a row cannot be chosen.
    RecordListDialog again(nullptr, m_table);
    // Shown so that isVisible() at the end means something: an accepted dialog would have closed.
    again.show();
    again.findChild<QLineEdit *>(QStringLiteral("m_leFilter_RecordList"))->setText(QStringLiteral("王"));
    // Sets the current cell in code, since a mouse cannot reach a hidden row. The row is current
    // when the button is clicked and must still be refused.
    rowsOf(again)->setCurrentCell(1, 0);
    again.findChild<QPushButton *>(QStringLiteral("m_btnOpen_RecordList"))->click();
    QVERIFY(again.chosenRow().isEmpty());
    QVERIFY(again.isVisible());
}

void tst_RecordListDialog::otherTable()
{
    const QString notATable = m_dir.filePath(QStringLiteral("notes.csv"));
    QFile notes(notATable);
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("name,age\r\n");
    notes.close();
    RecordListDialog dialog(nullptr, m_table);
    QVERIFY(!dialog.setTable(notATable));
    // The table shown stays; the reason is said.
    QCOMPARE(dialog.tablePath(), m_table);
    QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("m_qlStatus_RecordList"))
                    ->text()
                    .contains(QStringLiteral("不是测量记录表")));
    QCOMPARE(column(dialog, Time).size(), 3);

    // 打开其他记录表… reads the one chosen.
    const QString second = m_dir.filePath(QStringLiteral("second.csv"));
    QString error;
    QVERIFY(MeasurementCsv::append(consistentRecord(), &error, second));
    // Set up before the click, because the file dialog has to be answered while the click is still
    // being handled.
    TestSupport::WidgetAnswer<QFileDialog> answer([&](QFileDialog *fileDialog) {
        // This is the object name inside Qt's own file dialog; a native one has no such child.
        // Rejecting in that case lets the test fail instead of waiting for an answer.
        auto *edit = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            fileDialog->reject();
            return;
        }
        edit->setText(second);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    dialog.findChild<QPushButton *>(QStringLiteral("m_btnOtherTable_RecordList"))->click();
    QVERIFY(answer.seen());
    QCOMPARE(dialog.tablePath(), second);
    // The one row comes straight from consistentRecord(), whose reader is "clinician". None of the
    // first table's rows may remain.
    QCOMPARE(column(dialog, Reader), QStringList {"clinician"});
}

TARNWICK_TEST_MAIN(tst_RecordListDialog)
#include "tst_recordlistdialog.moc"
