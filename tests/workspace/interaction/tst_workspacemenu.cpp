#include "tests/support/TestSupport.h"
#include "workspace/interaction/WorkspaceMenu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <QtTest>

// The workspace's menu: entries in their groups' order whatever order they come in, one separator
// between two groups that have entries, the pictures' share in the same order, and the owner's
// shortcuts.
class tst_WorkspaceMenu : public QObject
{
    Q_OBJECT

private slots:
    void order_data();
    void order();
    void ownership();
};

using Group = WorkspaceMenu::Group;
using Reach = WorkspaceMenu::Reach;

struct Added
{
    Group group;
    QString text;
    Reach reach;
};
Q_DECLARE_METATYPE(QList<Added>)

namespace {

// The menu's texts, "|" for a separator.
QStringList texts(const QList<QAction *> &actions)
{
    QStringList list;
    for (const QAction *a : actions)
        list << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return list;
}

} // namespace

void tst_WorkspaceMenu::order_data()
{
    QTest::addColumn<QList<Added>>("added");
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<QStringList>("pictures");
    const Reach both = Reach::AlsoOnPictures;
    const Reach only = Reach::WorkspaceOnly;

    QTest::newRow("one group") << QList<Added>({{Group::History, "a", both}, {Group::History, "b", only}})
                               << QStringList({"a", "b"}) << QStringList({"a"});
    QTest::newRow("groups in order") << QList<Added>(
            {{Group::History, "a", both}, {Group::Records, "b", both}, {Group::Settings, "c", only}})
                                     << QStringList({"a", "|", "b", "|", "c"}) << QStringList({"a", "b"});
    // An entry added later to an earlier group goes after that group's others, not at the end.
    QTest::newRow("added out of order")
            << QList<Added>({{Group::Pacs, "p", only},
                             {Group::History, "h1", both},
                             {Group::View, "v", both},
                             {Group::History, "h2", both},
                             {Group::Settings, "s", both}})
            << QStringList({"h1", "h2", "|", "v", "|", "p", "|", "s"}) << QStringList({"h1", "h2", "v", "s"});
    QTest::newRow("nothing") << QList<Added>() << QStringList() << QStringList();
}

void tst_WorkspaceMenu::order()
{
    QFETCH(QList<Added>, added);
    QFETCH(QStringList, menu);
    QFETCH(QStringList, pictures);
    QWidget owner;
    WorkspaceMenu workspaceMenu(&owner);
    for (const Added &a : added)
        workspaceMenu.add(a.group, a.text, {}, a.reach);
    QCOMPARE(texts(workspaceMenu.menu()->actions()), menu);
    QCOMPARE(texts(workspaceMenu.pictureEntries()), pictures);
}

void tst_WorkspaceMenu::ownership()
{
    auto owner = std::make_unique<QWidget>();
    QPointer<QAction> made;
    QPointer<QAction> given;
    {
        WorkspaceMenu menu(owner.get());
        made = menu.add(Group::Records, QStringLiteral("打开测量记录…"),
                        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)});
        given = new QAction(QStringLiteral("放大镜"), owner.get());
        menu.add(Group::View, {given.data()});
        // The entry it makes belongs to the owner, whose shortcuts it takes; one given stays its
        // maker's and goes on no widget.
        QCOMPARE(made->parent(), owner.get());
        QVERIFY(owner->actions().contains(made));
        QVERIFY(!owner->actions().contains(given));
        QVERIFY(made->isEnabled());
        QCOMPARE(made->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+O")));
        QCOMPARE(menu.menu()->parent(), owner.get());
    }
    // The menu's end takes none of the entries with it; the owner's does.
    QVERIFY(made && given);
    owner.reset();
    QVERIFY(!made && !given);
}

TARNWICK_TEST_MAIN(tst_WorkspaceMenu)
#include "tst_workspacemenu.moc"
