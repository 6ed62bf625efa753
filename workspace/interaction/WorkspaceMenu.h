#pragma once

#include <QList>
#include <QPoint>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QKeySequence;
class QMenu;
class QWidget;

// The workspace's right-click menu, the one place its entries are added. Entries join a group; the
// groups show in the order of Group, a separator between two groups that have entries. An entry
// that also reaches the pictures shows in a picture's own menu too, after its display entries
// (pictures take their list when they join the scene, so entries are added while the frame is
// built).
class WorkspaceMenu
{
public:
    enum class Group {
        History, // 撤销, 重做, 重新测量
        Records, // 修改, 打开测量记录…
        View, // 放大镜
        Readers, // 阅片者…, 统计…
        Pacs, // 从PACS打开…, PACS 设置…, 重新发送
        Settings, // what is set for the next measurements or the next start
    };
    enum class Reach { WorkspaceOnly, AlsoOnPictures };

    // The menu's parent and the actions' owner is owner: the entries' shortcuts work wherever the
    // focus is in its window.
    explicit WorkspaceMenu(QWidget *owner);
    ~WorkspaceMenu();
    WorkspaceMenu(const WorkspaceMenu &) = delete;
    WorkspaceMenu &operator=(const WorkspaceMenu &) = delete;

    // A new entry, enabled, owned by the owner widget.
    QAction *add(Group group, const QString &text, const QList<QKeySequence> &keys = {},
                 Reach reach = Reach::WorkspaceOnly);
    // Entries made elsewhere (their maker owns them, the menu itself may), after the group's others.
    void add(Group group, const QList<QAction *> &actions, Reach reach = Reach::WorkspaceOnly);

    QMenu *menu() const;
    // What a picture's own menu shows of it, in the menu's order.
    QList<QAction *> pictureEntries() const;
    void popup(const QPoint &globalPos);

private:
    void rebuild();

    struct Entry
    {
        Group group;
        QAction *action;
        Reach reach;
    };
    QWidget *owner;
    QMenu *m_menu; // a child of the owner
    std::vector<Entry> entries; // in the order added
    std::vector<std::unique_ptr<QAction>> separators;
};
