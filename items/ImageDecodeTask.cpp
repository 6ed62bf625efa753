#include "ImageDecodeTask.h"

#include <QImageReader>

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

} // namespace

ImageDecodeTask::ImageDecodeTask(const QString &path)
    : d(new ImageDecodeTaskPrivate)
{
    d->size = QImageReader(path).size();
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
