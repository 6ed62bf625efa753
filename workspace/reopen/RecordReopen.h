#pragma once

#include "workspace/record/ReopenRequest.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

class PictureGraphicItem;
class QWidget;

// Reopening a saved row into the workspace, apart from the frame that shows it: the three
// pictures read side by side and made into items placed and shown as the row saved them, and the
// dialog that finds a picture that moved. The frame only takes the items in (OpertaionFrame's
// reopenRecord); nothing here touches the workspace, so a refusal leaves it as it was.
namespace RecordReopen {

using Pictures = std::array<std::unique_ptr<PictureGraphicItem>, 3>;

// The items of the three pictures, each at its saved position, size and angle, with its saved
// display (scene coordinates); false with *refusal naming the picture when one cannot be read,
// has another pixel size than it had, or the user cancelled the read (Esc). status(text) hears
// the status line of a read that takes a while.
bool readPictures(const ReopenRequest &request, Pictures *pictures, QString *refusal,
                  const std::function<void(const QString &)> &status = {});

// Asks the user for a picture that is nowhere to be found, in a dialog that takes only the file
// whose SHA-256 is sha256 and says so for any other; empty when the user gives up.
QString choosePicture(QWidget *parent, int number, const QString &file, const QString &sha256);

} // namespace RecordReopen
