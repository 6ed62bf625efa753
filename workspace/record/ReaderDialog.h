#pragma once

#include <QDialog>

#include <memory>

class QAction;
class QLineEdit;
class QMenu;

// Asks who reads, the name the saved rows carry (ReaderName): at the first start, and from the
// workspace's right-click menu, whose entry shows the current name.
class ReaderDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReaderDialog(QWidget *parent);
    ~ReaderDialog() override;

    // The box, filled with the current name.
    QLineEdit *nameBox() const;

    // The menu's entry "阅片者：NAME…", kept up to date each time the menu opens and whenever a
    // dialog keeps a name (it also shows in the pictures' own menus); the menu owns it.
    static QAction *addTo(QMenu *menu, QWidget *parent);
    // The entry's text for the current name.
    static QString entryText();
    // At the first start (no name kept, none given for the run): the question, beside the window
    // so that nothing waits for it; the login name stays until it is answered.
    static void askAtFirstStart(QWidget *parent);

private:
    QLineEdit *m_name;
};
