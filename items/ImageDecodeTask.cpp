#include "items/ImageDecodeTask.h"

#include <QHash>
#include <QImageReader>
#include <QMutex>

#include <future>

class ImageDecodeTaskPrivate
{
public:
    QSize size;
    std::future<QImage> result;
};

namespace {

QImage decode(const QString &path)
{
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        return image;
    // The pixmap's own conversion, done here rather than on the GUI thread; an opaque picture
    // with an alpha channel becomes RGB32 there without touching its pixels.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = std::move(image).convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                         : QImage::Format_RGB32);
    return image;
}

// Decodes started by prefetch() and not yet taken over. A function-local static, so that it is
// made on first use and, at exit, waits for any decode nobody took.
struct Prefetched
{
    QMutex mutex;
    QHash<QString, std::shared_ptr<std::future<QImage>>> decodes;

    static Prefetched &instance()
    {
        static Prefetched p;
        return p;
    }
};

} // namespace

void ImageDecodeTask::prefetch(const QString &path)
{
    Prefetched &p = Prefetched::instance();
    QMutexLocker lock(&p.mutex);
    if (!p.decodes.contains(path))
        p.decodes.insert(path,
                         std::make_shared<std::future<QImage>>(std::async(std::launch::async, decode, path)));
}

ImageDecodeTask::ImageDecodeTask(const QString &path)
    : d(new ImageDecodeTaskPrivate)
{
    d->size = QImageReader(path).size();
    Prefetched &p = Prefetched::instance();
    QMutexLocker lock(&p.mutex);
    if (const auto started = p.decodes.take(path))
        d->result = std::move(*started);
    else
        d->result = std::async(std::launch::async, decode, path);
}

ImageDecodeTask::~ImageDecodeTask()
{
    if (d->result.valid())
        d->result.wait();
}

QSize ImageDecodeTask::size() const
{
    return d->size;
}

QImage ImageDecodeTask::take()
{
    return d->result.valid() ? d->result.get() : QImage();
}
