#pragma once

#include <QFrame>

#include <memory>

class Ui_AboutFrame;

// Content of the About window: version, product name, description, supporter and copyright.
// Its texts never change after construction.
class AboutFrame : public QFrame
{
    Q_OBJECT

public:
    explicit AboutFrame(QWidget *parent = nullptr);
    ~AboutFrame() override;

private:
    std::unique_ptr<Ui_AboutFrame> ui;
};
