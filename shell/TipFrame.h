#pragma once

#include <QFrame>

#include <memory>

class TipFramePrivate;

// Content of the large-tip window: one label in large green text on a single line, and under it,
// only while there is one, a second label with the warning that goes with the ratio. Esc, Return
// and Enter close the window that holds it.
class TipFrame : public QFrame
{
    Q_OBJECT

public:
    explicit TipFrame(QWidget *parent = nullptr);
    ~TipFrame() override;

    // Only the text changes: no resizing and no word wrap.
    void setTipText(const QString &text);
    // Empty hides the second label; the first is never touched.
    void setWarningText(const QString &text);

private:
    friend class TipFramePrivate;
    std::unique_ptr<TipFramePrivate> d;
};
