#include "MedicalImageReader.h"

#include "DicomImageReader.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMessageLogger>
#include <QMutex>
#include <QMutexLocker>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

struct DecoderMessage
{
    QtMsgType type;
    QString text;
};

// Qt's image plugins report decoder trouble only through the message handler (libjpeg's warnings
// become qWarning). While a read runs, messages of the reading thread are collected here instead
// of being printed; other threads' messages pass on to the handler that was installed before.
thread_local QList<DecoderMessage> *t_capture = nullptr;
QMutex g_handlerMutex;
int g_handlerUsers = 0;
QtMessageHandler g_previousHandler = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (t_capture && type != QtFatalMsg) {
        t_capture->append({type, text});
        return;
    }
    QtMessageHandler previous;
    {
        QMutexLocker lock(&g_handlerMutex);
        previous = g_previousHandler;
    }
    if (previous) {
        previous(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
        std::fflush(stderr);
    }
}

class MessageCapture
{
public:
    MessageCapture()
    {
        QMutexLocker lock(&g_handlerMutex);
        if (g_handlerUsers++ == 0)
            g_previousHandler = qInstallMessageHandler(captureHandler);
        t_capture = &messages;
    }
    ~MessageCapture()
    {
        t_capture = nullptr;
        QMutexLocker lock(&g_handlerMutex);
        if (--g_handlerUsers == 0)
            qInstallMessageHandler(g_previousHandler);
    }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QList<DecoderMessage> messages;
};

