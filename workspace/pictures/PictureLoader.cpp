/*
 * Turns a path into a sized picture item or a refusal. The read comes first, its decoder messages
 * are logged whether or not it succeeded, and only a good image goes on into an item.
 */
#include "workspace/pictures/PictureLoader.h"

#include "items/PictureGraphicItem.h"
#include "workspace/pictures/ImageOpening.h"
#include "workspace/pictures/MedicalImageReader.h"

#include <QFileInfo>

Q_LOGGING_CATEGORY(lcDecoder, "tarnwick.decoder", QtWarningMsg)

PictureLoader::Loaded PictureLoader::load(const QString &path, const std::function<void()> &beside,
                                          const std::function<void(const QString &)> &status)
{
    Loaded loaded;
    loaded.file = QFileInfo(path).absoluteFilePath();
    // Calling an empty std::function throws, so callbacks left at their defaults become ones that
    // do nothing.
    MedicalImageReader::Result read = ImageOpening::read(
            path, beside ? beside : [] {}, status ? status : [](const QString &) {});
    for (const QString &message : qAsConst(read.decoderMessages))
        qCInfo(lcDecoder).noquote() << path << ':' << message;
    if (!read.isOk()) {
        loaded.refusal = read.message;
        loaded.cancelled = read.error == MedicalImageReader::Error::Cancelled;
        return loaded;
    }
    // Taken before the image is moved away below; whole-number division turns 1003 pixels into 200
    // units.
    const int width = read.image.width();
    const int height = read.image.height();
    loaded.item = std::make_unique<PictureGraphicItem>();
    loaded.item->setRect(QRectF(0, 0, width / 5, height / 5), true);
    // The decoded buffer moves into the item; no full-size copy is made on the way.
    loaded.item->setImage(std::move(read.image));
    loaded.item->setDetails(read.details);
    return loaded;
}
