#pragma once

#include "workspace/basics/DisplaySettings.h"

#include <QDialog>

#include <memory>

class DisplayAdjustDialogPrivate;

// Window centre and width of one picture, each as a slider and a number, reported on every
// change so the picture follows live; the inversion is carried through unchanged. Values are in
// the picture's level units (modality values for DICOM, 0-255 otherwise).
class DisplayAdjustDialog : public QDialog
{
    Q_OBJECT

public:
    // low and high: the picture's lowest and highest value, which bound the sliders.
    DisplayAdjustDialog(const DisplaySettings &start, double low, double high, QWidget *parent = nullptr);
    ~DisplayAdjustDialog() override;

    DisplaySettings settings() const;

signals:
    void signal_OnSettingsChanged(const DisplaySettings &settings);

private:
    friend class DisplayAdjustDialogPrivate;
    std::unique_ptr<DisplayAdjustDialogPrivate> d;
};
