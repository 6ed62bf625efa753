/*
 * Builds a window that draws its own title bar and keeps the bar's buttons and outer margin in
 * step with the window state. The constructor nests a frame inside the margin, and the title bar
 * and content area inside the frame, then wires the buttons and the icon. Button clicks and title
 * bar double clicks go through the same maximise and restore slots, and changeEvent() calls them
 * for some state changes made elsewhere. Those slots set a state and so cause further change
 * events. Owners put their widget in with setContentWidget() and learn of closing, state changes
 * and icon clicks through signals.
 */
#include "shell/FramelessWindow.h"

#include "shell/MouseButtonSignaler.h"
#include "shell/WindowDragger.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Margin about the frame while the window is not maximised; see-through (translucent background).
constexpr int kShadowMargin = 15;

// Changes the weight on a copy of the widget's font, so its family and size are kept.
void setBold(QWidget *w)
{
    QFont f = w->font();
    f.setWeight(QFont::Bold);
    w->setFont(f);
}

} // namespace

FramelessWindow::FramelessWindow(QWidget *parent)
    : QWidget(parent, Qt::WindowFlags())
{
    resize(560, 298);
    setObjectName(QStringLiteral("FramelessWindow"));
    setAutoFillBackground(false);

    verticalLayout_2 = new QVBoxLayout(this);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin);

    windowFrame = new QWidget(this);
    windowFrame->setObjectName(QStringLiteral("windowFrame"));
    windowFrame->setAutoFillBackground(false);
    verticalLayout_2->addWidget(windowFrame);

    verticalLayout = new QVBoxLayout(windowFrame);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(1, 1, 1, 1);

    windowTitlebar = new WindowDragger(windowFrame);
    windowTitlebar->setObjectName(QStringLiteral("windowTitlebar"));
    windowTitlebar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    windowTitlebar->setMinimumSize(0, 0);
    windowTitlebar->setAutoFillBackground(false);
    verticalLayout->addWidget(windowTitlebar);

    horizontalLayout = new QHBoxLayout(windowTitlebar);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    spacer = new QLabel(windowTitlebar);
    spacer->setObjectName(QStringLiteral("spacer"));
    // Equal minimum and maximum widths fix the gap at 4 pixels, while the height stays free to
    // follow the title bar.
    spacer->setMinimumSize(4, 0);
    spacer->setMaximumSize(4, QWIDGETSIZE_MAX);
    horizontalLayout->addWidget(spacer);

    icon = new QLabel(windowTitlebar);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setMinimumSize(22, 22);
    icon->setMaximumSize(22, 22);
    icon->setContextMenuPolicy(Qt::NoContextMenu);
    horizontalLayout->addWidget(icon);

    titleText = new QLabel(windowTitlebar);
    titleText->setObjectName(QStringLiteral("titleText"));
    setBold(titleText);
    titleText->setAlignment(Qt::AlignCenter);
    // The title has the only stretch in the row, so it takes the spare width and keeps the buttons
    // at the right end.
    horizontalLayout->addWidget(titleText, 1);

    minimizeButton = new QToolButton(windowTitlebar);
    minimizeButton->setObjectName(QStringLiteral("minimizeButton"));
    setBold(minimizeButton);
    horizontalLayout->addWidget(minimizeButton);

    restoreButton = new QToolButton(windowTitlebar);
    restoreButton->setObjectName(QStringLiteral("restoreButton"));
    horizontalLayout->addWidget(restoreButton);

    maximizeButton = new QToolButton(windowTitlebar);
    maximizeButton->setObjectName(QStringLiteral("maximizeButton"));
    horizontalLayout->addWidget(maximizeButton);

    closeButton = new QToolButton(windowTitlebar);
    // Spelt with a hyphen, unlike the member's name; a style sheet selector or findChild() has to
    // use this spelling.
    closeButton->setObjectName(QStringLiteral("close-button"));
    setBold(closeButton);
    horizontalLayout->addWidget(closeButton);

    windowContent = new QWidget(windowFrame);
    windowContent->setObjectName(QStringLiteral("windowContent"));
    windowContent->setAutoFillBackground(false);
    windowContent->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout->addWidget(windowContent);

    connect(closeButton, &QToolButton::clicked, this, &FramelessWindow::on_closeButton_clicked);
    // No connect-by-name: the other three buttons and the title bar's double click are wired here.
    connect(minimizeButton, &QToolButton::clicked, this, &FramelessWindow::on_minimizeButton_clicked);
    connect(restoreButton, &QToolButton::clicked, this, &FramelessWindow::on_restoreButton_clicked);
    connect(maximizeButton, &QToolButton::clicked, this, &FramelessWindow::on_maximizeButton_clicked);
    connect(windowTitlebar, &WindowDragger::doubleClicked, this,
            &FramelessWindow::on_windowTitlebar_doubleClicked);

    // This call replaces all the window flags, and the next adds the minimise hint to them; in the
    // other order the hint would be lost.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The window starts unmaximised, so of the restore and maximise buttons only the second is
    // shown.
    restoreButton->setVisible(false);

    // A child of the window, so it is deleted with it.
    auto *iconSignaler = new MouseButtonSignaler(this);
    icon->installEventFilter(iconSignaler);
    // The signal carries a pointer to an event that lives only while it is being delivered, so the
    // slot has to run at once; a queued call would read it too late.
    connect(iconSignaler, &MouseButtonSignaler::mouseButtonEvent, this, &FramelessWindow::onIconMouseEvent,
            Qt::DirectConnection);

    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &FramelessWindow::on_applicationStateChanged);
}

