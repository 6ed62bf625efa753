#include "shell/MainGuide.h"
#include "ui_MainGuide.h"

#include "items/ImageDecodeTask.h"
#include "shell/FramelessWindow.h"
#include "shell/HistoryFrame.h"
#include "shell/Language.h"
#include "shell/MenuBarFrame.h"
#include "shell/TipFrame.h"
#include "workspace/OpertaionFrame.h"
#include "workspace/basics/DurableFile.h"
#include "workspace/pacs/PacsOutboxSender.h"

#include <QActionGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointF>
#include <QStyle>

#include <future>
#include <system_error>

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
    void slot_OnRatioWarningChanged(const QString &warning);
    void slot_OnCurPosChanged(const QPointF &pt);
    void slot_OnShowPosButtonClicked(bool visible) { q->ui->m_qlCurPosInfo_MainGuide->setVisible(visible); }
    void slot_OnShowLargeTip(const QString &text);
    void slot_OnTipWindowClosed(bool) { tipWindow->hide(); }
    // 语言 / Language: kept for the next start; the texts of this run stay as they are.
    void slot_OnLanguageChosen(Language::Kind kind);
    void addLanguageMenu();
    static QString statusDescription() { return MainGuide::tr("程序的提示、测量的比值与其警告"); }

    MainGuide *q;
    // Children of the form's containers; Qt's parent chain frees them.
    MenuBarFrame *menuBar = nullptr;
    HistoryFrame *historyFrame = nullptr;
    OpertaionFrame *operationFrame = nullptr;
    // The tip window is a parentless top-level window, so this object owns it (and, through its
    // content layout, the tip frame).
    std::unique_ptr<FramelessWindow> tipWindow;
    TipFrame *tipFrame = nullptr;
    // Joined before the window goes, so no thread outlives the application object.
    std::future<void> fontDatabaseLoading;
    // Sends what an earlier run left in the outbox; last, so that it goes (and waits for its
    // send) before the rest.
    std::unique_ptr<PacsOutboxSender> outboxSender;
};

void MainGuidePrivate::slot_OnTipChanged(int code, const QString &text)
{
    QLabel *status = q->ui->m_qlStatus_MainGuide;
    status->setText(text);
    // The name carries the text, so that a screen reader announces each tip (the ratio too) as
    // its name changes.
    status->setAccessibleName(MainGuide::tr("状态栏：%1").arg(text));
    status->setProperty("IsCorrect", code != 0);
    // A warning belongs to the ratio it came with; the workspace sends it after that ratio.
    status->setProperty("IsWarning", false);
    status->setToolTip(QString());
    status->setAccessibleDescription(statusDescription());
    // Re-polish so the sheet's property selector picks the new colour at once.
    status->setStyle(status->style());
}

// Beside the ratio, never inside it: the text stays as it is, the colour and the tool tip say
// why it cannot be fully trusted, and the tip window gives it under the ratio.
void MainGuidePrivate::slot_OnLanguageChosen(Language::Kind kind)
{
    Language::remember(kind);
    slot_OnTipChanged(1,
                      kind == Language::English ? MainGuide::tr("下次启动时界面为英文")
                                                : MainGuide::tr("下次启动时界面为中文"));
}

void MainGuidePrivate::addLanguageMenu()
{
    // Its title names the entry in both languages, so that a user who reads neither text of the
    // other finds it; the menu is the main window's child, as is the workspace that shows it.
    auto *menu = new QMenu(MainGuide::tr("语言 / Language"), q);
    auto *group = new QActionGroup(menu);
    const std::pair<Language::Kind, QString> entries[] = {
            {Language::Chinese, MainGuide::tr("中文")},
            {Language::English, MainGuide::tr("English")},
    };
    Language::Kind next = Language::current();
    Language::parse(Language::remembered(), &next);
    for (const auto &[kind, text] : entries) {
        QAction *action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(kind == next);
        action->setActionGroup(group);
        const Language::Kind chosen = kind;
        connect(action, &QAction::triggered, this, [this, chosen]() { slot_OnLanguageChosen(chosen); });
    }
    operationFrame->addMenuEntry(menu->menuAction());
}

