/*
 * Keeps the entries in a vector sorted by group and fills the QMenu from it anew after each
 * addition. Both add() overloads end in rebuild(), and pictureEntries() reads the same vector, so
 * the two menus agree in order.
 */
#include "workspace/interaction/WorkspaceMenu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <algorithm>

WorkspaceMenu::WorkspaceMenu(QWidget *menuOwner)
    : owner(menuOwner)
    , m_menu(new QMenu(menuOwner))
{
}

// Defaulted here, where QAction is a complete type, as the unique_ptr separators need.
WorkspaceMenu::~WorkspaceMenu() = default;

QAction *WorkspaceMenu::add(Group group, const QString &text, const QList<QKeySequence> &keys, Reach reach)
{
    auto *action = new QAction(text, owner);
    action->setShortcuts(keys);
    owner->addAction(action);
    add(group, {action}, reach);
    return action;
}

void WorkspaceMenu::add(Group group, const QList<QAction *> &actions, Reach reach)
{
    // After the group's last entry: stable in the order added within a group.
    auto at = std::find_if(entries.begin(), entries.end(),
                           [group](const Entry &e) { return e.group > group; });
    // insert() may move the vector's storage, so its returned iterator is carried on; the + 1
    // keeps the actions in the order given.
    for (QAction *action : actions)
        at = entries.insert(at, {group, action, reach}) + 1;
    rebuild();
}

QMenu *WorkspaceMenu::menu() const
{
    return m_menu;
}

QList<QAction *> WorkspaceMenu::pictureEntries() const
{
    QList<QAction *> list;
    for (const Entry &e : entries) {
        if (e.reach == Reach::AlsoOnPictures)
            list.append(e.action);
    }
    return list;
}

void WorkspaceMenu::popup(const QPoint &globalPos)
{
    m_menu->popup(globalPos);
}

void WorkspaceMenu::rebuild()
{
    // Removed, not cleared: the menu owns none of the entries, and the separators are kept here.
    const QList<QAction *> shown = m_menu->actions();
    for (QAction *action : shown)
        m_menu->removeAction(action);
    // Counts the separators placed in this pass. They are reused between passes and made only when
    // short: entries in History, View and Pacs need two.
    size_t used = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && entries[i].group != entries[i - 1].group) {
            if (used == separators.size()) {
                separators.push_back(std::make_unique<QAction>(nullptr));
                separators.back()->setSeparator(true);
            }
            m_menu->addAction(separators[used++].get());
        }
        m_menu->addAction(entries[i].action);
    }
}
