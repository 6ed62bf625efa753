#include "workspace/pictures/PictureLoader.h"

#include "MedicalImageReader.h"
#include "PictureGraphicItem.h"

#include <QApplication>
#include <QFileInfo>

#include <future>
#include <system_error>

Q_LOGGING_CATEGORY(lcDecoder, "tarnwick.decoder", QtWarningMsg)

namespace {
// Shows the busy cursor for as long as it lives, whichever way the load ends.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

MedicalImageReader::Result readBeside(const QString &path, const std::function<void()> &beside)
{
    std::future<MedicalImageReader::Result> reading;
    try {
        reading = std::async(std::launch::async, [path]() { return MedicalImageReader::read(path); });
    } catch (const std::system_error &) {
    }
    if (beside)
        beside();
    return reading.valid() ? reading.get() : MedicalImageReader::read(path);
}
} // namespace

PictureLoader::Loaded PictureLoader::load(const QString &path, const std::function<void()> &beside)
{
    Loaded loaded;
    loaded.file = QFileInfo(path).absoluteFilePath();
    BusyCursor busy;
    MedicalImageReader::Result read = readBeside(path, beside);
    for (const QString &message : qAsConst(read.decoderMessages))
        qCInfo(lcDecoder).noquote() << path << ':' << message;
    if (!read.isOk()) {
        loaded.refusal = read.message;
        return loaded;
    }
    const int width = read.image.width();
    const int height = read.image.height();
    loaded.item = std::make_unique<PictureGraphicItem>();
    loaded.item->setRect(QRectF(0, 0, width / 5, height / 5), true);
    // The decoded buffer moves into the item; no full-size copy is made on the way.
    loaded.item->setImage(std::move(read.image));
    loaded.item->setDetails(read.details);
    return loaded;
}
