#pragma once

#include <QImage>

// The program's icons and indicators, drawn with QPainter at their final pixel sizes so that
// strokes sit on the pixel grid where it matters.
namespace Icons {

enum class Look { Normal, Pressed, Disabled };

QImage logo(int size);
QImage openFolder(int size);
QImage saveDisk(int size);
QImage about(int size);
QImage help(int size);

// Title-bar buttons; hover is the brighter variant.
QImage closeButton(int size, bool hover);
QImage maxButton(int size, bool hover);
QImage minButton(int size, bool hover);

QImage arrowDown(int size);

QImage checkBox(int size, Qt::CheckState state, Look look);
QImage radioButton(int size, bool checked, Look look);

} // namespace Icons
