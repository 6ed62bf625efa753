#include "shell/MenuBarFrame.h"
#include "ui_MenuBarFrame.h"

#include "shell/AboutFrame.h"
#include "shell/FramelessWindow.h"
#include "shell/Language.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QKeySequence>
#include <QUrl>

class MenuBarFramePrivate : public QObject
{
public:
    explicit MenuBarFramePrivate(MenuBarFrame *owner)
        : q(owner)
    {
    }

    void slot_OnAboutButtonClicked(bool) { aboutWindow->show(); }
    void slot_OnHelpButtonClicked(bool);
    void slot_OnAboutWindowClosed(bool) { aboutWindow->hide(); }

    MenuBarFrame *q;
    // The window owns the About frame (a child of its content area); the frame pointer is for reach only.
    std::unique_ptr<FramelessWindow> aboutWindow;
    AboutFrame *aboutFrame = nullptr;
};

void MenuBarFramePrivate::slot_OnHelpButtonClicked(bool)
{
    // The manual in the program's language lies beside the executable; a missing file or viewer
    // is not reported.
    static const QString manualDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    const QString manual = Language::current() == Language::English ? QStringLiteral("User manual.pdf")
                                                                    : QStringLiteral("用户使用说明书.pdf");
    QDesktopServices::openUrl(QUrl::fromLocalFile(manualDir + manual));
}

MenuBarFrame::MenuBarFrame(QWidget *parent)
    : QFrame(parent)
    , ui(new Ui_MenuBarFrame)
    , d(std::make_unique<MenuBarFramePrivate>(this))
{
    ui->setupUi(this);

    ui->m_btnOpen_MenuBar->setToolTip(tr("打开"));
    ui->m_btnSave_MenuBar->setToolTip(tr("保存"));
    ui->m_btnAbout_MenuBar->setToolTip(tr("关于"));
    ui->m_btnHelp_MenuBar->setToolTip(tr("帮助"));

    // The boxes keep the form's width unless a translation needs more, which it then gets whole.
    for (QCheckBox *box : findChildren<QCheckBox *>()) {
        box->ensurePolished();
        if (box->sizeHint().width() > box->maximumWidth())
            box->setFixedWidth(box->sizeHint().width());
    }

    // Set before any connection exists, so start-up emits nothing.
    ui->m_qcShowPos_MenuBar->setChecked(true);
    ui->m_qcCombine_MenuBar->setChecked(true);

    d->aboutWindow = std::make_unique<FramelessWindow>();
    auto about = std::make_unique<AboutFrame>();
    d->aboutWindow->setWindowTitle(tr("关于"), Qt::AlignCenter);
    d->aboutWindow->resize(about->size());
    d->aboutWindow->setMaximizeButtonVisible(false);
    d->aboutWindow->setMinimizeButtonVisible(false);
    d->aboutWindow->setAttribute(Qt::WA_ShowModal);
    d->aboutWindow->setContentWidget(about.get());
    d->aboutFrame = about.release();
    d->aboutWindow->hide();

    connect(d->aboutWindow.get(), &FramelessWindow::signal_windowCloseEvent, d.get(),
            &MenuBarFramePrivate::slot_OnAboutWindowClosed);

    ui->m_qlDevideLine_MenuBar->setProperty("IsDivideLine", true);
    ui->m_qfShowOperate_MenuBar->setProperty("IsNoBorder", true);
    ui->m_btnOpen_MenuBar->setProperty("IsOpenButton", true);
    ui->m_btnSave_MenuBar->setProperty("IsSaveButton", true);
    ui->m_btnAbout_MenuBar->setProperty("IsAboutButton", true);
    ui->m_btnHelp_MenuBar->setProperty("IsHelpButton", true);

    // Each control has its key, so that the window is worked without the pointer; the texts stay
    // as they are, and a screen reader says the key with what the control is for.
    struct Keyed
    {
        QAbstractButton *control;
        QKeySequence key;
        QString name;
        QString description;
    };
    const Keyed keyed[] = {
            {ui->m_btnOpen_MenuBar, QKeySequence(Qt::CTRL | Qt::Key_O), tr("打开医学影像"),
             tr("选择一张医学影像放入工作区")},
            {ui->m_btnSave_MenuBar, QKeySequence(Qt::CTRL | Qt::Key_S), tr("保存测量数据"),
             tr("把测量写入日志、测量表和标注图片")},
            {ui->m_btnAbout_MenuBar, QKeySequence(Qt::ALT | Qt::Key_A), tr("关于"), tr("显示软件版本与简介")},
            {ui->m_btnHelp_MenuBar, QKeySequence(Qt::Key_F1), tr("帮助"), tr("打开用户使用说明书")},
            {ui->m_qcLockItem_MenuBar, QKeySequence(Qt::ALT | Qt::Key_L), tr("锁定影像"),
             tr("锁定后影像不能移动、缩放或旋转")},
            {ui->m_qcShowPos_MenuBar, QKeySequence(Qt::ALT | Qt::Key_C), tr("显示坐标信息"),
             tr("在状态栏显示光标处的网格坐标，在放大镜中显示源图像素")},
            {ui->m_qcCombine_MenuBar, QKeySequence(Qt::ALT | Qt::Key_K), tr("联动操作"),
             tr("联动操作的开关，目前不改变工作区")},
    };
    for (const Keyed &k : keyed) {
        k.control->setShortcut(k.key);
        k.control->setAccessibleName(k.name);
        k.control->setAccessibleDescription(
                tr("%1（快捷键 %2）").arg(k.description, k.key.toString(QKeySequence::NativeText)));
    }

    // A click here leaves the keyboard with the workspace, and Tab never brings a button the
    // focus that a Space would then press.
    for (QAbstractButton *button : findChildren<QAbstractButton *>())
        button->setFocusPolicy(Qt::NoFocus);

    connect(ui->m_btnOpen_MenuBar, &QPushButton::clicked, this, &MenuBarFrame::signal_OnOpenButtonClicked);
    connect(ui->m_btnSave_MenuBar, &QPushButton::clicked, this, &MenuBarFrame::signal_OnSaveButtonClicked);
    connect(ui->m_qcShowPos_MenuBar, &QCheckBox::clicked, this, &MenuBarFrame::signal_OnShowPosButtonClicked);
    connect(ui->m_qcCombine_MenuBar, &QCheckBox::clicked, this, &MenuBarFrame::signal_OnCombineButtonClicked);
    connect(ui->m_qcLockItem_MenuBar, &QCheckBox::stateChanged, this,
            &MenuBarFrame::signal_OnLockButtonClicked);
    connect(ui->m_btnAbout_MenuBar, &QPushButton::clicked, d.get(),
            &MenuBarFramePrivate::slot_OnAboutButtonClicked);
    connect(ui->m_btnHelp_MenuBar, &QPushButton::clicked, d.get(),
            &MenuBarFramePrivate::slot_OnHelpButtonClicked);
}

MenuBarFrame::~MenuBarFrame()
{
    // Form, then the private object (and with it the About window), then the QFrame base.
    ui.reset();
    d.reset();
}

FramelessWindow *MenuBarFrame::aboutWindow() const
{
    return d->aboutWindow.get();
}

void MenuBarFrame::slot_OnLockButtonStatusChanged(bool b)
{
    // Setting the state the box already has emits nothing, which ends the lock loop after one pass.
    ui->m_qcLockItem_MenuBar->setCheckState(b ? Qt::Checked : Qt::Unchecked);
}
