#include "MedicalImageReader.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMessageLogger>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <new>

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

    QImage image;
    bool decoded = false;
    bool allocationFailed = false;
    try {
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
    if (mentionsLostData(capture.messages))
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
