#pragma once

#include "workspace/basics/DisplaySettings.h"

#include <QImage>
#include <QSizeF>
#include <QString>

// What a picture keeps about its file beyond the 8-bit image it shows: the full-depth grey levels
// for re-windowing, the display the file asks for, and the pixel spacing for the measurement
// record. A JPEG picture has the defaults: no levels, the full 0-255 range, no spacing.
struct PictureDetails
{
    bool dicom = false;
    // Grey values of the shown frame in source pixels, Format_Grayscale16: index i stands for the
    // value levelFirst + i * levelStep (modality units). Null for 8-bit and colour pictures,
    // which are re-windowed from their 8-bit image.
    QImage levels;
    double levelFirst = 0;
    double levelStep = 1;
    int levelCount = 0;
    // The lowest value is shown white, as MONOCHROME1 asks.
    bool monochrome1 = false;
    // The window the picture is first shown with, in levels units; the dialog starts from it.
    DisplaySettings original;
    // Millimetres per source pixel along x (between columns) and y (between rows); empty when the
    // file does not say.
    QSizeF pixelSpacing;
    QString spacingSource; // the attribute it came from, for the user
    QString spacingTag; // that attribute's tag, "0028,0030" or "0018,1164", for the measurement record
    int frameCount = 1; // frames in the file; the first is shown
    QString windowNote; // what the reader changed about the file's own display, for the load tip
};
