/*
 * Brings a saved measurement back into an empty workspace, locked for review or blind for a new
 * reading, and runs a series of blind readings on top of that. The record list and the series both
 * go through reopenRecord(), which prepares a request and hands it to reopen(); the pictures are
 * read there before the workspace is touched. A running series lives in m_series: startSeries()
 * creates it, and saved() advances it, clears the workspace and opens the next case. The status
 * line also carries text between steps, since the series code reads back what a reopening has just
 * said.
 */
#include "workspace/reopen/RecordReopener.h"

#include "items/PictureGraphicItem.h"
#include "workspace/interaction/WorkspaceTool.h"
#include "workspace/record/MeasurementCsv.h"
#include "workspace/record/MeasurementSaver.h"
#include "workspace/record/ReaderName.h"
#include "workspace/record/RecordListDialog.h"
#include "workspace/record/RecordTable.h"
#include "workspace/record/ReopenRequest.h"
#include "workspace/reopen/RecordReopen.h"
#include "workspace/reopen/RepeatSeries.h"
#include "workspace/session/WorkspaceSession.h"
#include "workspace/status/StatusLine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

// The texts keep the frame's own translation context: they are the frame's, said from here.
QString tr(const char *text)
{
    return QCoreApplication::translate("RecordReopener", text);
}

} // namespace

RecordReopener::RecordReopener(const Parts &parts)
    : p(parts)
{
}

// Defined here, where RepeatSeries is a complete type; the header only forward-declares it, and
// the unique_ptr member could not delete it there.
RecordReopener::~RecordReopener() = default;

bool RecordReopener::reopenRecord(const QString &tablePath, const QString &rowId, bool blind)
{
    // Said before any picture is hashed or asked for.
    if (!p.pictures->isEmpty()) {
        p.status->tip(0,
                      tr("工作区中已打开影像，无法在此重新打开测量记录；请在新启动的程序中打开"
                         "（Ctrl+Shift+O 或 tarnwick --reopen）"));
        return false;
    }
    QString refusal;
    // Handed to the request's preparation for a picture that has to be asked for; an empty string
    // comes back when the user gives up.
    const ReopenRequest::Chooser choose = [this](int number, const QString &file, const QString &sha256) {
        return RecordReopen::choosePicture(p.window, number, file, sha256);
    };
    // A report holds one measurement, so it needs no row.
    const std::optional<ReopenRequest> request = ReopenRequest::isReport(tablePath)
            ? ReopenRequest::prepareReport(tablePath, blind, &refusal, choose)
            : ReopenRequest::prepare(tablePath, rowId, blind, &refusal, choose);
    if (!request) {
        p.status->tip(0, refusal);
        return false;
    }
    return reopen(*request);
}

// Works in two phases: everything that can be refused comes first, and only then do the workspace,
// session, saver and tool change. Keep new checks above the install loop, or a refusal would leave
// a half-filled workspace.
bool RecordReopener::reopen(const ReopenRequest &request)
{
    // Owns the items until release() hands each one to install; an early return deletes whatever
    // was read.
    RecordReopen::Pictures read;
    QString why;
    if (!RecordReopen::readPictures(request, &read, &why,
                                    [this](const QString &text) { p.status->tip(1, text); })) {
        p.status->tip(0, why);
        return false;
    }
    // From here on nothing can fail: the pictures and the measurement go in together.
    for (size_t n = 0; n < read.size(); ++n)
        p.install(read.at(n).release(), QFileInfo(request.paths.at(n)).absoluteFilePath());
    p.session->restoreFromRecord(request.plan.measurement);
    // A blind reopening passes an empty row id, so the new reading is not started as a revision of
    // the row it came from.
    p.saver->startRevising(request.plan.blind ? QString() : request.rowId, request.reportPath);
    // The lock and the revise action move as a pair: a review is locked with the action enabled, a
    // blind reading is unlocked with it disabled. revise() later flips both.
    p.tool->setReviewLocked(!request.plan.blind);
    p.enableRevise(!request.plan.blind);
    // The pictures stay where the row put them, as after the first pick of a measurement.
    p.lockPictures();

    QString opened;
    if (!request.reportPath.isEmpty()) {
        const QString report = QFileInfo(request.reportPath).fileName();
        opened = request.plan.blind
                ? tr("已重新打开 DICOM 报告“%1”的影像（不含支点、各点和比例），可开始新的测量。").arg(report)
                : tr("已重新打开 DICOM 报告“%1”的测量，仅供查看；如需修改，请在右键菜单中点击“修改”。")
                          .arg(report);
    } else {
        opened = request.plan.blind
                ? tr("已重新打开第%1行的影像（不含支点、各点和比例），可开始新的测量。")
                          .arg(request.rowNumber)
                : tr("已重新打开第%1行的测量，仅供查看；如需修改，请在右键菜单中点击“修改”。")
                          .arg(request.rowNumber);
    }
    if (!request.notes.isEmpty())
        opened += request.notes.join(tr("；")) + tr("。");
    p.status->tip(1, opened);
    p.tool->announceRestored();
    return true;
}

