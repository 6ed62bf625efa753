#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

// Small drawing helpers shared by the icon, board and radiograph painters.
namespace Paint {

// A transparent, premultiplied ARGB canvas.
QImage canvas(int width, int height);

// A painter with antialiasing and smooth pixmap transforms on, as every resource image is drawn.
void prepare(QPainter &p);

// Box blur of the alpha-premultiplied image, applied `passes` times (three passes approximate a
// Gaussian); used for soft shadows.
QImage blurred(const QImage &image, int radius, int passes = 3);

} // namespace Paint
