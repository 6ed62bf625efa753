#pragma once

#include <QImage>

// Synthetic radiographs of long bones for trying the program out: projected bone and soft-tissue
// thickness turned into film density, with cortex, marrow, cancellous texture and film grain.
namespace Radiograph {

enum class Subject { Femur, Tibia, Knee };

// A grey-scale picture of 2400 x 3000 pixels.
QImage render(Subject subject);

} // namespace Radiograph