bool mentionsOutOfMemory(const QList<DecoderMessage> &messages)
{
    for (const DecoderMessage &m : messages) {
        if (m.text.contains(QLatin1String("out of memory"), Qt::CaseInsensitive)
            || m.text.contains(QLatin1String("Insufficient memory"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool mentionsLostData(const QList<DecoderMessage> &messages)
{
    for (const DecoderMessage &m : messages) {
        if (MedicalImageReader::reportsLostData(m.text))
            return true;
    }
    return false;
}

bool isHarmlessNote(const QString &text)
{
    return text.contains(QLatin1String("extraneous bytes before marker"));
}

// Bytes skipped before a marker are harmless in the header, which reading the size takes in
// whole. Once the scans are decoded they are entropy-coded data the decoder could not use: a
// damaged scan that ended early, its pixels invented.
bool skippedScanData(const QList<DecoderMessage> &messages, int firstScanMessage)
{
    for (int i = firstScanMessage; i < messages.size(); ++i) {
        if (isHarmlessNote(messages.at(i).text))
            return true;
    }
    return false;
}

#ifdef Q_OS_LINUX
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

struct MappedPixels
{
    void *base;
    size_t length;
};

void unmapPixels(void *info)
{
    auto *mapping = static_cast<MappedPixels *>(info);
    munmap(mapping->base, mapping->length);
    delete mapping;
}
#endif

// The image the decoder writes into, when it can be made cheaper to fill than Qt's own: the
// JPEG reader keeps an image of the right size and format that it is handed. Fresh memory costs
// a page fault per 4 KiB on first touch, about as much as the decoding of a large picture itself;
// on Linux the pixels get their own mapping in 2 MiB pages, all faulted in one call before the
// decoder starts. A null image (no gain known for the format, or no memory) lets the reader
// allocate as usual, so its own out-of-memory handling stays in force.
QImage decodeTarget(const QSize &size, QImage::Format format)
{
#ifdef Q_OS_LINUX
    if (format != QImage::Format_RGB32 && format != QImage::Format_Grayscale8)
        return QImage();
    const int depth = format == QImage::Format_RGB32 ? 4 : 1;
    const qint64 bytesPerLine = (qint64(size.width()) * depth + 3) / 4 * 4;
    const qint64 bytes = bytesPerLine * size.height();
    if (bytes <= 0 || bytesPerLine > std::numeric_limits<int>::max())
        return QImage();
    const size_t hugePage = size_t(2) << 20;
    const size_t length = size_t(bytes) + hugePage;
    void *base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return QImage();
    auto *pixels
            = reinterpret_cast<uchar *>((reinterpret_cast<uintptr_t>(base) + hugePage - 1) & ~(hugePage - 1));
    // Both are hints: without huge pages or the populate call the pixels fault in as they are
    // written, as with Qt's own allocation.
    madvise(pixels, size_t(bytes), MADV_HUGEPAGE);
    madvise(pixels, size_t(bytes), MADV_POPULATE_WRITE);
    auto *mapping = new MappedPixels {base, length};
    QImage image(pixels, size.width(), size.height(), int(bytesPerLine), format, unmapPixels, mapping);
    if (image.isNull()) {
        unmapPixels(mapping);
        return QImage();
    }
    return image;
#else
    Q_UNUSED(size);
    Q_UNUSED(format);
    return QImage();
#endif
}

} // namespace

bool MedicalImageReader::reportsLostData(const QString &decoderMessage)
{
    if (isHarmlessNote(decoderMessage))
        return false;
    return decoderMessage.contains(QLatin1String("Corrupt JPEG data"))
            || decoderMessage.contains(QLatin1String("Premature end of JPEG file"))
            || decoderMessage.contains(QLatin1String("Inconsistent progression sequence"));
}

MedicalImageReader::Result MedicalImageReader::read(const QString &path)
{
    Result result;
    const QFileInfo info(path);
    const QString name = info.fileName().isEmpty() ? path : info.fileName();
    auto fail = [&result](Error error, const QString &message) {
        result.image = QImage();
        result.error = error;
        result.message = message;
        return result;
    };

    if (!info.exists() || !info.isFile())
        return fail(Error::Unreadable, tr("无法读取医学影像“%1”：文件不存在或不是文件！").arg(name));
    if (info.size() == 0)
        return fail(Error::Unreadable, tr("无法读取医学影像“%1”：文件为空！").arg(name));
    if (DicomImageReader::recognises(path))
        return DicomImageReader::read(path);

    MessageCapture capture;
    auto keepMessages = [&result, &capture]() {
        result.decoderMessages.clear();
        for (const DecoderMessage &m : capture.messages)
            result.decoderMessages.append(m.text);
    };

    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        keepMessages();
        if (!reader.canRead())
            return fail(Error::Unreadable, tr("无法读取医学影像“%1”：不是可识别的图像文件！").arg(name));
        return fail(Error::Unreadable, tr("无法读取医学影像“%1”：图像尺寸无效或文件头不完整！").arg(name));
    }
    const qint64 pixels = qint64(size.width()) * qint64(size.height());
    if (pixels > maxPixels) {
        keepMessages();
        return fail(Error::TooLarge,
                    tr("医学影像“%1”过大（%2 × %3 像素），超过%4百万像素的上限，无法加载！")
                            .arg(name)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(maxPixels / 1000000));
    }

    const int firstScanMessage = capture.messages.size();
    QImage image;
    bool decoded = false;
    bool allocationFailed = false;
    try {
        image = decodeTarget(size, reader.imageFormat());
        decoded = reader.read(&image);
    } catch (const std::bad_alloc &) {
        decoded = false;
        allocationFailed = true;
        image = QImage();
    }
    keepMessages();

    if (!decoded || image.isNull()) {
        if (allocationFailed || mentionsOutOfMemory(capture.messages))
            return fail(Error::OutOfMemory,
                        tr("内存不足，无法加载医学影像“%1”（%2 × %3 像素）！")
                                .arg(name)
                                .arg(size.width())
                                .arg(size.height()));
        if (mentionsLostData(capture.messages))
            return fail(Error::Damaged, tr("医学影像“%1”已损坏，无法加载！").arg(name));
        return fail(Error::Unreadable, tr("无法读取医学影像“%1”：图像数据无法解码！").arg(name));
    }
    if (mentionsLostData(capture.messages) || skippedScanData(capture.messages, firstScanMessage))
        return fail(Error::Damaged, tr("医学影像“%1”已损坏（数据不完整或有误），无法加载！").arg(name));

    result.image = std::move(image);

    // Notes the decoder made about a good image are not ours to judge: they go on to the handler
    // as they came, except the ones known to lose no pixels.
    const QList<DecoderMessage> notes = capture.messages;
    t_capture = nullptr;
    for (const DecoderMessage &m : notes) {
        if (isHarmlessNote(m.text))
            continue;
        const QByteArray text = m.text.toLocal8Bit();
        QMessageLogger logger;
        if (m.type == QtDebugMsg)
            logger.debug("%s", text.constData());
        else if (m.type == QtInfoMsg)
            logger.info("%s", text.constData());
        else if (m.type == QtCriticalMsg)
            logger.critical("%s", text.constData());
        else
            logger.warning("%s", text.constData());
    }
    return result;
}
