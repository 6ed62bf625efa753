// Linked into a start-up benchmark program beside its own main(): when the application object
// exists it watches for the first paint of a visible top-level window and, once that paint is
// done, prints "painted <CLOCK_MONOTONIC ns>" and ends the event loop. The parent that started the
// process compares that moment with the moment it started it. With TARNWICK_FIRST_FRAME_PNG set, it
// also saves what the screen shows of that window at that moment, to compare first frames.

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <time.h>

namespace {

class FirstPaintWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow() && w->isVisible()) {
                m_seen = true;
                // Runs after this paint pass, the window's children and the flush included.
                QTimer::singleShot(0, this, [window = QPointer<QWidget>(w)] {
                    timespec ts {};
                    clock_gettime(CLOCK_MONOTONIC, &ts);
                    std::printf("painted %lld\n",
                                static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
                    std::fflush(stdout);
                    const QString shot = qEnvironmentVariable("TARNWICK_FIRST_FRAME_PNG");
                    if (!shot.isEmpty() && window)
                        QGuiApplication::primaryScreen()->grabWindow(window->winId()).save(shot);
                    QCoreApplication::exit(0);
                });
            }
        }
        return false;
    }

private:
    bool m_seen = false;
};

void installFirstPaintWatcher()
{
    auto *watcher = new FirstPaintWatcher(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watcher);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installFirstPaintWatcher)
