/*
 * Asks for the reader's name and keeps the menu entries that show it in step. An accepted dialog
 * hands its text to ReaderName::keep() and then rewrites the entries addTo() has put in a
 * process-wide list; cancelling changes nothing. The menu entry runs the dialog modally, while
 * askAtFirstStart() shows it without blocking.
 */
#include "workspace/record/ReaderDialog.h"

#include "workspace/record/ReaderName.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Every menu entry made by addTo(), which each answered dialog brings up to date.
QList<QPointer<QAction>> &entries()
{
    // An entry stays in the list after its action is deleted; the QPointer then turns null and
    // refreshEntries() passes over it.
    static QList<QPointer<QAction>> list;
    return list;
}

void refreshEntries()
{
    for (const QPointer<QAction> &action : qAsConst(entries())) {
        if (action)
            action->setText(ReaderDialog::entryText());
    }
}

} // namespace

ReaderDialog::ReaderDialog(QWidget *parent)
    : QDialog(parent)
    , m_name(new QLineEdit(this))
{
    setObjectName(QStringLiteral("ReaderDialog"));
    setWindowTitle(tr("阅片者"));
    auto *layout = new QVBoxLayout(this);
    auto *label
            = new QLabel(tr("每次保存的测量都记下阅片者（测量记录表的 user 列）。请填写您的名字："), this);
    label->setWordWrap(true);
    layout->addWidget(label);
    m_name->setObjectName(QStringLiteral("m_leName_Reader"));
    m_name->setText(ReaderName::current());
    m_name->selectAll();
    layout->addWidget(m_name);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // A blank name cannot be kept: 确定 waits for one.
    auto ok = [buttons, this]() {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!m_name->text().trimmed().isEmpty());
    };
    connect(m_name, &QLineEdit::textChanged, this, ok);
    // The text was set before the connection above existed, so the button's first state has to be
    // worked out by hand.
    ok();
    // The order matters: refreshEntries() reads the name back through ReaderName::current(), so it
    // must already be kept.
    connect(this, &QDialog::accepted, this, [this]() {
        ReaderName::keep(m_name->text());
        refreshEntries();
    });
}

ReaderDialog::~ReaderDialog() = default;

QLineEdit *ReaderDialog::nameBox() const
{
    return m_name;
}

QString ReaderDialog::entryText()
{
    return tr("阅片者：%1…").arg(ReaderName::current());
}

QAction *ReaderDialog::addTo(QMenu *menu, QWidget *parent)
{
    QAction *action = menu->addAction(entryText());
    action->setObjectName(QStringLiteral("readerAction"));
    entries() << action;
    // The name may have been changed elsewhere (the settings of another run): read as the menu opens.
    connect(menu, &QMenu::aboutToShow, action, [action]() { action->setText(entryText()); });
    // With parent as the context object the connection ends when parent is destroyed, so the
    // captured pointer is not used after that.
    connect(action, &QAction::triggered, parent, [parent]() {
        ReaderDialog dialog(parent);
        dialog.exec();
    });
    return action;
}

void ReaderDialog::askAtFirstStart(QWidget *parent)
{
    if (ReaderName::isKept() || ReaderName::isSetForThisRun())
        return;
    // On the heap because show() returns at once; the dialog deletes itself when closed.
    auto *dialog = new ReaderDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    dialog->show();
}
