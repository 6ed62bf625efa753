#pragma once

#include <QFrame>

#include <memory>

class HistoryFramePrivate;

// Placeholder of the main window's left column, which the main window keeps hidden.
class HistoryFrame : public QFrame
{
    Q_OBJECT

public:
    explicit HistoryFrame(QWidget *parent = nullptr);
    ~HistoryFrame() override;

private:
    friend class HistoryFramePrivate;
    std::unique_ptr<HistoryFramePrivate> d;
};