FramelessWindow::~FramelessWindow() = default;

void FramelessWindow::setContentWidget(QWidget *w)
{
    contentLayout.setContentsMargins(0, 0, 0, 0);
    contentLayout.addWidget(w);
    // The layout is a member and is installed on the first call only. A later call adds its widget
    // to the same layout beside those already there.
    if (windowContent->layout() != &contentLayout)
        windowContent->setLayout(&contentLayout);
}

void FramelessWindow::setMaximizeButtonVisible(bool visible)
{
    // Remembered apart from the button's visibility, which also changes with the window state:
    // restoring brings the button back only if this allows it, and a double click on the title bar
    // obeys it too.
    maximizeAllowed = visible;
    maximizeButton->setVisible(visible);
}

void FramelessWindow::setMinimizeButtonVisible(bool visible)
{
    minimizeButton->setVisible(visible);
}

void FramelessWindow::setWindowTitle(const QString &text, Qt::Alignment arg)
{
    // The text goes to the label in the drawn title bar.
    titleText->setText(text);
    titleText->setAlignment(arg);
}

void FramelessWindow::setWindowIcon(const QIcon &ico)
{
    // 22 by 22 matches the fixed size of the icon label.
    icon->setPixmap(ico.pixmap(22, 22, QIcon::Normal, QIcon::Off));
}

void FramelessWindow::slot_OnCloseWindow()
{
    // Goes through closeEvent(), so signal_windowCloseEvent is emitted, unlike in
    // slot_HideWindow().
    close();
}

void FramelessWindow::slot_HideWindow()
{
    setVisible(false);
}

void FramelessWindow::on_applicationStateChanged(Qt::ApplicationState)
{
    // Activation changes need nothing from this window; the hook stays for state-dependent looks.
    const Qt::WindowStates states = windowState();
    Q_UNUSED(states)
}

void FramelessWindow::on_minimizeButton_clicked()
{
    setWindowState(Qt::WindowMinimized);
}

// Puts the margin back and swaps the buttons before changing the state. The state change makes
// changeEvent() call this slot again; that second call asks for the state the window already has,
// which does nothing, so the recursion ends there.
void FramelessWindow::on_restoreButton_clicked()
{
    verticalLayout_2->setContentsMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin);
    restoreButton->setVisible(false);
    maximizeButton->setVisible(maximizeAllowed);
    setWindowState(Qt::WindowNoState);
}

void FramelessWindow::on_maximizeButton_clicked()
{
    // A maximised window fills the screen, so the see-through margin goes.
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    restoreButton->setVisible(true);
    maximizeButton->setVisible(false);
    setWindowState(Qt::WindowMaximized);
}

void FramelessWindow::on_closeButton_clicked(bool)
{
    close();
}

void FramelessWindow::on_windowTitlebar_doubleClicked()
{
    // Only the plain and the maximised state are handled, so the double click toggles between
    // them; where maximising is not allowed, a plain window stays as it is.
    if (windowState() == Qt::WindowNoState) {
        if (maximizeAllowed)
            on_maximizeButton_clicked();
    } else if (windowState() & Qt::WindowMaximized) {
        on_restoreButton_clicked();
    }
}

void FramelessWindow::closeEvent(QCloseEvent *event)
{
    // Emitted before the event is accepted, so directly connected receivers run while the window
    // is still showing.
    emit signal_windowCloseEvent(true);
    // Accepts and hides; the window is kept for its owner to show again.
    QWidget::closeEvent(event);
}

void FramelessWindow::changeEvent(QEvent *event)
{
    // Full screen is turned into maximised: the slot sets that state, which brings a second change
    // event that matches neither branch and only emits the signal.
    if (event->type() == QEvent::WindowStateChange) {
        if (windowState() == Qt::WindowNoState)
            on_restoreButton_clicked();
        else if (windowState() & Qt::WindowFullScreen)
            on_maximizeButton_clicked();
        // Sent after the margin and buttons have been updated, for every state change, minimising
        // included.
        emit signal_windowSizeChanged();
    }
    event->accept();
}

// Single clicks are reported on the press and told apart by button. A double click starts with an
// ordinary press, so with the left button windowIconLeftClicked goes out before
// windowIconDblClick.
void FramelessWindow::onIconMouseEvent(QWidget *, QMouseEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (event->button() == Qt::LeftButton)
            emit windowIconLeftClicked();
        else if (event->button() == Qt::RightButton)
            emit windowIconRightClicked();
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        emit windowIconDblClick();
    }
}
