#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class ImageDecodeTaskPrivate;

// One picture file (or compiled-in resource) decoded on a thread of its own from construction
// on, so that start-up builds its widgets while the picture decodes. Its size is read from the
// header at once; take() waits for the pixels. Destroying the task waits for the thread.
// Decoding touches no GUI state, only the picture file and its own image.
class ImageDecodeTask
{
public:
    explicit ImageDecodeTask(const QString &path);
    ~ImageDecodeTask();
    ImageDecodeTask(const ImageDecodeTask &) = delete;
    ImageDecodeTask &operator=(const ImageDecodeTask &) = delete;

    // Starts decoding path now, for the next task made for the same path to take over: for a
    // picture that a constructor further down needs, started before the work in between.
    static void prefetch(const QString &path);

    // From the file's header; empty when it cannot be read.
    QSize size() const;
    // The decoded picture, in the format a pixmap keeps it in on the raster platform (RGB32, or
    // ARGB32_Premultiplied with transparency), so that making the pixmap copies nothing. Waits
    // for the decode; a second call returns a null image.
    QImage take();

private:
    std::unique_ptr<ImageDecodeTaskPrivate> d;
};
