#pragma once

#include <QProxyStyle>

// The application style: Fusion with a dark palette, the application font and the compiled-in
// style sheet. The sheet keys on boolean dynamic properties the widgets set on themselves.
class DarkStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Over a Fusion style of its own: the proxy owns its base and deletes it with itself.
    DarkStyle();
    explicit DarkStyle(QStyle *style);

    void polish(QApplication *app) override;
    void polish(QPalette &palette) override;

    using QProxyStyle::polish;
};
