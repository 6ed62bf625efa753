#pragma once

#include "items/PictureGraphicItem.h"

// The benchmarks' baseline: a picture item whose paint rescales the whole pixmap to the item size
// on every paint and draws the result, as the first version of the picture did. Everything but
// paint is the real item's.
class NaivePictureItem : public PictureGraphicItem
{
public:
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};
