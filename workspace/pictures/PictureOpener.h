#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class PictureGraphicItem;
class QFileDialog;
class QWidget;

// The workspace's way in for a picture: the open button's file dialog, or a path given (a PACS
// retrieval, a test), each read by PictureLoader. The workspace says whether there is room, takes
// the read picture in and is told what to say; a child of the frame, so tests find it.
class PictureOpener : public QObject
{
    Q_OBJECT

public:
    struct Parts
    {
        QWidget *window = nullptr; // the dialog's parent
        // False, having said so, when the places for pictures are taken.
        std::function<bool()> hasRoom;
        // Takes the read picture in (placed at the scene origin); file is its absolute path.
        std::function<void(std::unique_ptr<PictureGraphicItem> item, const QString &file)> place;
        // What the status line says: code 1 information, 0 a refusal.
        std::function<void(int code, const QString &text)> tip;
    };

    PictureOpener(const Parts &parts, QObject *parent);
    ~PictureOpener() override;

    // The open button: refused before any dialog when there is no room; the chosen file is read
    // while the dialog is taken down.
    void chooseAndOpen();
    enum class Outcome {
        Placed,
        Refused, // by the reader, or cancelled by the user; the status line says why
        NoRoom, // the places are taken; the status line says so, the file is not read
    };
    // Reads path as a chosen file is read, with no dialog.
    Outcome open(const QString &path);

private:
    Outcome open(const QString &path, std::unique_ptr<QFileDialog> dialog);

    Parts p;
};
