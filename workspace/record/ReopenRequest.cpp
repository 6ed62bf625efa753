/*
 * Turns one saved row into a request that holds all that reopening needs. The first prepare()
 * reads the table and finds the row; the second checks the row, makes the plan and then looks for
 * the three pictures in turn, asking the user only for one that is missing. The first refusal ends
 * the work, and the half-filled request is dropped with it.
 */
#include "workspace/record/ReopenRequest.h"

#include "workspace/record/PictureFinder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ReopenRequest", text);
}

} // namespace

std::optional<ReopenRequest> ReopenRequest::prepare(const QString &tablePath, const QString &rowId,
                                                    bool blind, QString *refusal, const Chooser &choose)
{
    const std::optional<RecordTable> table = RecordTable::read(tablePath, refusal);
    if (!table)
        return std::nullopt;
    const RecordTable::Entry *entry = table->find(rowId);
    if (!entry) {
        if (refusal)
            *refusal = tr("测量记录表 %1 中没有“%2”这一行（可用 row_id，或 --verify 所示的行号）")
                               .arg(QDir::toNativeSeparators(table->path()), rowId);
        return std::nullopt;
    }
    // The table lives only until this returns, so the request copies what it needs from the row
    // and keeps no pointer to it.
    return prepare(*table, *entry, blind, refusal, choose);
}

std::optional<ReopenRequest> ReopenRequest::prepare(const RecordTable &table, const RecordTable::Entry &entry,
                                                    bool blind, QString *refusal, const Chooser &choose)
{
    auto refuse = [&](const QString &why) {
        if (refusal)
            *refusal = tr("第%1行无法重新打开：%2").arg(entry.number).arg(why);
        return std::nullopt;
    };
    if (!entry.problem.isEmpty())
        return refuse(tr("该行已损坏（%1）").arg(entry.problem));
    QString why;
    // Planning comes before the picture search, so a row that cannot be restored is refused
    // without looking for files or asking the user.
    std::optional<ReopenPlan> plan = ReopenPlan::of(entry.record, blind, &why);
    if (!plan)
        return refuse(why);

    ReopenRequest request;
    request.tablePath = table.path();
    request.rowNumber = entry.number;
    request.rowId = entry.id;
    request.record = entry.record;
    request.plan = *plan;
    PictureFinder finder(QFileInfo(table.path()).absolutePath());
    for (int n = 0; n < 3; ++n) {
        const ReopenPlan::Picture &picture = plan->pictures.at(size_t(n));
        const PictureFinder::Outcome found = finder.locate(n + 1, picture.file, picture.sha256);
        // The continue statements go on to the next picture, while break leaves only the switch
        // and leads to the chooser below. A changed picture is refused at once, without asking.
        switch (found.kind) {
        case PictureFinder::Outcome::Found:
            request.paths.at(size_t(n)) = found.path;
            continue;
        case PictureFinder::Outcome::Moved:
            request.paths.at(size_t(n)) = found.path;
            request.notes << found.message;
            continue;
        case PictureFinder::Outcome::Changed:
            return refuse(found.message);
        case PictureFinder::Outcome::Missing:
            break;
        }
        QString message;
        if (!request.takeChosen(finder, n, picture, choose, found.message, &message))
            return refuse(message);
    }
    return request;
}

bool ReopenRequest::takeChosen(PictureFinder &finder, int n, const ReopenPlan::Picture &picture,
                               const Chooser &choose, const QString &notFound, QString *why)
{
    // An empty chooser counts as nothing chosen. Pictures are 0 to 2 in the arrays but 1 to 3 for
    // the chooser, the finder and the messages.
    const QString chosen = choose ? choose(n + 1, picture.file, picture.sha256) : QString();
    if (chosen.isEmpty()) {
        *why = notFound;
        return false;
    }
    // The chooser accepts only the picture itself; checked again here, where it is used.
    if (!finder.accepts(n + 1, chosen, picture.sha256, why))
        return false;
    // Path and note are set only after the file is accepted, so a rejected choice leaves both as
    // they were.
    paths.at(size_t(n)) = QFileInfo(chosen).absoluteFilePath();
    notes << tr("第%1张影像由用户选择：%2").arg(n + 1).arg(QDir::toNativeSeparators(chosen));
    return true;
}
