/*
 * Searches a PACS for studies, opens them in a tree down to series and images, and retrieves the
 * selected rows as files for the caller. Each PACS call goes through run(), which works on a
 * second thread and posts the result back to the dialog's thread, where the widgets are updated.
 * The rows carry their UIDs as item data, so expand() and open() read what they need from the row
 * itself. A successful retrieval that brought at least one file ends in accept(), and files() then
 * gives the list; otherwise the dialog stays open and shows why.
 */
#include "workspace/pacs/PacsSearchDialog.h"

#include "workspace/pacs/PacsClient.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <atomic>
#include <functional>

namespace {

// What a row of the tree stands for, kept in its first column.
enum Role { KindRole = Qt::UserRole, StudyRole, SeriesRole, InstanceRole, ExpandedRole };
// StudyRow is 0, which toInt() also gives for a missing value, so a row made without its KindRole
// would be taken for a study.
enum Kind { StudyRow, SeriesRow, ImageRow };

QLineEdit *lineEdit(const QString &name, const QString &placeholder, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    return edit;
}

} // namespace

class PacsSearchDialogPrivate
{
public:
    // Set in the dialog's constructor. It is also the receiver of the calls posted by the worker,
    // so Qt drops those still pending when the dialog is destroyed.
    PacsSearchDialog *q = nullptr;
    PacsSettings settings;
    QString cacheFolder;
    QLineEdit *patientId = nullptr;
    QLineEdit *name = nullptr;
    QLineEdit *dateFrom = nullptr;
    QLineEdit *dateTo = nullptr;
    QLineEdit *modality = nullptr;
    QPushButton *searchButton = nullptr;
    QTreeWidget *tree = nullptr;
    QProgressBar *progress = nullptr;
    QLabel *answer = nullptr;
    QPushButton *openButton = nullptr;
    QPushButton *cancelButton = nullptr;
    // The last thread started. It stays here after it has finished, so a non-null pointer does not
    // mean that work is going on; busy() asks the thread itself.
    std::unique_ptr<QThread> worker;
    // Written on the dialog's thread while retrieve() holds a pointer to it on the worker, hence
    // atomic.
    std::atomic_bool cancel {false};
    // True from open() until the retrieval's result is handled on the dialog's thread. It is used
    // on that thread alone and decides whether reject() cancels or closes.
    bool retrieving = false;
    QStringList files;

    bool busy() const { return worker && worker->isRunning(); }

    // Shows the text in the dialog and sends it out as a status message; code 0 marks a failure,
    // as elsewhere in the PACS classes.
    void say(int code, const QString &text)
    {
        answer->setText(text);
        answer->setProperty("IsCorrect", code != 0);
        // A changed property alone does not restyle a widget. Setting the style again makes style
        // sheet rules that depend on IsCorrect apply at once.
        answer->setStyle(answer->style());
        emit q->signal_OnTipChanged(code, text);
    }

    // Runs work beside the event loop, then done on the dialog's thread with its outcome.
    void run(std::function<PacsOutcome()> work, std::function<void(const PacsOutcome &)> done)
    {
        // The result is posted from inside the thread, which may still be winding up when the next
        // run() comes. A QThread must not be deleted while it runs, so reset() below has to follow
        // this wait.
        if (worker)
            worker->wait();
        // Both buttons are off until the result is back. The tree stays usable, which is why
        // expand() checks busy() itself.
        searchButton->setEnabled(false);
        openButton->setEnabled(false);
        worker.reset(QThread::create([this, work, done] {
            const PacsOutcome outcome = work();
            QMetaObject::invokeMethod(
                    q,
                    [this, outcome, done] {
                        searchButton->setEnabled(true);
                        openButton->setEnabled(true);
                        done(outcome);
                    },
                    Qt::QueuedConnection);
        }));
        worker->start();
    }

