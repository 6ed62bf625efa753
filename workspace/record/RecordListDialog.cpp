/*
 * Lists the rows of a measurement table and lets the user pick one to open, several to read again,
 * or another table or report. setTable() reads the table, fills the list and starts a background
 * check of the pictures; when that ends, the list is filled again with the results. A list row
 * leads back to its table entry through the number stored in its Time cell, since the order and
 * choice of rows depend on the view. A choice is stored before accept(), for the caller to read
 * through the getters afterwards.
 */
#include "workspace/record/RecordListDialog.h"

#include "ui_RecordListDialog.h"

#include "workspace/record/MeasurementCsv.h"
#include "workspace/record/PictureFinder.h"
#include "workspace/record/RecordTable.h"
#include "workspace/record/ReopenRequest.h"
#include "workspace/status/MeasurementWarnings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidgetItem>
#include <QtConcurrent>

#include <atomic>
#include <optional>

namespace {

// The order must match the header labels set in the constructor. The three picture columns must
// stay adjacent, because fill() reaches them as Picture1 + n.
enum Column { Time, Reader, Picture1, Picture2, Picture3, Ratio, Warnings, Pictures, Revision, ColumnCount };

// One picture to check: its saved path and SHA-256.
struct Check
{
    QString file;
    QString sha256;
    // Both parts are needed: two rows may name the same path with different hashes, and each then
    // has its own outcome.
    QString key() const { return file + QLatin1Char('\n') + sha256; }
};

using Outcomes = QHash<QString, int>; // Check::key() to PictureFinder::Outcome::Kind

// On the worker: every picture of the table once, each file hashed once by one finder.
Outcomes checkAll(const QVector<Check> &checks, const QString &tableFolder,
                  const std::shared_ptr<std::atomic_bool> &cancelled)
{
    Outcomes out;
    PictureFinder finder(tableFolder);
    for (const Check &check : checks) {
        // The flag is looked at between pictures only, so a cancelled check still finishes the
        // picture it is on.
        if (*cancelled)
            break;
        // The number goes only into the outcome's message, which is dropped here, so 0 will do.
        out.insert(check.key(), finder.locate(0, check.file, check.sha256).kind);
    }
    return out;
}

} // namespace

// The dialog's state and the work behind its buttons. There is no table until one has been read
// successfully, so code that can run earlier has to test for it. The worker shares nothing with
// this object but the cancel flag; its outcomes come back through the watcher.
class RecordListDialogPrivate
{
public:
    explicit RecordListDialogPrivate(RecordListDialog *owner)
        : q(owner)
    {
    }

    // Closing the dialog during a check waits here until the worker has finished its current
    // picture.
    ~RecordListDialogPrivate() { stopChecks(); }

    // Raises the flag first and then waits; the other way round the wait would last for the whole
    // table. When no check was started it returns at once.
    void stopChecks()
    {
        *cancelled = true;
        watcher.waitForFinished();
    }

    QString outcomeText(const MeasurementRecord::Picture &picture) const
    {
        const auto found = outcomes.constFind(Check {picture.file, picture.sha256}.key());
        // No outcome for this key yet means that the check has not delivered its results.
        if (found == outcomes.cend())
            return RecordListDialog::tr("检查中…");
        switch (PictureFinder::Outcome::Kind(*found)) {
        case PictureFinder::Outcome::Found:
            return RecordListDialog::tr("存在且未改动");
        case PictureFinder::Outcome::Moved:
            return RecordListDialog::tr("已移动（按SHA-256找到）");
        case PictureFinder::Outcome::Changed:
            return RecordListDialog::tr("已改动");
        case PictureFinder::Outcome::Missing:
            break;
        }
        return RecordListDialog::tr("找不到");
    }

    void fill();
    void applyFilter();
    void startChecks();
    const RecordTable::Entry *selected() const;

    RecordListDialog *q;
    std::optional<RecordTable> table;
    QString path;
    QString chosen;
    QStringList chosenRows;
    bool series = false;
    // Keys as RecordTable::caseKey() gives them; fill() masks the ratio and warnings of these
    // cases.
    QSet<QString> hiddenCases;
    QString report;
    Outcomes outcomes;
    bool checked = false;
    std::shared_ptr<std::atomic_bool> cancelled = std::make_shared<std::atomic_bool>(false);
    QFutureWatcher<Outcomes> watcher;
};

