/*
 * A QPainter opened on a PaintRecorder draws through its RecordingPaintEngine, which appends one
 * PaintOp per primitive and renders nothing. The painter reports state changes through
 * updateState() ahead of the primitives they affect, and make() copies the stored pen, brush and
 * transform into each operation. Tests call recordPaint() first and then read the recorder with
 * ops() or all(), in drawing order. Nothing here clears the list, so a second run on the same
 * recorder adds to the first.
 */
#pragma once

// A paint device that records what an item's paint() asks for, in the painter's own (item)
// coordinates, so tests can check where lines, labels and shapes go without reading pixels.

#include <QBrush>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QString>
#include <QTransform>
#include <QVector>

#include <climits>

struct PaintOp
{
    // Tells which of the geometry fields below was filled; the others keep their empty defaults.
    // Pen, brush and transform are filled for each kind.
    enum Kind { Line, Rect, Ellipse, Point, Polygon, Pixmap, Image, Text };
    Kind kind;
    QLineF line;
    QRectF rect; // Rect, Ellipse, Pixmap/Image target
    QPointF point; // Point, Text baseline start
    QPolygonF polygon;
    QString text;
    QPen pen;
    QBrush brush;
    QTransform transform;
};

class RecordingPaintEngine : public QPaintEngine
{
public:
    RecordingPaintEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    using QPaintEngine::drawEllipse;
    using QPaintEngine::drawLines;
    using QPaintEngine::drawPoints;
    using QPaintEngine::drawPolygon;
    using QPaintEngine::drawRects;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // The flags name only what changed since the last call, so the members must keep the older
    // values for the rest.
    void updateState(const QPaintEngineState &s) override
    {
        if (s.state() & DirtyPen)
            m_pen = s.pen();
        if (s.state() & DirtyBrush)
            m_brush = s.brush();
        if (s.state() & DirtyTransform)
            m_transform = s.transform();
    }

    void drawLines(const QLineF *lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            PaintOp op = make(PaintOp::Line);
            op.line = lines[i];
            ops << op;
        }
    }
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            PaintOp op = make(PaintOp::Rect);
            op.rect = rects[i];
            ops << op;
        }
    }
    void drawEllipse(const QRectF &r) override
    {
        PaintOp op = make(PaintOp::Ellipse);
        op.rect = r;
        ops << op;
    }
    void drawPoints(const QPointF *points, int count) override
    {
        for (int i = 0; i < count; ++i) {
            PaintOp op = make(PaintOp::Point);
            op.point = points[i];
            ops << op;
        }
    }
    // Polylines arrive here as well; the mode is dropped, so they are recorded as Polygon like
    // closed shapes.
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override
    {
        PaintOp op = make(PaintOp::Polygon);
        for (int i = 0; i < count; ++i)
            op.polygon << points[i];
        ops << op;
    }
    void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override
    {
        PaintOp op = make(PaintOp::Pixmap);
        op.rect = r;
        ops << op;
    }
    void drawImage(const QRectF &r, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
    {
        PaintOp op = make(PaintOp::Image);
        op.rect = r;
        ops << op;
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        PaintOp op = make(PaintOp::Text);
        op.point = p;
        op.text = item.text();
        ops << op;
    }

    // Public so that PaintRecorder can read it; the order is the order of the draw calls.
    QVector<PaintOp> ops;

private:
    PaintOp make(PaintOp::Kind kind) const
    {
        PaintOp op;
        op.kind = kind;
        op.pen = m_pen;
        op.brush = m_brush;
        op.transform = m_transform;
        return op;
    }

    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;
};

class PaintRecorder : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return &m_engine; }

    QVector<PaintOp> ops(PaintOp::Kind kind) const
    {
        QVector<PaintOp> out;
        for (const PaintOp &op : m_engine.ops) {
            if (op.kind == kind)
                out << op;
        }
        return out;
    }
    const QVector<PaintOp> &all() const { return m_engine.ops; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmHeight:
            return 4000;
        case PdmWidthMM:
        case PdmHeightMM:
            // Agrees with the other answers: 4000 pixels at 96 dots per inch are 4000 / 96 * 25.4
            // = 1058 mm.
            return 1058;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // The scaled query wants the ratio as a fixed-point number, so a ratio of 1 is the
            // scale itself.
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    // Mutable because paintEngine() is const but has to return a pointer the painter can write
    // through.
    mutable RecordingPaintEngine m_engine;
};

// Runs item->paint() once on a recorder; the painter starts with the identity transform, so every
// recorded coordinate is in item coordinates.
template<typename Item> inline void recordPaint(Item *item, PaintRecorder &recorder)
{
    QPainter painter(&recorder);
    // Option and widget are null, so this suits only items whose paint() does not read them. The
    // painter ends when the function returns, which leaves the recorder free for another run.
    item->paint(&painter, nullptr, nullptr);
}