    void search()
    {
        PacsStudyQuery query;
        query.patientId = patientId->text().trimmed();
        query.patientName = name->text().trimmed();
        query.dateFrom = dateFrom->text().trimmed();
        query.dateTo = dateTo->text().trimmed();
        query.modality = modality->text().trimmed();
        // Shared by both lambdas: the worker fills the list, and the dialog's thread reads it only
        // after the posted call arrives, so no lock is needed.
        auto studies = std::make_shared<QVector<PacsStudy>>();
        // A copy for the worker, so that it does not read the dialog's member from its own thread.
        const PacsSettings s = settings;
        run([s, query, studies] { return PacsClient(s).findStudies(query, studies.get()); },
            [this, studies](const PacsOutcome &outcome) {
                // The old rows go even when the search failed, so results of an earlier query
                // never stand beside the new message.
                tree->clear();
                if (!outcome.ok()) {
                    say(0, outcome.reason);
                    return;
                }
                for (const PacsStudy &study : *studies) {
                    // A negative image count leaves the column blank, while 0 is shown as 0.
                    auto *row = new QTreeWidgetItem(
                            tree,
                            {study.date, study.patientId, study.patientName, study.description,
                             study.images < 0 ? QString() : QString::number(study.images)});
                    row->setData(0, KindRole, StudyRow);
                    row->setData(0, StudyRole, study.studyInstanceUid);
                    // The row has no children yet. Without a forced indicator there would be no
                    // arrow to click, and itemExpanded, which starts the loading, would not come.
                    row->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
                }
                say(1, PacsSearchDialog::tr("找到%1个检查").arg(studies->size()));
            });
    }

    // Loads a row's children when it is first opened: series under a study, images under a series.
    // An image row has nothing below it and gets no query.
    void expand(QTreeWidgetItem *row)
    {
        // While other work runs the row is not marked, so closing and opening it again later still
        // loads its children.
        if (row->data(0, ExpandedRole).toBool() || busy())
            return;
        // Marked before the query starts, so that collapsing and reopening the row cannot add the
        // same children twice.
        row->setData(0, ExpandedRole, true);
        const QString study = row->data(0, StudyRole).toString();
        const PacsSettings s = settings;
        if (row->data(0, KindRole).toInt() == StudyRow) {
            auto series = std::make_shared<QVector<PacsSeries>>();
            run([s, study, series] { return PacsClient(s).findSeries(study, series.get()); },
                [this, row, study, series](const PacsOutcome &outcome) {
                    if (!outcome.ok()) {
                        // The mark is taken back, so opening the row again repeats the query.
                        row->setData(0, ExpandedRole, false);
                        say(0, outcome.reason);
                        return;
                    }
                    for (const PacsSeries &one : *series) {
                        // Series share the study columns: the series number stands under the date,
                        // the modality under the name, and the patient number stays empty.
                        auto *child = new QTreeWidgetItem(
                                row,
                                {PacsSearchDialog::tr("序列 %1").arg(one.number), QString(), one.modality,
                                 one.description, one.images < 0 ? QString() : QString::number(one.images)});
                        child->setData(0, KindRole, SeriesRow);
                        child->setData(0, StudyRole, study);
                        child->setData(0, SeriesRole, one.seriesInstanceUid);
                        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
                    }
                });
            return;
        }
        if (row->data(0, KindRole).toInt() == SeriesRow) {
            const QString seriesUid = row->data(0, SeriesRole).toString();
            auto images = std::make_shared<QVector<PacsImage>>();
            run([s, study, seriesUid,
                 images] { return PacsClient(s).findImages(study, seriesUid, images.get()); },
                [this, row, study, seriesUid, images](const PacsOutcome &outcome) {
                    if (!outcome.ok()) {
                        row->setData(0, ExpandedRole, false);
                        say(0, outcome.reason);
                        return;
                    }
                    for (const PacsImage &image : *images) {
                        auto *child = new QTreeWidgetItem(
                                row, {PacsSearchDialog::tr("图像 %1").arg(image.number)});
                        // Image rows get no forced indicator, so they show as the leaves of the
                        // tree.
                        child->setData(0, KindRole, ImageRow);
                        child->setData(0, StudyRole, study);
                        child->setData(0, SeriesRole, seriesUid);
                        child->setData(0, InstanceRole, image.sopInstanceUid);
                    }
                });
        }
    }

