#pragma once

#include <QWidget>

#include <memory>

class FramelessWindow;
class MainGuidePrivate;
class MenuBarFrame;
class OpertaionFrame;
class Ui_MainGuide;

// The program's only main window: a frameless, maximised widget with its own title strip, the
// menu strip, the workspace and the status strip. It makes the wiring between the menu bar, the
// workspace, the status strip and the large-tip window.
class MainGuide : public QWidget
{
    Q_OBJECT

public:
    explicit MainGuide(QWidget *parent = nullptr);
    ~MainGuide() override;

    // The parts the window wires together, for tests and tools that drive the whole program.
    OpertaionFrame *operationFrame() const;
    MenuBarFrame *menuBar() const;
    FramelessWindow *tipWindow() const;

    // The command line's --reopen: the row reopened in the workspace (OpertaionFrame::reopenRecord).
    bool reopenRecord(const QString &tablePath, const QString &rowId, bool blind);

private:
    friend class MainGuidePrivate;
    std::unique_ptr<Ui_MainGuide> ui;
    std::unique_ptr<MainGuidePrivate> d;
};