void RecordListDialogPrivate::fill()
{
    QTableWidget *rows = q->ui->m_twRows_RecordList;
    rows->setRowCount(0);
    // The history box and setHiddenCases() can lead here before any table has been read; the list
    // then stays empty.
    if (!table)
        return;
    const bool history = q->ui->m_qcHistory_RecordList->isChecked();
    QList<const RecordTable::Entry *> shown;
    if (history) {
        for (const RecordTable::Entry &entry : table->entries())
            shown << &entry;
        // Newest first; of two rows with the same time the one further down the table comes first,
        // so rows 4 and 7 show as 7, 4.
        std::stable_sort(shown.begin(), shown.end(),
                         [](const RecordTable::Entry *a, const RecordTable::Entry *b) {
                             if (a->record.time.isValid() && b->record.time.isValid()
                                 && a->record.time != b->record.time)
                                 return a->record.time > b->record.time;
                             return a->number > b->number;
                         });
    } else {
        shown = table->latest();
    }
    rows->setRowCount(shown.size());
    for (int r = 0; r < shown.size(); ++r) {
        const RecordTable::Entry *entry = shown.at(r);
        const MeasurementRecord &record = entry->record;
        QStringList texts;
        // One blank text per column, so that the code below can set cells by Column in any order
        // and leave out what does not apply.
        for (int c = 0; c < ColumnCount; ++c)
            texts << QString();
        // A damaged row shows only its number and its problem, and nothing taken from its record.
        if (!entry->problem.isEmpty()) {
            texts[Time] = RecordListDialog::tr("第%1行已损坏").arg(entry->number);
            texts[Warnings] = entry->problem;
        } else {
            texts[Time] = record.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            texts[Reader] = record.user;
            QStringList states;
            for (int n = 0; n < 3; ++n) {
                const std::optional<MeasurementRecord::Picture> &picture = record.pictures.at(size_t(n));
                if (!picture)
                    continue;
                // n = 0, 1, 2 lands in Picture1, Picture2, Picture3, while the state text counts
                // from 1: a row with its first and third pictures reads "1：…；3：…".
                texts[Picture1 + n] = QFileInfo(picture->file).fileName();
                states << RecordListDialog::tr("%1：%2").arg(n + 1).arg(outcomeText(*picture));
            }
            texts[Pictures] = states.join(RecordListDialog::tr("；"));
            texts[Ratio] = record.ratio ? QString::number(*record.ratio, 'f', 6) : QString();
            // The table keeps its own words; the list shows them in the program's language.
            QStringList warnings;
            for (const QString &warning : record.warnings)
                warnings << MeasurementWarnings::shown(warning);
            texts[Warnings] = warnings.join(RecordListDialog::tr("；"));
            // A running series reads these cases again: what was read before is not shown.
            if (hiddenCases.contains(RecordTable::caseKey(record))) {
                // This must come after the real texts are set, as it overwrites them. The cell,
                // its tooltip and the filter all use the replaced text, so none of them gives the
                // former reading away.
                texts[Ratio] = RecordListDialog::tr("（已隐藏）");
                texts[Warnings] = RecordListDialog::tr("重复读片系列进行中，结束后显示");
            }
            if (history && !record.revises.isEmpty()) {
                const RecordTable::Entry *revised = table->find(record.revises);
                // When the revised row is not found in this table, the saved reference is shown as
                // it stands.
                texts[Revision] = revised ? RecordListDialog::tr("修订第%1行").arg(revised->number)
                                          : RecordListDialog::tr("修订“%1”").arg(record.revises);
            } else if (!history) {
                // The history's size less one: three rows read as two revisions, and a single row
                // leaves the cell blank.
                const int revisions = int(table->history(entry).size()) - 1;
                if (revisions > 0)
                    texts[Revision] = RecordListDialog::tr("已修订%1次").arg(revisions);
            }
        }
        for (int c = 0; c < ColumnCount; ++c) {
            auto *item = new QTableWidgetItem(texts.at(c));
            item->setToolTip(
                    c >= Picture1 && c <= Picture3 && entry->problem.isEmpty()
                            ? QDir::toNativeSeparators(record.pictures.at(size_t(c - Picture1))->file)
                            : texts.at(c));
            // The entry's number in the table, not the list row, so that the entry is found again
            // in either view.
            if (c == Time)
                item->setData(Qt::UserRole, entry->number);
            rows->setItem(r, c, item);
        }
    }
    rows->resizeColumnsToContents();
    if (rows->rowCount() > 0)
        rows->selectRow(0);
    // The new rows start out visible, so a filter typed earlier has to be applied again.
    applyFilter();
}

