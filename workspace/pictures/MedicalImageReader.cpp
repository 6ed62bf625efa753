/*
 * Loads a picture file into a QImage, or gives an Error kind with a message that names the file.
 * The path is checked and the file opened once; then DICOM is tried first, JPEG by its first two
 * bytes next, and Qt's readers take the rest. The DICOM reader gets the path, while the other two
 * share the open QFile and need it still at its start.
 */
#include "workspace/pictures/MedicalImageReader.h"

#include "workspace/pictures/DicomImageReader.h"
#include "workspace/pictures/JpegDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <memory>
#include <new>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using Result = MedicalImageReader::Result;
using Error = MedicalImageReader::Error;

// Leaves the image unset. Successful reads never set error, so they rely on its default in Result.
Result failure(Error error, const QString &message, const QStringList &decoderMessages = {})
{
    Result result;
    result.error = error;
    result.message = message;
    result.decoderMessages = decoderMessages;
    return result;
}

// A default QSize is -1 × -1 and so not valid, which picks the text without dimensions; the JPEG
// path passes one when memory ran out before the header was read.
QString outOfMemory(const QString &name, const QSize &size)
{
    if (size.isValid())
        return MedicalImageReader::tr("内存不足，无法加载医学影像“%1”（%2 × %3 像素）！")
                .arg(name)
                .arg(size.width())
                .arg(size.height());
    return MedicalImageReader::tr("内存不足，无法加载医学影像“%1”！").arg(name);
}

QString tooLarge(const QString &name, const QSize &size)
{
    return MedicalImageReader::tr("医学影像“%1”过大（%2 × %3 像素），超过%4百万像素的上限，无法加载！")
            .arg(name)
            .arg(size.width())
            .arg(size.height())
            .arg(MedicalImageReader::maxPixels / 1000000);
}

// Opens the file for reading and, when it cannot, tells whether permission was the reason. On Unix
// the open itself answers, for the user the process runs as.
bool openForReading(QFile &file, bool *denied)
{
#ifdef Q_OS_UNIX
    // O_CLOEXEC keeps the descriptor from leaking into programs this process starts.
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *denied = errno == EACCES || errno == EPERM;
        return false;
    }
    // Once this succeeds the QFile owns the descriptor and closes it; until then it has to be
    // closed by hand.
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    *denied = false;
    return false;
#else
    if (file.open(QIODevice::ReadOnly))
        return true;
    *denied = !QFileInfo(file.fileName()).isReadable();
    return false;
#endif
}

} // namespace

MedicalImageReader::Result MedicalImageReader::read(const QString &path, const std::atomic<bool> *cancel)
{
    const QFileInfo info(path);
    // A path ending in a slash, such as "a/b/", has an empty file name, so the message shows the
    // whole path instead.
    const QString name = info.fileName().isEmpty() ? path : info.fileName();
    try {
        if (!info.exists() || !info.isFile())
            return failure(Error::Unreadable, tr("无法读取医学影像“%1”：文件不存在或不是文件！").arg(name));
        QFile file(path);
        bool denied = false;
        if (!openForReading(file, &denied)) {
            if (denied)
                return failure(Error::Unreadable,
                               tr("无法读取医学影像“%1”：没有读取该文件的权限！").arg(name));
            return failure(Error::Unreadable,
                           tr("无法读取医学影像“%1”：文件无法打开（%2）！").arg(name, file.errorString()));
        }
        if (file.size() == 0)
            return failure(Error::Unreadable, tr("无法读取医学影像“%1”：文件为空！").arg(name));
        // Asked before the JPEG test because a DICOM file opens with a 128-byte preamble that may
        // hold anything, ff d8 included.
        if (DicomImageReader::recognises(path))
            return DicomImageReader::read(path, cancel);
        // peek() leaves the position at 0, so whichever reader follows sees the file from its
        // first byte.
        if (JpegDecoder::isJpeg(file.peek(2)))
            return readJpeg(file, name);
        return readWithQt(file, name);
    } catch (const std::bad_alloc &) {
        // The exception may come from any step above, so no size is known here.
        return failure(Error::OutOfMemory, outOfMemory(name, QSize()));
    }
}

