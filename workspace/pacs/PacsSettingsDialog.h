#pragma once

#include "workspace/pacs/PacsSettings.h"

#include <QDialog>

#include <memory>

class PacsSettingsDialogPrivate;

// PACS 设置…: this program's AE title, the PACS's AE title, host, port and the two time-outs;
// 测试连接 sends a C-ECHO beside the event loop with the values as they stand and says what came
// back; 清空缓存 empties the folder of retrieved pictures. 确定 keeps the values in the program's
// settings, 取消 leaves them as they were.
class PacsSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    PacsSettingsDialog(const PacsSettings &start, const QString &cacheFolder, QWidget *parent = nullptr);
    ~PacsSettingsDialog() override;

    // The values as the fields hold them.
    PacsSettings settings() const;

    void accept() override;

signals:
    // The answer of a 测试连接, as a status message: 1 accepted, 0 anything else.
    void signal_OnEchoAnswered(int code, const QString &text);

private:
    friend class PacsSettingsDialogPrivate;
    std::unique_ptr<PacsSettingsDialogPrivate> d;
};
