#include "MainGuide.h"
#include "ui_MainGuide.h"

#include <QIcon>
#include <QPixmap>
#include <QPointF>
#include <QStyle>

class MainGuidePrivate : public QObject
{
public:
    explicit MainGuidePrivate(MainGuide *owner)
        : q(owner)
    {
    }

    void slot_OnCloseButtonClicked(bool) { q->close(); }
    void slot_OnMaxButtonClicked(bool) { q->showMaximized(); }
    void slot_OnMinButtonClicked(bool) { q->showMinimized(); }
    void slot_OnTipChanged(int code, const QString &text);
    void slot_OnCurPosChanged(const QPointF &pt);
    void slot_OnShowPosButtonClicked(bool visible) { q->ui->m_qlCurPosInfo_MainGuide->setVisible(visible); }

    MainGuide *q;
};

void MainGuidePrivate::slot_OnTipChanged(int code, const QString &text)
{
    QLabel *status = q->ui->m_qlStatus_MainGuide;
    status->setText(text);
    status->setProperty("IsCorrect", code != 0);
    // Re-polish so the sheet's property selector picks the new colour at once.
    status->setStyle(status->style());
}

void MainGuidePrivate::slot_OnCurPosChanged(const QPointF &pt)
{
    q->ui->m_qlCurPosInfo_MainGuide->setText(QStringLiteral("(%1, %2)")
                                                     .arg(pt.x(), 0, 'g', 6, QLatin1Char(' '))
                                                     .arg(pt.y(), 0, 'g', 6, QLatin1Char(' ')));
}

MainGuide::MainGuide(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_MainGuide)
{
    ui->setupUi(this);
    d.reset(new MainGuidePrivate(this));

    const QPixmap logo(QStringLiteral(":/darkstyle/logo.png"));
    if (!logo.isNull())
        ui->m_qlTittleIcon_MainGuide->setPixmap(logo.scaled(ui->m_qlTittleIcon_MainGuide->size(),
                                                            Qt::KeepAspectRatio, Qt::FastTransformation));
    ui->m_qlTittle_MainGuide->setText(tr("Velmaris"));

    ui->m_qfHistory_MainGuide->setProperty("IsNoBorder", true);
    ui->m_qfOperation_MainGuide->setProperty("IsNoBorder", true);
    ui->m_qfMenu_MainGuide->setProperty("Is1stMenu", true);
    ui->m_btnClose_MainGuide->setProperty("IsCloseButton", true);
    ui->m_btnMax_MainGuide->setProperty("IsMaxButton", true);
    ui->m_btnMin_MainGuide->setProperty("IsMinButton", true);

    connect(ui->m_btnClose_MainGuide, &QPushButton::clicked, d.get(),
            &MainGuidePrivate::slot_OnCloseButtonClicked);
    connect(ui->m_btnMax_MainGuide, &QPushButton::clicked, d.get(),
            &MainGuidePrivate::slot_OnMaxButtonClicked);
    connect(ui->m_btnMin_MainGuide, &QPushButton::clicked, d.get(),
            &MainGuidePrivate::slot_OnMinButtonClicked);

    ui->m_qlStatus_MainGuide->setText(tr("就绪..."));
    ui->m_qlStatus_MainGuide->setProperty("IsCorrect", true);
    ui->m_qlStatus_MainGuide->setStyle(ui->m_qlStatus_MainGuide->style());

    setWindowTitle(tr("Velmaris"));
    setWindowIcon(QIcon(QStringLiteral(":/darkstyle/logo.png")));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);

    ui->m_qfHistory_MainGuide->hide();
}

MainGuide::~MainGuide()
{
    // Form first, then the private object, as the owner's lifecycle prescribes; the widgets
    // themselves die with the QWidget base.
    ui.reset();
    d.reset();
}