// A row stays visible when any of its cells contains the text, whatever the case; a blank filter
// shows every row. It tests the displayed texts, so the Chinese state words can be searched for as
// well.
void RecordListDialogPrivate::applyFilter()
{
    QTableWidget *rows = q->ui->m_twRows_RecordList;
    const QString filter = q->ui->m_leFilter_RecordList->text().trimmed();
    for (int r = 0; r < rows->rowCount(); ++r) {
        bool match = filter.isEmpty();
        for (int c = 0; c < ColumnCount && !match; ++c)
            match = rows->item(r, c)->text().contains(filter, Qt::CaseInsensitive);
        rows->setRowHidden(r, !match);
    }
}

// Needs a table. Ends the check in progress before starting the next, so that two never run at
// once.
void RecordListDialogPrivate::startChecks()
{
    stopChecks();
    // stopChecks() has left the old flag raised; given that one, the new worker would stop before
    // its first picture.
    cancelled = std::make_shared<std::atomic_bool>(false);
    outcomes.clear();
    checked = false;
    QVector<Check> checks;
    QSet<QString> seen;
    for (const RecordTable::Entry &entry : table->entries()) {
        for (const std::optional<MeasurementRecord::Picture> &picture : entry.record.pictures) {
            if (!picture)
                continue;
            const Check check {picture->file, picture->sha256};
            // A picture named by ten rows is located once, and fill() finds its outcome for each
            // of them by the same key.
            if (!seen.contains(check.key())) {
                seen.insert(check.key());
                checks << check;
            }
        }
    }
    // The worker gets copies of the list and the folder, so it reads nothing that the dialog may
    // change meanwhile.
    watcher.setFuture(
            QtConcurrent::run(checkAll, checks, QFileInfo(table->path()).absolutePath(), cancelled));
}

// The entry of the current row, or null. A row hidden by the filter can still be the current one,
// but counts as none, so that nothing the user cannot see is opened.
const RecordTable::Entry *RecordListDialogPrivate::selected() const
{
    QTableWidget *rows = q->ui->m_twRows_RecordList;
    const int r = rows->currentRow();
    if (!table || r < 0 || rows->isRowHidden(r))
        return nullptr;
    return table->find(QString::number(rows->item(r, Time)->data(Qt::UserRole).toInt()));
}

