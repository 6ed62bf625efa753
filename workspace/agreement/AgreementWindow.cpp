/*
 * Reads a table of saved measurements, computes reader agreement from it and shows the outcome as
 * text tables and two plots, which can be exported as a PDF with a CSV beside it. The constructor,
 * the file chooser and outside callers load data through setTable(), which replaces path, table
 * and result together and then has show() rebuild the widgets from them. A table that cannot be
 * read leaves all three as they were, so the display and an export still describe the last one
 * that was read.
 */
#include "workspace/agreement/AgreementWindow.h"

#include "workspace/agreement/AgreementPlotView.h"
#include "workspace/record/MeasurementCsv.h"
#include "workspace/stats/AgreementPdf.h"
#include "workspace/stats/AgreementReport.h"
#include "workspace/stats/ReaderAgreement.h"
#include "workspace/stats/ReadingTable.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

class AgreementWindowPrivate
{
public:
    explicit AgreementWindowPrivate(AgreementWindow *owner);

    void show();

    AgreementWindow *q;
    // Absolute path of the last table read without error. Empty means nothing is loaded yet, which
    // setTable() and exportTo() both test.
    QString path;
    ReadingTable::Table table;
    ReaderAgreement::Result result;

    QLabel *tableLabel;
    QLabel *summary;
    QLabel *status;
    QWidget *tables; // the four tables, rebuilt for each table read
    // Constructed on tables, so it must stay declared after it: members are initialised in order
    // of declaration.
    QVBoxLayout *tablesLayout;
    QComboBox *pairs;
    AgreementPlotView *blandAltman;
    AgreementPlotView *repeats;
    QPushButton *exportButton;
};

AgreementWindowPrivate::AgreementWindowPrivate(AgreementWindow *owner)
    : q(owner)
    , tableLabel(new QLabel(owner))
    , summary(new QLabel(owner))
    , status(new QLabel(owner))
    , tables(new QWidget)
    , tablesLayout(new QVBoxLayout(tables))
    , pairs(new QComboBox(owner))
    , blandAltman(new AgreementPlotView(AgreementPlotView::BlandAltman, owner))
    , repeats(new AgreementPlotView(AgreementPlotView::Repeats, owner))
    , exportButton(new QPushButton(AgreementWindow::tr("导出…"), owner))
{
}

// Needs path, table and result to belong together already, as it reads all three.
void AgreementWindowPrivate::show()
{
    tableLabel->setText(QDir::toNativeSeparators(path));
    // The first summary entry is left out; a list with nothing after it gives an empty label.
    summary->setText(AgreementReport::summary(path, table).mid(1).join(QLatin1Char('\n')));
    // The tables of the last read go, with their widgets.
    while (QLayoutItem *item = tablesLayout->takeAt(0)) {
        // takeAt() hands over the layout item alone, and deleting that would leave its widget
        // behind as a child of tables. The closing stretch has no widget, and deleting null does
        // nothing.
        delete item->widget();
        delete item;
    }
    for (const AgreementReport::Section &section : AgreementReport::sections(result)) {
        auto *title = new QLabel(section.title, tables);
        title->setWordWrap(true);
        title->setProperty("IsAgreementTitle", true);
        tablesLayout->addWidget(title);
        auto *grid = new QTableWidget(tables);
        grid->setObjectName(QStringLiteral("m_twSection_Agreement"));
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->verticalHeader()->setVisible(false);
        // A headed section gives its first row to the column header and the others move up by one:
        // of 5 rows, 4 go into the grid, and section row 3 lands in grid row 2.
        const int first = section.headed ? 1 : 0;
        // Rows may differ in length, so the longest sets the width: rows of 3, 5 and 4 cells give
        // 5 columns, and the shorter ones leave their last cells without an item.
        int columns = 0;
        for (const QStringList &row : section.rows)
            columns = std::max(columns, int(row.size()));
        grid->setColumnCount(columns);
        if (section.headed)
            grid->setHorizontalHeaderLabels(section.rows.value(0));
        else
            grid->horizontalHeader()->setVisible(false);
        grid->setRowCount(section.rows.size() - first);
        for (int r = first; r < section.rows.size(); ++r) {
            for (int c = 0; c < section.rows.at(r).size(); ++c)
                grid->setItem(r - first, c, new QTableWidgetItem(section.rows.at(r).at(c)));
        }
        // Widths are taken from the contents, so this has to follow the filling of the cells.
        grid->resizeColumnsToContents();
        grid->horizontalHeader()->setStretchLastSection(true);
        // As tall as its rows, whatever the style makes of them: the page scrolls, not each table.
        grid->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        tablesLayout->addWidget(grid);
        if (!section.notes.isEmpty()) {
            QStringList notes;
            for (const QString &note : section.notes)
                notes << note.trimmed();
            auto *missing = new QLabel(notes.join(QLatin1Char('\n')), tables);
            missing->setWordWrap(true);
            missing->setObjectName(QStringLiteral("m_qlNotes_Agreement"));
            tablesLayout->addWidget(missing);
        }
    }
    // Takes up spare height so that short tables stay together at the top. It is a layout item
    // too, and the loop above removes it on the next read.
    tablesLayout->addStretch(1);

    // Emptying and refilling the chooser emits index changes. result must already be the new one
    // by now, because the connected slot looks the pair up there.
    pairs->clear();
    for (const ReaderAgreement::Pair &pair : result.pairs)
        pairs->addItem(AgreementWindow::tr("%1 − %2").arg(pair.a, pair.b));
    pairs->setEnabled(result.pairs.size() > 1);
    // Set directly as well, since without pairs the slot gets no valid index and the plot would
    // keep the previous table's pair.
    blandAltman->setPair(result.pairs.empty() ? ReaderAgreement::Pair() : result.pairs.front());
    repeats->setReaders(result.readers);
    exportButton->setEnabled(true);
}

