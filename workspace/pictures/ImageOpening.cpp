#include "workspace/pictures/ImageOpening.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMutex>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <future>
#include <memory>
#include <system_error>
#include <vector>

namespace {

using Result = MedicalImageReader::Result;

ImageOpening::Reader &customReader()
{
    static ImageOpening::Reader reader;
    return reader;
}

std::atomic<int> &statusDelay()
{
    static std::atomic<int> delay(ImageOpening::statusDelayMs);
    return delay;
}

// Shows the busy cursor for as long as it lives, whichever way the read ends.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// Reads that were cancelled while their thread still ran (a JPEG decodes in this process and
// cannot be stopped; a DICOM child ends at once). Kept, not waited for, so that the window goes
// on; the process waits for them only when it exits.
struct Abandoned
{
    QMutex mutex;
    std::vector<std::future<void>> reads;

    static Abandoned &instance()
    {
        static Abandoned a;
        return a;
    }
    void keep(std::future<void> read)
    {
        QMutexLocker lock(&mutex);
        reads.erase(std::remove_if(reads.begin(), reads.end(),
                                   [](const std::future<void> &r) {
                                       return r.wait_for(std::chrono::seconds(0))
                                               == std::future_status::ready;
                                   }),
                    reads.end());
        reads.push_back(std::move(read));
    }
};

// Holds back the user's input to every window while a read runs; Esc cancels it.
class InputHold : public QObject
{
public:
    explicit InputHold(std::function<void()> onEscape)
        : escape(std::move(onEscape))
    {
        qApp->installEventFilter(this);
    }
    ~InputHold() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                escape();
            return true;
        case QEvent::Close:
            // The window system's close of a window (the user's); the program's own closes go on.
            if (!event->spontaneous())
                return false;
            event->ignore();
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::GraphicsSceneMousePress:
        case QEvent::GraphicsSceneMouseRelease:
        case QEvent::GraphicsSceneMouseDoubleClick:
        case QEvent::GraphicsSceneMouseMove:
        case QEvent::GraphicsSceneWheel:
        case QEvent::GraphicsSceneContextMenu:
            return true;
        default:
            return false;
        }
    }

private:
    std::function<void()> escape;
};

} // namespace

void ImageOpening::setReader(const Reader &reader)
{
    customReader() = reader;
}

void ImageOpening::setStatusDelay(int milliseconds)
{
    statusDelay() = milliseconds;
}

MedicalImageReader::Result ImageOpening::read(const QString &path, const std::function<void()> &beside,
                                              const std::function<void(const QString &)> &status)
{
    const Reader reader = customReader() ? customReader() : Reader(&MedicalImageReader::read);
    BusyCursor busy;

    // What the reading thread and this one share; the thread keeps it alive as long as it runs.
    struct Shared
    {
        std::atomic<bool> cancel {false};
        Result result;
        // Lives on this thread; the reading thread only posts to it, and lets it go there.
        std::unique_ptr<QObject, void (*)(QObject *)> notifier {new QObject,
                                                                [](QObject *o) { o->deleteLater(); }};
    };
    auto shared = std::make_shared<Shared>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    std::future<void> reading;
    try {
        reading = std::async(std::launch::async, [shared, reader, path, waiting]() {
            shared->result = reader(path, &shared->cancel);
            QMetaObject::invokeMethod(
                    shared->notifier.get(),
                    [waiting]() {
                        if (waiting)
                            waiting->quit();
                    },
                    Qt::QueuedConnection);
        });
    } catch (const std::system_error &) {
        // No thread to be had: the read runs here, as it did before threads.
        beside();
        return reader(path, nullptr);
    }
    beside();

    bool cancelled = false;
    const InputHold hold([&]() {
        cancelled = true;
        shared->cancel = true;
        loop.quit();
    });
    QTimer statusTimer;
    statusTimer.setSingleShot(true);
    QObject::connect(&statusTimer, &QTimer::timeout, &loop, [&]() {
        status(tr("正在解码医学影像“%1”……按 Esc 键取消").arg(QFileInfo(path).fileName()));
    });
    if (statusDelay() >= 0)
        statusTimer.start(statusDelay());
    if (reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        loop.exec();

    if (cancelled && reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        Abandoned::instance().keep(std::move(reading));
        Result result;
        result.error = MedicalImageReader::Error::Cancelled;
        result.message = tr("已取消打开医学影像“%1”。").arg(QFileInfo(path).fileName());
        return result;
    }
    reading.get();
    if (cancelled && shared->result.isOk()) {
        // Read in the moment Esc was pressed: the user's word stands.
        Result result;
        result.error = MedicalImageReader::Error::Cancelled;
        result.message = tr("已取消打开医学影像“%1”。").arg(QFileInfo(path).fileName());
        return result;
    }
    return std::move(shared->result);
}
