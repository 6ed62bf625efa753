#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class AgreementWindowPrivate;
class QAction;
class QMenu;

// Reader agreement of a table of saved measurements, as --stats gives it: the summary and the
// four tables, a pair's Bland-Altman plot (a choice of pairs) and the readers' repeat
// differences. 导出… writes the tables as CSV and the report as PDF beside each other.
class AgreementWindow : public QDialog
{
    Q_OBJECT

public:
    AgreementWindow(QWidget *parent, const QString &tablePath);
    ~AgreementWindow() override;

    // Reads the table (again) and shows its figures; false with the reason shown when it cannot.
    bool setTable(const QString &path);
    QString tablePath() const;

    // Writes pdfPath and the CSV of the same name beside it (ending .csv); false with *error.
    bool exportTo(const QString &pdfPath, QString *error);

    // The workspace menu's 统计… entry, which opens the window on the program's own table.
    static QAction *addTo(QMenu *menu, QWidget *parent);

private:
    std::unique_ptr<AgreementWindowPrivate> d;
};
