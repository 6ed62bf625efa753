#include "workspace/reopen/RecordReopen.h"

#include "items/PictureGraphicItem.h"
#include "workspace/pictures/ImageOpening.h"
#include "workspace/pictures/MedicalImageReader.h"
#include "workspace/record/PictureChooserDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <future>
#include <system_error>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("RecordReopen", text);
}

} // namespace

bool RecordReopen::readPictures(const ReopenRequest &request, Pictures *pictures, QString *refusal,
                                const std::function<void(const QString &)> &status)
{
    // The three files are read side by side, the decoder being the cost of reopening; the first
    // as a picture is opened, with the window going on and Esc cancelling, the other two on
    // threads of their own started beside it (a cancel stops them too).
    std::atomic<bool> cancel {false};
    std::array<std::future<MedicalImageReader::Result>, 3> reading;
    std::array<MedicalImageReader::Result, 3> read;
    auto others = [&]() {
        for (size_t n = 1; n < 3; ++n) {
            const QString path = request.paths.at(n);
            try {
                reading.at(n) = std::async(std::launch::async, [path, &cancel]() {
                    return MedicalImageReader::read(path, &cancel);
                });
            } catch (const std::system_error &) {
                // No thread to be had: this one reads it below.
            }
        }
    };
    read.at(0) = ImageOpening::read(request.paths.at(0), others, status);
    if (read.at(0).error == MedicalImageReader::Error::Cancelled)
        cancel = true;
    for (size_t n = 1; n < 3; ++n) {
        if (reading.at(n).valid())
            read.at(n) = reading.at(n).get();
        else if (!cancel)
            read.at(n) = MedicalImageReader::read(request.paths.at(n));
    }
    if (cancel) {
        *refusal = read.at(0).message;
        return false;
    }

    Pictures made;
    for (size_t n = 0; n < 3; ++n) {
        MedicalImageReader::Result &loaded = read.at(n);
        const ReopenPlan::Picture &saved = request.plan.pictures.at(n);
        if (!loaded.isOk()) {
            *refusal = request.cannotReopen(loaded.message);
            return false;
        }
        if (loaded.image.size() != saved.sourceSize) {
            *refusal = request.cannotReopen(tr("第%1张影像 %2 为 %3 × %4 像素，保存时为 %5 × %6 像素")
                                                    .arg(n + 1)
                                                    .arg(QDir::toNativeSeparators(request.paths.at(n)))
                                                    .arg(loaded.image.width())
                                                    .arg(loaded.image.height())
                                                    .arg(saved.sourceSize.width())
                                                    .arg(saved.sourceSize.height()));
            return false;
        }
        auto item = std::make_unique<PictureGraphicItem>();
        // As the row's check places it: the rectangle from the position, turned about its centre.
        const double w = saved.size.width();
        const double h = saved.size.height();
        item->setAngle(saved.angle, QPointF(w * 0.5, h * 0.5));
        item->setRect(QRectF(0, 0, w, h), true);
        item->setImage(std::move(loaded.image));
        item->setDetails(loaded.details);
        item->setDisplaySettings(saved.display);
        item->setPos(saved.pos);
        made.at(n) = std::move(item);
    }
    *pictures = std::move(made);
    return true;
}

QString RecordReopen::choosePicture(QWidget *parent, int number, const QString &file, const QString &sha256)
{
    PictureChooserDialog dialog(parent, number, file, sha256);
    return dialog.exec() == QDialog::Accepted ? dialog.chosenFile() : QString();
}