AgreementWindow::AgreementWindow(QWidget *parent, const QString &tablePath)
    : QDialog(parent)
    , d(std::make_unique<AgreementWindowPrivate>(this))
{
    setObjectName(QStringLiteral("AgreementWindow"));
    setWindowTitle(tr("阅片者一致性统计"));
    resize(980, 720);
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    d->tableLabel->setObjectName(QStringLiteral("m_qlTable_Agreement"));
    top->addWidget(d->tableLabel, 1);
    auto *other = new QPushButton(tr("打开其他记录表…"), this);
    // Push buttons in a dialog are auto-default, so Enter could press this one. It is turned off
    // here and for the export button, which leaves Enter to the close button.
    other->setAutoDefault(false);
    top->addWidget(other);
    layout->addLayout(top);
    d->summary->setObjectName(QStringLiteral("m_qlSummary_Agreement"));
    d->summary->setWordWrap(true);
    layout->addWidget(d->summary);

    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("m_tabs_Agreement"));
    auto *scroll = new QScrollArea(tabs);
    scroll->setWidgetResizable(true);
    // The scroll area takes ownership of tables, which was created without a parent.
    scroll->setWidget(d->tables);
    tabs->addTab(scroll, tr("统计表"));
    auto *pairPage = new QWidget(tabs);
    auto *pairLayout = new QVBoxLayout(pairPage);
    auto *pairRow = new QHBoxLayout;
    pairRow->addWidget(new QLabel(tr("阅片者对"), pairPage));
    d->pairs->setObjectName(QStringLiteral("m_cbPair_Agreement"));
    pairRow->addWidget(d->pairs, 1);
    pairLayout->addLayout(pairRow);
    d->blandAltman->setObjectName(QStringLiteral("m_plotBlandAltman_Agreement"));
    pairLayout->addWidget(d->blandAltman, 1);
    tabs->addTab(pairPage, tr("Bland-Altman 图"));
    d->repeats->setObjectName(QStringLiteral("m_plotRepeats_Agreement"));
    tabs->addTab(d->repeats, tr("重复读数图"));
    layout->addWidget(tabs, 1);

    auto *bottom = new QHBoxLayout;
    d->status->setObjectName(QStringLiteral("m_qlStatus_Agreement"));
    d->status->setWordWrap(true);
    bottom->addWidget(d->status, 1);
    d->exportButton->setObjectName(QStringLiteral("m_btnExport_Agreement"));
    d->exportButton->setAutoDefault(false);
    bottom->addWidget(d->exportButton);
    auto *close = new QPushButton(tr("关闭"), this);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // An entry's index is also its index in result.pairs, as show() adds them in that order. The
    // lower bound drops the -1 sent when the chooser is emptied.
    connect(d->pairs, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (index >= 0 && index < int(d->result.pairs.size()))
            d->blandAltman->setPair(d->result.pairs.at(size_t(index)));
    });
    connect(other, &QPushButton::clicked, this, [this]() {
        const QString start = d->path.isEmpty() ? QDir::currentPath() : QFileInfo(d->path).absolutePath();
        const QString chosen = QFileDialog::getOpenFileName(this, tr("打开其他记录表"), start,
                                                            tr("测量记录表 (*.csv);;所有文件 (*)"));
        if (!chosen.isEmpty())
            setTable(chosen);
    });
    connect(d->exportButton, &QPushButton::clicked, this, [this]() {
        const QString start = QFileInfo(d->path).absolutePath() + QStringLiteral("/agreement.pdf");
        const QString chosen
                = QFileDialog::getSaveFileName(this, tr("导出统计"), start, tr("PDF 报告 (*.pdf)"));
        if (chosen.isEmpty())
            return;
        // Not read afterwards, as exportTo() shows the text in the status label itself, but it
        // must be passed because exportTo() writes through the pointer.
        QString error;
        exportTo(chosen, &error);
    });
    // Comes last, when the widgets are laid out and connected. The return value is not needed: a
    // failure already stands in the status label.
    setTable(tablePath);
}