void RecordReopener::openRecordList()
{
    RecordListDialog dialog(p.window, lastTable.isEmpty() ? MeasurementCsv::defaultPath() : lastTable);
    if (m_series)
        dialog.setHiddenCases(m_series->hiddenCases());
    const bool chosen = dialog.exec() == QDialog::Accepted;
    // Remembered even when the dialog is cancelled, so the list opens next time on the table the
    // user last looked at.
    lastTable = dialog.tablePath();
    // The order of the cases matters: a series is tested first, then a report, and a plain row is
    // what remains. The results are ignored because a refusal has already put its reason in the
    // status line.
    if (chosen && dialog.startsSeries())
        startSeries(dialog.tablePath(), dialog.chosenRows());
    else if (chosen && !dialog.chosenReport().isEmpty())
        reopenRecord(dialog.chosenReport(), QString(), dialog.blind());
    else if (chosen)
        reopenRecord(dialog.tablePath(), dialog.chosenRow(), dialog.blind());
}

void RecordReopener::revise()
{
    // Without a locked review there is nothing to turn into a revision, so a repeated call changes
    // nothing.
    if (!p.tool->isReviewLocked())
        return;
    p.tool->setReviewLocked(false);
    p.enableRevise(false);
    p.status->tip(1, tr("开始修改：保存时将追加为新的一行（修订），原来的行保持不变"));
}

const RepeatSeries *RecordReopener::series() const
{
    return m_series.get();
}

// Nothing is kept in the members until the table has been read, at least one case remains and the
// series' record is on disk. The checks before that can therefore just return.
bool RecordReopener::startSeries(const QString &tablePath, const QStringList &rows)
{
    if (m_series) {
        p.status->tip(0, tr("重复读片系列尚未结束：请先读完当前系列"));
        return false;
    }
    if (!p.pictures->isEmpty()) {
        p.status->tip(0, tr("工作区中已打开影像，无法开始重复读片系列；请在新启动的程序中开始"));
        return false;
    }
    QString error;
    const std::optional<RecordTable> table = RecordTable::read(tablePath, &error);
    if (!table) {
        p.status->tip(0, error);
        return false;
    }
    QVector<RepeatSeries::Case> cases;
    // Rows that are not found or have a problem are passed over; the series starts with the
    // others, and only an empty order refuses it.
    for (const QString &row : rows) {
        const RecordTable::Entry *entry = table->find(row);
        if (entry && entry->problem.isEmpty())
            cases.push_back({entry->id, entry->number, RecordTable::caseKey(entry->record)});
    }
    auto series = std::make_unique<RepeatSeries>(table->path(), cases, ReaderName::current(),
                                                 QRandomGenerator::global()->generate(),
                                                 QDateTime::currentDateTime());
    if (series->order().isEmpty()) {
        p.status->tip(0, tr("所选的行中没有可重复读片的病例（缺少影像的SHA-256）"));
        return false;
    }
    // Written before the first case appears, so no reading is made in a series whose seed and
    // order could not be recorded.
    if (!series->writeRecord(&error)) {
        p.status->tip(0, tr("无法开始重复读片系列：%1").arg(error));
        return false;
    }
    // Must be in place before reopenSeriesCase(), which takes the current case and the table from
    // these members.
    m_series = std::move(series);
    m_seriesTable = table->path();
    p.saver->setSeries(m_series->id());
    if (!reopenSeriesCase()) {
        // The first case could not be opened: no series runs.
        p.saver->setSeries(QString());
        m_series.reset();
        return false;
    }
    return true;
}