void MainGuidePrivate::slot_OnRatioWarningChanged(const QString &warning)
{
    QLabel *status = q->ui->m_qlStatus_MainGuide;
    status->setProperty("IsWarning", !warning.isEmpty());
    status->setToolTip(warning);
    // A screen reader gives the warning as the status line's description, as the eye has it in
    // the tool tip.
    status->setAccessibleDescription(warning.isEmpty() ? statusDescription() : warning);
    status->setStyle(status->style());
    tipFrame->setWarningText(warning);
}

void MainGuidePrivate::slot_OnCurPosChanged(const QPointF &pt)
{
    q->ui->m_qlCurPosInfo_MainGuide->setText(QStringLiteral("(%1, %2)")
                                                     .arg(pt.x(), 0, 'g', 6, QLatin1Char(' '))
                                                     .arg(pt.y(), 0, 'g', 6, QLatin1Char(' ')));
}

void MainGuidePrivate::slot_OnShowLargeTip(const QString &text)
{
    tipFrame->setTipText(text);
    tipWindow->show();
}

MainGuide::MainGuide(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_MainGuide)
    , d(std::make_unique<MainGuidePrivate>(this))
{
    // The two pictures of the first frame decode on their own threads while the widgets are
    // built; the logo is taken at the end, the grid at the workspace's first paint.
    OpertaionFrame::prefetchBackground();
    ImageDecodeTask logoDecoding(QStringLiteral(":/darkstyle/logo.png"));
    // The font database (fontconfig's configuration and caches, some milliseconds) loads beside
    // the build too; the first polish at show would otherwise load it on this thread.
    std::future<void> fontDatabaseLoading;
    try {
        fontDatabaseLoading = std::async(std::launch::async, [] { QFontDatabase(); });
    } catch (const std::system_error &) {
        // No thread to be had: the polish loads it as before.
    }
    ui->setupUi(this);
    d->fontDatabaseLoading = std::move(fontDatabaseLoading);

    ui->m_qlTittle_MainGuide->setText(tr("Velmaris"));

    d->historyFrame = new HistoryFrame(ui->m_qfHistory_MainGuide);
    auto *historyLayout = new QHBoxLayout(ui->m_qfHistory_MainGuide);
    historyLayout->setSpacing(0);
    historyLayout->setContentsMargins(0, 0, 0, 0);
    historyLayout->addWidget(d->historyFrame);

    d->operationFrame = new OpertaionFrame(ui->m_qfOperation_MainGuide);
    auto *operationLayout = new QHBoxLayout(ui->m_qfOperation_MainGuide);
    operationLayout->setSpacing(0);
    operationLayout->setContentsMargins(0, 0, 0, 0);
    operationLayout->addWidget(d->operationFrame);

    d->addLanguageMenu();

    d->menuBar = new MenuBarFrame(ui->m_qfMenu_MainGuide);
    auto *menuLayout = new QHBoxLayout(ui->m_qfMenu_MainGuide);
    menuLayout->setSpacing(0);
    menuLayout->setContentsMargins(0, 6, 0, 6);
    menuLayout->addWidget(d->menuBar);
    // The menu bar keeps its preferred width at the left; the rest of the strip stays empty.
    menuLayout->addStretch(0);

    d->tipWindow.reset(new FramelessWindow(nullptr));
    d->tipFrame = new TipFrame(nullptr);
    d->tipWindow->setWindowTitle(tr("信息"), Qt::AlignCenter);
    d->tipWindow->resize(d->tipFrame->size());
    d->tipWindow->setMaximizeButtonVisible(false);
    d->tipWindow->setMinimizeButtonVisible(false);
    d->tipWindow->setAttribute(Qt::WA_ShowModal, true);
    d->tipWindow->setContentWidget(d->tipFrame);
    d->tipWindow->setAccessibleName(tr("信息"));
    d->tipWindow->setAccessibleDescription(tr("测量结果的大字提示，按 Esc 或 Enter 关闭"));
    d->tipWindow->hide();

    connect(d->tipWindow.get(), &FramelessWindow::signal_windowCloseEvent, d.get(),
            &MainGuidePrivate::slot_OnTipWindowClosed);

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
    connect(d->operationFrame, &OpertaionFrame::signal_OnCurPosChanged, d.get(),
            &MainGuidePrivate::slot_OnCurPosChanged);
    connect(d->operationFrame, &OpertaionFrame::signal_OnTipChanged, d.get(),
            &MainGuidePrivate::slot_OnTipChanged);
    connect(d->operationFrame, &OpertaionFrame::signal_OnShowLargeTip, d.get(),
            &MainGuidePrivate::slot_OnShowLargeTip);
    connect(d->operationFrame, &OpertaionFrame::signal_OnRatioWarningChanged, d.get(),
            &MainGuidePrivate::slot_OnRatioWarningChanged);
    connect(d->menuBar, &MenuBarFrame::signal_OnOpenButtonClicked, d->operationFrame,
            &OpertaionFrame::slot_OnOpenImage);
    connect(d->menuBar, &MenuBarFrame::signal_OnSaveButtonClicked, d->operationFrame,
            &OpertaionFrame::slot_OnSaveDatas);
    connect(d->menuBar, &MenuBarFrame::signal_OnShowPosButtonClicked, d.get(),
            &MainGuidePrivate::slot_OnShowPosButtonClicked);
    connect(d->menuBar, &MenuBarFrame::signal_OnShowPosButtonClicked, d->operationFrame,
            &OpertaionFrame::slot_OnShowCoordinates);
    connect(d->menuBar, &MenuBarFrame::signal_OnCombineButtonClicked, d->operationFrame,
            &OpertaionFrame::slot_OnCombineOperate);
    connect(d->menuBar, &MenuBarFrame::signal_OnLockButtonClicked, d->operationFrame,
            &OpertaionFrame::slot_OnLockItems);
    connect(d->operationFrame, &OpertaionFrame::signal_OnLockButtonStatusChanged, d->menuBar,
            &MenuBarFrame::slot_OnLockButtonStatusChanged);

    // The status line's width comes from the window, not from its text: a tip longer than the line
    // is cut at the window's edge instead of widening the window past the screen.
    ui->m_qlStatus_MainGuide->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui->horizontalLayout->setStretchFactor(ui->m_qlStatus_MainGuide, 1);
    ui->horizontalSpacer_2->changeSize(0, 20, QSizePolicy::Expanding);
    d->slot_OnTipChanged(1, tr("就绪..."));

    // The title strip's logo decoded once: an icon made from the file would decode it again.
    const QPixmap logo = QPixmap::fromImage(logoDecoding.take());
    if (!logo.isNull())
        ui->m_qlTittleIcon_MainGuide->setPixmap(logo.scaled(ui->m_qlTittleIcon_MainGuide->size(),
                                                            Qt::KeepAspectRatio, Qt::FastTransformation));

    setWindowTitle(tr("Velmaris"));
    setWindowIcon(QIcon(logo));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);

    ui->m_qfHistory_MainGuide->hide();

    // The keys are the workspace's from the start (Tab, the arrows): the title strip's buttons,
    // like the menu bar's, take no focus from it when clicked.
    for (QPushButton *button : {ui->m_btnMin_MainGuide, ui->m_btnMax_MainGuide, ui->m_btnClose_MainGuide})
        button->setFocusPolicy(Qt::NoFocus);
    d->operationFrame->setFocus();

    // What could not reach the PACS in an earlier run is sent again now, beside the event loop;
    // the status line says what went and what still waits.
    d->outboxSender = std::make_unique<PacsOutboxSender>();
    connect(d->outboxSender.get(), &PacsOutboxSender::signal_OnTipChanged, d.get(),
            &MainGuidePrivate::slot_OnTipChanged);
    d->outboxSender->send(PacsSettings::loadFromProgramSettings(),
                          configFolderPath() + QStringLiteral("/outbox"));
}

MainGuide::~MainGuide()
{
    // Form first, then the private object (with the tip window it owns); the child widgets die
    // with the QWidget base.
    ui.reset();
    d.reset();
}

OpertaionFrame *MainGuide::operationFrame() const
{
    return d->operationFrame;
}

bool MainGuide::reopenRecord(const QString &tablePath, const QString &rowId, bool blind)
{
    return d->operationFrame->reopenRecord(tablePath, rowId, blind);
}

MenuBarFrame *MainGuide::menuBar() const
{
    return d->menuBar;
}

FramelessWindow *MainGuide::tipWindow() const
{
    return d->tipWindow.get();
}
