#pragma once

#include <QDialog>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class RecordListDialogPrivate;
class Ui_RecordListDialog;

// The saved measurements of a table, newest first: time, reader, the three pictures' names, the
// ratio, its warnings and whether each picture is still there unchanged (hashed on a worker
// thread, each file once). A filter by text; the latest revision of each measurement, or with
// 显示修订历史 every row with what it revises. 打开 or a double click chooses the row to reopen;
// 打开其他记录表… reads another table, or chooses a DICOM report (it holds one measurement).
// 开始重复读片系列 chooses the selected rows for a series of blinded repeat readings; the results
// of a running series' cases are not shown.
class RecordListDialog : public QDialog
{
    Q_OBJECT

public:
    RecordListDialog(QWidget *parent, const QString &tablePath);
    ~RecordListDialog() override;

    // Reads the table (again); false with the reason shown in the dialog when it is no table.
    bool setTable(const QString &path);
    QString tablePath() const;
    // The chosen row's name (row_id or number) once accepted.
    QString chosenRow() const;
    // The DICOM report chosen with 打开其他记录表… once accepted; empty when a row was chosen.
    QString chosenReport() const;
    bool blind() const;
    // Whether the dialog was accepted to start a repeat series over chosenRows().
    bool startsSeries() const;
    // The selected rows' names, in the list's order, once accepted with 开始重复读片系列.
    QStringList chosenRows() const;
    // The cases (RecordTable::caseKey) whose ratio and warnings the list does not show.
    void setHiddenCases(const QSet<QString> &cases);
    // Whether every picture's check has come back from the worker.
    bool picturesChecked() const;

signals:
    void signal_OnPicturesChecked();

private:
    friend class RecordListDialogPrivate;
    std::unique_ptr<Ui_RecordListDialog> ui;
    std::unique_ptr<RecordListDialogPrivate> d;
};
