/*
 * Fills the About frame once, in the constructor: the form's widgets, two translated texts, and
 * the boolean properties the application style sheet keys on.
 */
#include "shell/AboutFrame.h"
#include "ui_AboutFrame.h"

AboutFrame::AboutFrame(QWidget *parent)
    : QFrame(parent)
    , ui(new Ui_AboutFrame)
{
    ui->setupUi(this);
    ui->m_qlName_About->setText(tr("Velmaris"));
    ui->m_qlContent_About->setText(tr("该产品主要解决医学影像坐标透视的准确性。"));

    setProperty("IsAboutFrame", true);
    ui->m_qlTittleAbout_About->setProperty("IsAboutFrameLabel", true);
    ui->m_qlTittleCopyright_About->setProperty("IsAboutFrameLabel", true);
}

AboutFrame::~AboutFrame() = default;
