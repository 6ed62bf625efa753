/*
 * Connects the PACS menu entries to the dialogs and senders behind them. One entry searches and
 * opens pictures through the callbacks in Parts, one edits the settings, and one sends the outbox
 * again; saved reports and captures go out through a separate call. Settings are loaded afresh for
 * each action, so a change saved in the dialog holds from the next one on. Messages from both
 * senders and from the entries leave by the same tip signal.
 */
#include "workspace/pacs/PacsOpening.h"

#include "workspace/basics/DurableFile.h"
#include "workspace/pacs/PacsSearchDialog.h"
#include "workspace/pacs/PacsSettings.h"
#include "workspace/pacs/PacsSettingsDialog.h"

#include <QAction>
#include <QCoreApplication>

namespace {

// The texts keep the frame's own translation context: they are the workspace menu's.
QString frameTr(const char *text)
{
    // The context is a lookup key, so its spelling must match the translation files exactly.
    // Callers wrap their literals in QT_TRANSLATE_NOOP because the extraction tool cannot see them
    // through this function.
    return QCoreApplication::translate("OpertaionFrame", text);
}

} // namespace

PacsOpening::PacsOpening(const Parts &parts)
    : p(parts)
    , resultSender(configFolderPath() + QStringLiteral("/outbox"),
                   configFolderPath() + QStringLiteral("/pacs-captures.txt"))
{
    connect(&outboxSender, &PacsOutboxSender::signal_OnTipChanged, this, &PacsOpening::signal_OnTipChanged);
    connect(&resultSender, &PacsResultSender::signal_OnTipChanged, this, &PacsOpening::signal_OnTipChanged);
}

void PacsOpening::sendSaved(const QString &report, const QStringList &captures)
{
    resultSender.send(PacsSettings::loadFromProgramSettings(), report, captures);
}

QList<QAction *> PacsOpening::entries()
{
    // The three actions are created together, so testing one is enough. Later calls return the
    // same objects, not duplicates with second connections.
    if (pacsOpenAction)
        return {pacsOpenAction, pacsSettingsAction, pacsResendAction};
    pacsOpenAction = new QAction(frameTr(QT_TRANSLATE_NOOP("OpertaionFrame", "从PACS打开…")), this);
    pacsSettingsAction = new QAction(frameTr(QT_TRANSLATE_NOOP("OpertaionFrame", "PACS 设置…")), this);
    pacsResendAction = new QAction(frameTr(QT_TRANSLATE_NOOP("OpertaionFrame", "重新发送")), this);
    connect(pacsOpenAction, &QAction::triggered, this, [this] { openFromPacs(); });
    connect(pacsSettingsAction, &QAction::triggered, this, [this] {
        PacsSettingsDialog dialog(PacsSettings::loadFromProgramSettings(),
                                  configFolderPath() + QStringLiteral("/pacs-cache"), p.window);
        if (dialog.exec() == QDialog::Accepted)
            emit signal_OnTipChanged(1, frameTr(QT_TRANSLATE_NOOP("OpertaionFrame", "PACS设置已保存")));
    });
    connect(pacsResendAction, &QAction::triggered, this, [this] {
        const PacsSettings settings = PacsSettings::loadFromProgramSettings();
        const QString outbox = configFolderPath() + QStringLiteral("/outbox");
        // When send returns false, the branches below find out why: a send already running, then
        // settings that are not set, and otherwise an empty outbox.
        if (outboxSender.send(settings, outbox))
            emit signal_OnTipChanged(
                    1, frameTr(QT_TRANSLATE_NOOP("OpertaionFrame", "正在向PACS发送发件箱里的文件…")));
        else if (outboxSender.isSending())
            emit signal_OnTipChanged(1, frameTr(QT_TRANSLATE_NOOP("OpertaionFrame", "发件箱正在发送")));
        else if (!settings.isSet())
            emit signal_OnTipChanged(0, settings.problem());
        else
            emit signal_OnTipChanged(1, frameTr(QT_TRANSLATE_NOOP("OpertaionFrame", "发件箱是空的")));
    });
    return {pacsOpenAction, pacsSettingsAction, pacsResendAction};
}

void PacsOpening::openFromPacs()
{
    if (!p.hasRoom())
        return;
    const PacsSettings settings = PacsSettings::loadFromProgramSettings();
    if (!settings.problem().isEmpty()) {
        emit signal_OnTipChanged(0, settings.problem());
        return;
    }
    PacsSearchDialog dialog(settings, configFolderPath() + QStringLiteral("/pacs-cache"), p.window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Each retrieved picture goes through the same reader and the same places as a file.
    for (const QString &file : dialog.files()) {
        // Asked again before each file, because every picture opened may take up room: if it runs
        // out after three of five, the last two are not opened.
        if (!p.hasRoom())
            return;
        p.open(file);
    }
}
