#pragma once

#include "workspace/pacs/PacsOutboxSender.h"
#include "workspace/pacs/PacsResultSender.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QWidget;

// The workspace menu's PACS entries: 从PACS打开… (the search dialog, each retrieved picture handed
// to the workspace as a file), PACS 设置… and 重新发送 (the outbox sent again). The workspace says
// whether a picture has room and opens it; what is to be said goes out as signal_OnTipChanged.
class PacsOpening : public QObject
{
    Q_OBJECT

public:
    struct Parts
    {
        QWidget *window; // the parent of the dialogs
        // False, having said why, when the workspace takes no further picture.
        std::function<bool()> hasRoom;
        // Opens a retrieved picture as a file chosen by the user is opened.
        std::function<void(const QString &file)> open;
    };

    explicit PacsOpening(const Parts &parts);

    // The three entries for the workspace's menu, made at the first call and owned by this.
    QList<QAction *> entries();
    void openFromPacs();
    // After a save is on disk: its report and the captures it points at go to the PACS, when one
    // is set, beside the event loop; the tip comes when the send ends.
    void sendSaved(const QString &report, const QStringList &captures);

signals:
    void signal_OnTipChanged(int code, const QString &text);

private:
    Parts p;
    // The PACS: pictures from it, its settings, and what waits in the outbox sent again.
    QAction *pacsOpenAction = nullptr;
    QAction *pacsSettingsAction = nullptr;
    QAction *pacsResendAction = nullptr;
    PacsOutboxSender outboxSender;
    PacsResultSender resultSender;
};