    void open()
    {
        QVector<PacsRetrieveItem> items;
        for (QTreeWidgetItem *row : tree->selectedItems()) {
            // A role that was not set reads as an empty string, so the empty fields tell the
            // level: a study row gives just the study UID, a series row the study and series UIDs,
            // an image row all three.
            items << PacsRetrieveItem {row->data(0, StudyRole).toString(),
                                       row->data(0, SeriesRole).toString(),
                                       row->data(0, InstanceRole).toString()};
        }
        if (items.isEmpty()) {
            say(0, PacsSearchDialog::tr("请先选择检查、序列或图像"));
            return;
        }
        // Cleared for each retrieval, because one cancelled earlier leaves it set.
        cancel = false;
        retrieving = true;
        // A range of 0 to 0 makes the bar a moving busy indicator until a total is known.
        progress->setRange(0, 0);
        progress->show();
        cancelButton->setText(PacsSearchDialog::tr("取消取回"));
        auto got = std::make_shared<QStringList>();
        const PacsSettings s = settings;
        const QString folder = cacheFolder;
        run(
                [this, s, items, folder, got] {
                    // Posted only when the count changes, not for every piece of an image.
                    auto shown = std::make_shared<QPair<int, int>>(-1, -1);
                    return PacsClient(s).retrieve(
                            items, folder, got.get(),
                            [this, shown](int received, int total, qint64) {
                                // The pair starts at -1, -1, so the first call is posted. Calls
                                // with (0, 12), (0, 12) and (1, 12) post two updates, which keeps
                                // the event queue short.
                                if (*shown == qMakePair(received, total))
                                    return;
                                *shown = qMakePair(received, total);
                                // Progress is reported on the worker, and widgets may be touched
                                // only on the dialog's thread.
                                QMetaObject::invokeMethod(
                                        q,
                                        [this, received, total] {
                                            // Without a positive total the range stays 0 to 0 and
                                            // the bar keeps its busy look.
                                            if (total > 0) {
                                                progress->setRange(0, total);
                                                progress->setValue(received);
                                            }
                                        },
                                        Qt::QueuedConnection);
                            },
                            &cancel);
                },
                [this, got](const PacsOutcome &outcome) {
                    retrieving = false;
                    progress->hide();
                    cancelButton->setText(PacsSearchDialog::tr("关闭"));
                    if (!outcome.ok()) {
                        // If 3 images came before the failure, the message is the reason with the
                        // count 3 added. The list is not handed on, and the user can try again
                        // from the same tree.
                        say(0,
                            got->isEmpty() ? outcome.reason
                                           : PacsSearchDialog::tr("%1（已取回%2张图像，未打开）")
                                                     .arg(outcome.reason)
                                                     .arg(got->size()));
                        return;
                    }
                    // A retrieval can end without an error and still bring nothing; accepting then
                    // would give the caller an empty list.
                    if (got->isEmpty()) {
                        say(0, PacsSearchDialog::tr("PACS没有发来所选的图像"));
                        return;
                    }
                    // Stored before accept(), so the list is ready when the caller learns that the
                    // dialog was accepted.
                    files = *got;
                    say(1, PacsSearchDialog::tr("已从PACS取回%1张图像").arg(got->size()));
                    q->accept();
                });
    }
};

