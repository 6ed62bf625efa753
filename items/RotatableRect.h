#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <array>
#include <optional>

// A rectangle in item coordinates turned by a whole-degree angle (clockwise on screen) about a
// rotation centre, with the zones derived from it: the rotated outline, four 8-wide edge strips,
// an inner area and a 20 x 20 rotation grip above the top edge. The picture and the line item
// share it; what differs between them (zone order of a press, how an edge drag changes the
// rectangle, the margin of the bounding rectangle) is the Behaviour they pass in.
// Non-finite input is refused everywhere, so no NaN reaches an item's geometry.
class RotatableRect
{
public:
    enum DragMode {
        DragNone = 0,
        DragLeft = 1,
        DragTop = 2,
        DragRight = 3,
        DragBottom = 4,
        DragMove = 6,
        DragRotate = 7
    };
    enum class Zone { None, Grip, Inner, Left, Top, Right, Bottom };
    using ZoneOrder = std::array<Zone, 6>;

    enum class EdgeRule {
        // The dragged edge lands at distance d from the opposite edge's old place and the
        // opposite edge moves the other way: the rectangle grows about its centre (picture).
        Symmetric,
        // The opposite edge stays where it is on screen (line).
        OppositeFixed,
    };

    struct Behaviour
    {
        ZoneOrder pressOrder;
        EdgeRule edgeRule;
        double boundsMargin; // added on every side of the outline's bounding rectangle
    };
    static Behaviour pictureBehaviour();
    static Behaviour lineBehaviour();
    // The order in which the picture's hover picks its cursor.
    static ZoneOrder pictureHoverOrder();

    static constexpr double StripWidth = 8;
    static constexpr double GripSize = 20;
    static constexpr double GripDistance = 20;
    static constexpr double MinimumEdgeDistance = 16;

    explicit RotatableRect(const Behaviour &behaviour);

    // Stores the rectangle, recentres the rotation centre on it when asked, rebuilds the zones.
    // Returns false (and changes nothing) for a non-finite rectangle.
    bool setRect(const QRectF &rect, bool recentre);
    // Stores angle and centre without a rebuild; callers follow with setRect or rebuild().
    bool setAngle(double angle, const QPointF &centre);
    void rebuild();

    QRectF rect() const;
    double angle() const;
    QPointF rotationCentre() const;
    QPolygonF outline() const;
    QRectF zoneRect(Zone zone) const;
    QPolygonF zonePolygon(Zone zone) const;
    QRectF boundingRect() const;

    // First zone of the order whose polygon holds p (winding rule); Zone::None when none does.
    Zone zoneAt(const QPointF &p, const ZoneOrder &order) const;
    DragMode pressMode(const QPointF &p) const;
    static DragMode dragModeOf(Zone zone);

    // Drag steps; m is the pointer in item coordinates. Each returns whether it changed anything.
    bool edgeDrag(DragMode mode, const QPointF &m);
    bool rotateTo(const QPointF &m);
    // The move step leaves the rectangle alone; it only recentres and rebuilds.
    void recentre();
    // Moves rectangle and rotation centre by offset; the outline moves with them, unturned.
    void translate(const QPointF &offset);

    // One step of the drag that a press at pressPos chose as mode, with the pointer now at m (both
    // item coordinates): the geometry afterwards and how far the item itself moves. The items'
    // move handlers apply it as it comes. Nothing when the step does not apply (an edge step the
    // rules refuse, a non-finite pointer, DragNone).
    struct DragStep;
    std::optional<DragStep> dragStep(DragMode mode, const QPointF &m, const QPointF &pressPos) const;

    // Centre of the grip circle the picture draws while hovered, from the top edge P0 P1.
    QPointF gripMarkCentre() const;

    static QPointF rotatePoint(const QPointF &p, const QPointF &centre, double angleDegrees);
    static QPolygonF rotatedPolygon(const QRectF &r, const QPointF &centre, double angleDegrees);

private:
    Behaviour m_behaviour;
    double m_angle = 0;
    QRectF m_rect;
    QPointF m_centre;
    QPolygonF m_outline;
    std::array<QRectF, 7> m_zoneRects;
    std::array<QPolygonF, 7> m_zonePolygons;
};

struct RotatableRect::DragStep
{
    RotatableRect geometry;
    QPointF moveBy; // change of the item's position; zero but for a move
};