// Needs a running, unfinished series and an empty workspace, as reopenRecord() refuses one that
// holds pictures. On failure the reason stays in the status line and the caller ends the series.
bool RecordReopener::reopenSeriesCase()
{
    const RepeatSeries::Case &c = m_series->current();
    if (!reopenRecord(m_seriesTable, c.rowId, true))
        return false;
    p.saver->setSeries(m_series->id());
    // What the reopening said (a picture found elsewhere, say) stays, after the series' word.
    const QString reopened = p.status->text();
    QString said = tr("重复读片系列：第%1例，共%2例。测量并保存后出现下一例。")
                           .arg(m_series->position() + 1)
                           .arg(m_series->order().size());
    // The saves go to the program's own table; both may hold this reader's earlier readings.
    QStringList tables {m_seriesTable};
    // Added only when it is a different file, so that the same table is not read twice.
    if (QFileInfo(m_seriesTable) != QFileInfo(MeasurementCsv::defaultPath()))
        tables << MeasurementCsv::defaultPath();
    // Ends as the smallest gap found in the tables, or -1 for none: 9 days in one and 3 in the
    // other gives 3. A table that cannot be read is skipped, since this only adds a notice and
    // must not stop the case.
    int days = -1;
    for (const QString &path : qAsConst(tables)) {
        QString ignored;
        if (const std::optional<RecordTable> table = RecordTable::read(path, &ignored)) {
            const int d = RepeatSeries::daysSinceRecentReading(*table, ReaderName::current(), c.caseKey,
                                                               QDateTime::currentDateTime());
            if (d >= 0 && (days < 0 || d < days))
                days = d;
        }
    }
    if (days >= 0)
        said += (days == 0 ? tr("注意：%1在一天之内已读过此病例").arg(ReaderName::current())
                           : tr("注意：%1在%2天前已读过此病例").arg(ReaderName::current()).arg(days))
                + tr("（重复读片通常间隔至少%1天）。").arg(RepeatSeries::kUsualGapDays);
    p.status->tip(1, said + reopened);
    return true;
}

void RecordReopener::saved(const MeasurementSaver::Outcome &outcome)
{
    if (!m_series || !outcome.rowSaved)
        return;
    // Comes before writeRecord(), so that the file written below already holds this case's save
    // time and, after the last case, the finished mark.
    m_series->caseSaved(QDateTime::currentDateTime());
    QString error;
    const bool recorded = m_series->writeRecord(&error);
    if (m_series->finished()) {
        // Taken before the reset below destroys the series.
        const int count = int(m_series->order().size());
        p.saver->setSeries(QString());
        m_series.reset();
        const QString unsaved = outcome.code == 1 ? QString() : outcome.text + tr("。");
        p.status->tip(recorded && unsaved.isEmpty() ? 1 : 0,
                      unsaved
                              + (recorded ? tr("重复读片系列已完成：共%1例，均已保存。").arg(count)
                                          : tr("重复读片系列已完成，但%1").arg(error)));
        return;
    }
    // Has to precede reopenSeriesCase(), which would otherwise be refused because of the pictures
    // just measured.
    p.clearWorkspace();
    p.saver->startRevising(QString());
    const bool next = reopenSeriesCase();
    // A save that left something unwritten says so in front of the next case.
    if (next && outcome.code != 1)
        p.status->tip(0, outcome.text + tr("。") + p.status->text());
    // The position has already moved past the saved case, so position() + 1 names the one that
    // failed to open: after saving case 2 of 5, the message names case 3. It is built before the
    // reset, while m_series still exists.
    if (!next) {
        // The case cannot come (its pictures are gone): the series stops here, its record says
        // how far it came.
        p.status->tip(0, tr("重复读片系列在第%1例中止：").arg(m_series->position() + 1) + p.status->text());
        p.saver->setSeries(QString());
        m_series.reset();
    }
}