// Builds the widgets and connects them; no query is sent until the user presses the search button.
// The widgets belong to the dialog as their parent, so the private class holds plain pointers to
// them.
PacsSearchDialog::PacsSearchDialog(const PacsSettings &settings, const QString &cacheFolder, QWidget *parent)
    : QDialog(parent)
    , d(std::make_unique<PacsSearchDialogPrivate>())
{
    setObjectName(QStringLiteral("PacsSearchDialog"));
    setWindowTitle(tr("从PACS打开"));
    d->q = this;
    d->settings = settings;
    d->cacheFolder = cacheFolder;

    d->patientId = lineEdit(QStringLiteral("m_lePatientId_PacsSearch"), QString(), this);
    d->name = lineEdit(QStringLiteral("m_leName_PacsSearch"), tr("可用 * 和 ?"), this);
    d->dateFrom = lineEdit(QStringLiteral("m_leDateFrom_PacsSearch"), tr("yyyyMMdd"), this);
    d->dateTo = lineEdit(QStringLiteral("m_leDateTo_PacsSearch"), tr("yyyyMMdd"), this);
    d->modality = lineEdit(QStringLiteral("m_leModality_PacsSearch"), tr("如 DX、CR"), this);
    auto *dates = new QHBoxLayout;
    dates->addWidget(d->dateFrom);
    dates->addWidget(new QLabel(tr("至"), this));
    dates->addWidget(d->dateTo);
    auto *form = new QFormLayout;
    form->addRow(tr("病人编号"), d->patientId);
    form->addRow(tr("姓名"), d->name);
    form->addRow(tr("检查日期"), dates);
    form->addRow(tr("检查类型"), d->modality);
    d->searchButton = new QPushButton(tr("查找"), this);
    d->searchButton->setObjectName(QStringLiteral("m_btnSearch_PacsSearch"));

    d->tree = new QTreeWidget(this);
    d->tree->setObjectName(QStringLiteral("m_twResults_PacsSearch"));
    d->tree->setHeaderLabels({tr("日期"), tr("病人编号"), tr("姓名"), tr("描述"), tr("图像数")});
    d->tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    d->tree->header()->setStretchLastSection(false);
    d->progress = new QProgressBar(this);
    d->progress->setObjectName(QStringLiteral("m_pbRetrieve_PacsSearch"));
    d->progress->hide();
    d->answer = new QLabel(this);
    d->answer->setObjectName(QStringLiteral("m_qlAnswer_PacsSearch"));
    d->answer->setWordWrap(true);

    d->openButton = new QPushButton(tr("打开所选"), this);
    d->openButton->setObjectName(QStringLiteral("m_btnOpen_PacsSearch"));
    d->cancelButton = new QPushButton(tr("关闭"), this);
    d->cancelButton->setObjectName(QStringLiteral("m_btnCancel_PacsSearch"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(d->openButton);
    buttons->addWidget(d->cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(d->searchButton, 0, Qt::AlignRight);
    layout->addWidget(d->tree, 1);
    layout->addWidget(d->progress);
    layout->addWidget(d->answer);
    layout->addLayout(buttons);

    connect(d->searchButton, &QPushButton::clicked, this, [this] { d->search(); });
    // Children are loaded level by level as rows are opened, so a search itself asks for studies
    // only.
    connect(d->tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *row) { d->expand(row); });
    connect(d->openButton, &QPushButton::clicked, this, [this] { d->open(); });
    connect(d->cancelButton, &QPushButton::clicked, this, &PacsSearchDialog::reject);
    resize(720, 520);
}

// The flag reaches only a retrieval; a search or an expansion has none, so the wait lasts until
// its PACS call returns. Without the wait the worker would go on using the private object after it
// is gone.
PacsSearchDialog::~PacsSearchDialog()
{
    d->cancel = true;
    if (d->worker)
        d->worker->wait();
}

// Empty unless a retrieval succeeded, since a failed one leaves the list untouched.
QStringList PacsSearchDialog::files() const
{
    return d->files;
}

// Esc and the window's close button come here as well, because QDialog sends them through
// reject(), so they too cancel a running retrieval. A search or an expansion does not hold the
// dialog open; its worker is waited for in the destructor.
void PacsSearchDialog::reject()
{
    // During a retrieval the button cancels it; the dialog stays to say how it ended.
    if (d->retrieving) {
        // Only a request: retrieving stays true until the worker's result is handled, so pressing
        // again meanwhile changes nothing.
        d->cancel = true;
        return;
    }
    QDialog::reject();
}