// Maps each decoder outcome to an Error and a message. The size refusal counts in units of 2^20
// bytes, so the 4 GiB bound reads as 4096.
MedicalImageReader::Result MedicalImageReader::readJpeg(QFile &file, const QString &name)
{
    // Refused before a byte is read; within the bound only the image data is read, never what
    // follows its end marker.
    if (file.size() > JpegDecoder::maxFileBytes)
        return failure(Error::TooLarge,
                       tr("医学影像“%1”的文件过大（%2 MB），超过%3 MB的上限，无法加载！")
                               .arg(name)
                               .arg(file.size() >> 20)
                               .arg(JpegDecoder::maxFileBytes >> 20));
    JpegDecoder decoder(&file, maxPixels, maxDecoderMemory);
    JpegDecoder::Result decoded = decoder.decode();
    // To the decoder a failed device read looks like the end of the data and would come out as
    // Damaged; the file's own error state tells a bad read from a bad picture.
    if (decoded.outcome != JpegDecoder::Outcome::Decoded && file.error() != QFileDevice::NoError)
        return failure(Error::Unreadable,
                       tr("无法读取医学影像“%1”：文件无法打开（%2）！").arg(name, file.errorString()));
    using Outcome = JpegDecoder::Outcome;
    switch (decoded.outcome) {
    case Outcome::Decoded: {
        Result result;
        result.image = std::move(decoded.image);
        // Kept on success too, since the decoder records warnings that lose nothing.
        result.decoderMessages = decoded.messages;
        return result;
    }
    case Outcome::NoHeader:
        return failure(Error::Unreadable, tr("无法读取医学影像“%1”：图像尺寸无效或文件头不完整！").arg(name),
                       decoded.messages);
    case Outcome::Unsupported:
        return failure(Error::Unreadable, tr("无法读取医学影像“%1”：图像数据无法解码！").arg(name),
                       decoded.messages);
    case Outcome::Damaged:
        return failure(Error::Damaged, tr("医学影像“%1”已损坏（数据不完整或有误），无法加载！").arg(name),
                       decoded.messages);
    case Outcome::TooManyScans:
        return failure(Error::TooManyScans,
                       tr("医学影像“%1”的扫描段超过%2个的上限，可能已损坏，无法加载！")
                               .arg(name)
                               .arg(JpegDecoder::maxScans),
                       decoded.messages);
    case Outcome::TooLarge:
        return failure(Error::TooLarge, tooLarge(name, decoded.size), decoded.messages);
    case Outcome::OutOfMemory:
        return failure(Error::OutOfMemory, outOfMemory(name, decoded.size), decoded.messages);
    }
    // Every case above returns, so this is reached only by a value outside the enumerators.
    return failure(Error::Unreadable, tr("无法读取医学影像“%1”：图像数据无法解码！").arg(name));
}

MedicalImageReader::Result MedicalImageReader::readWithQt(QFile &file, const QString &name)
{
    QImageReader reader(&file);
    const QSize size = reader.size();
    // The size is asked before decoding, so a format whose handler cannot tell it in advance is
    // refused as well; canRead() only chooses between the two messages.
    if (!size.isValid() || size.isEmpty()) {
        if (!reader.canRead())
            return failure(Error::Unreadable, tr("无法读取医学影像“%1”：不是可识别的图像文件！").arg(name));
        return failure(Error::Unreadable, tr("无法读取医学影像“%1”：图像尺寸无效或文件头不完整！").arg(name));
    }
    // Widened before multiplying: 65536 × 65536 is 4294967296, too much for a 32-bit int. Exactly
    // maxPixels still passes.
    if (qint64(size.width()) * qint64(size.height()) > maxPixels)
        return failure(Error::TooLarge, tooLarge(name, size));

    // Qt's readers fill an image of the right size and format that they are handed, so the one
    // allocation is made here, where a failure is known to be a want of memory.
    QImage image;
    // When the handler cannot name its format beforehand, image stays null and read() allocates
    // it.
    if (reader.imageFormat() != QImage::Format_Invalid) {
        image = QImage(size, reader.imageFormat());
        if (image.isNull())
            return failure(Error::OutOfMemory, outOfMemory(name, size));
    }
    if (!reader.read(&image) || image.isNull())
        return failure(Error::Unreadable, tr("无法读取医学影像“%1”：图像数据无法解码！").arg(name));
    Result result;
    result.image = std::move(image);
    return result;
}
