/*
 * Gives the application its dark look in two parts that Qt asks for when the style is installed:
 * polish() on the palette sets the colours, and polish() on the application sets the font and the
 * style sheet. The drawing itself is left to the base style, Fusion by default.
 */
#include "shell/DarkStyle.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>

DarkStyle::DarkStyle()
    : DarkStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

DarkStyle::DarkStyle(QStyle *style)
    : QProxyStyle(style)
{
}

// setColor() without a group sets the colour for all groups, so each Disabled colour has to come
// after the general one for its role or it would be overwritten.
void DarkStyle::polish(QPalette &palette)
{
    palette.setColor(QPalette::Window, QColor(45, 48, 52));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
    palette.setColor(QPalette::Base, QColor(42, 42, 42));
    palette.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, QColor(53, 53, 53));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
    palette.setColor(QPalette::Dark, QColor(35, 35, 35));
    palette.setColor(QPalette::Shadow, QColor(45, 48, 52));
    palette.setColor(QPalette::Button, QColor(6, 45, 89));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127));
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, QColor(42, 130, 218));
    palette.setColor(QPalette::Highlight, QColor(16, 20, 22));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, QColor(127, 127, 127));
}

void DarkStyle::polish(QApplication *app)
{
    if (!app)
        return;

    // Starts from the current application font, so only family and size change.
    QFont font = QApplication::font();
    font.setFamily(QStringLiteral("微软雅黑"));
    font.setPointSize(12);
    QApplication::setFont(font);

    QFile qss(QStringLiteral(":/darkstyle/darkstyle.css"));
    // If the sheet cannot be opened, the font set above stays and no sheet is applied.
    if (!qss.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    app->setStyleSheet(QString() + QString::fromLatin1(qss.readAll()));
    qss.close();
}
