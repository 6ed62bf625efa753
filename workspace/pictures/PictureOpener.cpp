#include "workspace/pictures/PictureOpener.h"

#include "items/PictureGraphicItem.h"
#include "workspace/pictures/PictureLoader.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QUrl>

PictureOpener::PictureOpener(const Parts &parts, QObject *parent)
    : QObject(parent)
    , p(parts)
{
}

PictureOpener::~PictureOpener() = default;

void PictureOpener::chooseAndOpen()
{
    if (!p.hasRoom())
        return;
    // The dialog QFileDialog::getOpenFileName shows, kept beyond its answer so that it can be
    // taken down while the file is read. Its texts keep the frame's translation context.
    auto dialog = std::make_unique<QFileDialog>(
            p.window, QCoreApplication::translate("OpertaionFrame", "选择医学影像"), QStringLiteral("."),
            QCoreApplication::translate("OpertaionFrame",
                                        "影像文件 files(*.jpg);;DICOM 影像 (*.dcm *.dicom);;所有文件 (*)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setSupportedSchemes({QStringLiteral("file")});
    if (dialog->exec() != QDialog::Accepted)
        return;
    const QUrl url = dialog->selectedUrls().value(0);
    const QString path = url.isLocalFile() || url.isEmpty() ? url.toLocalFile() : url.toString();
    if (path.isEmpty())
        return;
    open(path, std::move(dialog));
}

PictureOpener::Outcome PictureOpener::open(const QString &path)
{
    return p.hasRoom() ? open(path, nullptr) : Outcome::NoRoom;
}

PictureOpener::Outcome PictureOpener::open(const QString &path, std::unique_ptr<QFileDialog> dialog)
{
    // Taking the dialog down saves its settings and waits for its file system thread, often
    // 10-20 ms; done beside the decode, the picture does not wait for it.
    // The window goes on while the file is read, and Esc cancels the read.
    PictureLoader::Loaded loaded = PictureLoader::load(
            path, [&dialog]() { dialog.reset(); }, [this](const QString &text) { p.tip(1, text); });
    if (!loaded.item) {
        p.tip(loaded.cancelled ? 1 : 0, loaded.refusal);
        return Outcome::Refused;
    }
    p.place(std::move(loaded.item), loaded.file);
    return Outcome::Placed;
}