RecordListDialog::RecordListDialog(QWidget *parent, const QString &tablePath)
    : QDialog(parent)
    , ui(new Ui_RecordListDialog)
    , d(std::make_unique<RecordListDialogPrivate>(this))
{
    ui->setupUi(this);
    ui->m_twRows_RecordList->setColumnCount(ColumnCount);
    ui->m_twRows_RecordList->setHorizontalHeaderLabels({tr("时间"), tr("读片者"), tr("影像1"), tr("影像2"),
                                                        tr("影像3"), tr("比例"), tr("警告"), tr("影像状态"),
                                                        tr("修订")});
    ui->m_twRows_RecordList->horizontalHeader()->setStretchLastSection(true);
    ui->m_twRows_RecordList->verticalHeader()->setVisible(false);

    connect(ui->m_leFilter_RecordList, &QLineEdit::textChanged, this, [this]() { d->applyFilter(); });
    connect(ui->m_qcHistory_RecordList, &QCheckBox::toggled, this, [this]() { d->fill(); });
    connect(ui->m_btnCancel_RecordList, &QPushButton::clicked, this, &QDialog::reject);
    // Shared by the button and the double click; without a visible current row the dialog just
    // stays open.
    auto open = [this]() {
        const RecordTable::Entry *entry = d->selected();
        if (!entry)
            return;
        d->chosen = entry->id;
        accept();
    };
    connect(ui->m_btnOpen_RecordList, &QPushButton::clicked, this, open);
    connect(ui->m_btnSeries_RecordList, &QPushButton::clicked, this, [this]() {
        QTableWidget *rows = ui->m_twRows_RecordList;
        QStringList chosen;
        for (int r = 0; r < rows->rowCount(); ++r) {
            // Filtering does not clear the selection, so hidden rows are left out here. Damaged
            // rows are dropped further down. Without a table there are no list rows, so the loop
            // never reaches d->table.
            if (rows->isRowHidden(r) || !rows->item(r, Time)->isSelected())
                continue;
            const RecordTable::Entry *entry
                    = d->table->find(QString::number(rows->item(r, Time)->data(Qt::UserRole).toInt()));
            if (entry && entry->problem.isEmpty())
                chosen << entry->id;
        }
        if (chosen.isEmpty()) {
            ui->m_qlStatus_RecordList->setText(tr("请先选择要重复读片的行（可按住 Ctrl 或 Shift 多选）"));
            return;
        }
        d->chosenRows = chosen;
        d->series = true;
        accept();
    });
    connect(ui->m_twRows_RecordList, &QTableWidget::cellDoubleClicked, this, open);
    connect(ui->m_btnOtherTable_RecordList, &QPushButton::clicked, this, [this]() {
        const QString start = d->path.isEmpty() ? QDir::currentPath() : QFileInfo(d->path).absolutePath();
        const QString other
                = QFileDialog::getOpenFileName(this, tr("打开其他记录表"), start,
                                               tr("测量记录表或 DICOM 报告 (*.csv *.dcm);;测量记录表 "
                                                  "(*.csv);;DICOM 报告 (*.dcm);;所有文件 (*)"));
        if (other.isEmpty())
            return;
        // A report is not read here: its path is kept for chosenReport() and the dialog closes,
        // whereas a table replaces the one listed.
        if (ReopenRequest::isReport(other)) {
            d->report = other;
            accept();
            return;
        }
        setTable(other);
    });
    connect(&d->watcher, &QFutureWatcher<Outcomes>::finished, this, [this]() {
        // A stopped check finishes too, with only the outcomes it had by then; those are dropped.
        if (d->watcher.isCanceled() || *d->cancelled)
            return;
        d->outcomes = d->watcher.result();
        d->checked = true;
        // Filled again so that "检查中…" gives way to the results; the signal follows once they can
        // be seen.
        d->fill();
        emit signal_OnPicturesChecked();
    });
    // Comes last because it fills the columns set up above and starts a check whose end the
    // watcher's connection has to catch. If the read fails the dialog still opens, and another
    // table can be chosen from it.
    setTable(tablePath);
}

RecordListDialog::~RecordListDialog() = default;

// On failure returns false and keeps the former table, its rows and its running check; the reason
// goes to the status line. The path is shown only when there was no table before.
bool RecordListDialog::setTable(const QString &path)
{
    QString error;
    std::optional<RecordTable> read = RecordTable::read(path, &error);
    if (!read) {
        ui->m_qlStatus_RecordList->setText(error);
        ui->m_qlStatus_RecordList->setProperty("IsCorrect", false);
        if (!d->table)
            ui->m_qlTable_RecordList->setText(QDir::toNativeSeparators(path));
        return false;
    }
    // The running check answers for the former table; once stopped, its result cannot land in the
    // new list.
    d->stopChecks();
    d->table = std::move(read);
    d->path = d->table->path();
    ui->m_qlTable_RecordList->setText(QDir::toNativeSeparators(d->path));
    ui->m_qlStatus_RecordList->setText(tr("共%1行测量记录").arg(d->table->entries().size()));
    d->fill();
    d->startChecks();
    return true;
}

QString RecordListDialog::tablePath() const
{
    return d->path;
}

// The id of the row to open; empty when the dialog closed in another way.
QString RecordListDialog::chosenRow() const
{
    return d->chosen;
}

QString RecordListDialog::chosenReport() const
{
    return d->report;
}

bool RecordListDialog::blind() const
{
    return ui->m_qcBlind_RecordList->isChecked();
}

// False from the start of a check until its results are in the list.
bool RecordListDialog::picturesChecked() const
{
    return d->checked;
}

bool RecordListDialog::startsSeries() const
{
    return d->series;
}

QStringList RecordListDialog::chosenRows() const
{
    return d->chosenRows;
}

// Replaces the former set rather than adding to it, and refills the list at once; an empty set
// shows all readings again.
void RecordListDialog::setHiddenCases(const QSet<QString> &cases)
{
    d->hiddenCases = cases;
    d->fill();
}
