#pragma once

#include "workspace/pacs/PacsSettings.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class PacsSearchDialogPrivate;

// 从PACS打开…: searches studies by patient ID, name (with * and ?), date range and modality,
// expands a study to its series and a series to its images, and retrieves what is chosen (whole
// studies, series or single images) into the cache folder by C-GET, with its progress and a
// cancel. Every call to the PACS runs beside the event loop; the dialog is accepted once the
// chosen pictures are whole in the cache, and files() names them for the reader.
class PacsSearchDialog : public QDialog
{
    Q_OBJECT

public:
    PacsSearchDialog(const PacsSettings &settings, const QString &cacheFolder, QWidget *parent = nullptr);
    ~PacsSearchDialog() override;

    QStringList files() const;

signals:
    // Each answer of the PACS, as a status message: 1 done, 0 refused, no answer, failed, cancelled.
    void signal_OnTipChanged(int code, const QString &text);

protected:
    void reject() override;

private:
    friend class PacsSearchDialogPrivate;
    std::unique_ptr<PacsSearchDialogPrivate> d;
};
