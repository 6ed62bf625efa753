#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class ImageDecodeTaskPrivate;

// One picture file (or compiled-in resource) decoded on a thread of its own from construction
// on, so that start-up builds its widgets while the picture decodes. Its size is read from the
// header at once; take() waits for the pixels. Destroying the task waits for the thread.
class ImageDecodeTask
{
public:
    explicit ImageDecodeTask(const QString &path);
    ~ImageDecodeTask();
    ImageDecodeTask(const ImageDecodeTask &) = delete;
    ImageDecodeTask &operator=(const ImageDecodeTask &) = delete;

    // From the file's header; empty when it cannot be read.
    QSize size() const;
    // The decoded picture, in the format a pixmap keeps it in on the raster platform (RGB32, or
    // ARGB32_Premultiplied with transparency), so that making the pixmap copies nothing. Waits
    // for the decode; a second call returns a null image.
    QImage take();

private:
    std::unique_ptr<ImageDecodeTaskPrivate> d;
};
