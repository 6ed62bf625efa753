#include "workspace/reopen/RecordReopener.h"

#include "items/PictureGraphicItem.h"
#include "workspace/interaction/WorkspaceTool.h"
#include "workspace/record/MeasurementCsv.h"
#include "workspace/record/MeasurementSaver.h"
#include "workspace/record/RecordListDialog.h"
#include "workspace/record/ReopenRequest.h"
#include "workspace/reopen/RecordReopen.h"
#include "workspace/session/WorkspaceSession.h"
#include "workspace/status/StatusLine.h"

#include <QCoreApplication>
#include <QFileInfo>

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

bool RecordReopener::reopen(const ReopenRequest &request)
{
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
    p.saver->startRevising(request.plan.blind ? QString() : request.rowId, request.reportPath);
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
    const bool chosen = dialog.exec() == QDialog::Accepted;
    lastTable = dialog.tablePath();
    if (chosen && !dialog.chosenReport().isEmpty())
        reopenRecord(dialog.chosenReport(), QString(), dialog.blind());
    else if (chosen)
        reopenRecord(dialog.tablePath(), dialog.chosenRow(), dialog.blind());
}

void RecordReopener::revise()
{
    if (!p.tool->isReviewLocked())
        return;
    p.tool->setReviewLocked(false);
    p.enableRevise(false);
    p.status->tip(1, tr("开始修改：保存时将追加为新的一行（修订），原来的行保持不变"));
}