AgreementWindow::~AgreementWindow() = default;

bool AgreementWindow::setTable(const QString &path)
{
    // Read into a local first, so that a failure cannot disturb the table on display.
    ReadingTable::Table read = ReadingTable::read(path);
    if (!read.error.isEmpty()) {
        d->status->setText(read.error);
        // Only while nothing has been loaded does the label name the table that failed. Later it
        // keeps naming the one still shown, which can still be exported.
        if (d->path.isEmpty()) {
            d->tableLabel->setText(QDir::toNativeSeparators(path));
            d->exportButton->setEnabled(false);
        }
        return false;
    }
    // Made absolute so that a later change of the working directory does not alter which file it
    // names.
    d->path = QFileInfo(path).absoluteFilePath();
    d->table = std::move(read);
    d->result = ReaderAgreement::compute(d->table.readings);
    d->status->clear();
    d->show();
    return true;
}

QString AgreementWindow::tablePath() const
{
    return d->path;
}

// On failure error is written without a null check and read back for the status label, so callers
// must pass a valid string.
bool AgreementWindow::exportTo(const QString &pdfPath, QString *error)
{
    const QFileInfo pdf(pdfPath);
    // Only the last suffix is replaced: report.v2.pdf gets report.v2.csv in the same folder.
    const QString csvPath
            = pdf.absolutePath() + QLatin1Char('/') + pdf.completeBaseName() + QStringLiteral(".csv");
    bool ok = !d->path.isEmpty();
    if (!ok)
        *error = tr("没有可导出的记录表");
    if (ok) {
        // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed open
        // or write leaves an earlier CSV untouched. The chain stops at the first step that fails.
        QSaveFile csv(csvPath);
        const QByteArray bytes = AgreementReport::csv(d->path, d->table, d->result);
        ok = csv.open(QIODevice::WriteOnly) && csv.write(bytes) == bytes.size() && csv.commit();
        if (!ok)
            *error = tr("无法写入 %1：%2").arg(QDir::toNativeSeparators(csvPath), csv.errorString());
    }
    // Tried only once the CSV is committed; a failure here does not take that CSV back.
    if (ok)
        ok = AgreementPdf::write(pdf.absoluteFilePath(), d->path, d->table, d->result, error);
    d->status->setText(ok ? tr("已导出：%1 和 %2")
                                       .arg(QDir::toNativeSeparators(csvPath),
                                            QDir::toNativeSeparators(pdf.absoluteFilePath()))
                          : *error);
    d->status->setProperty("IsCorrect", ok);
    return ok;
}

QAction *AgreementWindow::addTo(QMenu *menu, QWidget *parent)
{
    QAction *action = menu->addAction(tr("统计…"));
    action->setObjectName(QStringLiteral("agreementAction"));
    // Each trigger builds a new window, so the default table is read afresh. exec() returns once
    // the dialog is closed, which lets the window live on the stack. With parent as context, the
    // connection ends when parent is destroyed.
    connect(action, &QAction::triggered, parent, [parent]() {
        AgreementWindow window(parent, MeasurementCsv::defaultPath());
        window.exec();
    });
    return action;
}
