#pragma once

#include <QFlags>
#include <QMap>
#include <QPointF>

#include <array>
#include <optional>

// One measurement as plain data, with no widget or scene in it: the two landmarks (the handles'
// centres), the reference line through them, the points P1 and P2, and what follows from them,
// P3 = P1 + t (P2 - P1) where the reference line crosses the line P1P2 and the ratio
// |P1P3| / |P1P2| = |t|. The workspace frame keeps its scene items in step with it; undo steps
// hold copies of it.
//
// Every position is in scene coordinates (y down), exact as the item carries it. Pictures are
// named by their index in the load order (0, 1, 2); a picture's source pixels are reached
// through PictureGraphicItem::mapSceneToSource. Sizes are scene units; sensitivities are per
// scene unit unless a name says per pixel (screen pixels at a zoom the caller passes).
class Measurement
{
public:
    // Explicit, rather than implied by how many things exist. Closed: P2 was placed but gives no
    // ratio (P1 on P2, or no single crossing); a correction that makes it valid gives Done.
    enum class State { NoLandmark, OneLandmark, TwoLandmarks, LineLaid, P1Placed, Done, Closed };
    // Why the measurement is Closed.
    enum class Refusal { None, SamePoint, NoCrossing };
    enum Warning {
        NoWarning = 0,
        BeforeP1 = 0x1, // t < 0: P3 on the far side of P1
        BeyondP2 = 0x2, // t > 1: P3 on the far side of P2
        ShallowCrossing = 0x4, // the lines cross at less than ShallowAngle degrees
        Sensitive = 0x8, // one screen pixel on one point moves the ratio by more than SensitivityLimit
    };
    Q_DECLARE_FLAGS(Warnings, Warning)

    static constexpr double ShallowAngle = 10; // degrees
    static constexpr double SensitivityLimit = 0.01; // ratio change per screen pixel
    static constexpr double HandleDiameter = 20; // of a new handle

    struct Landmark
    {
        int picture = -1;
        QPointF pos;
        double diameter = HandleDiameter;
        // Exact, not QPointF's fuzzy comparison: a redo must give back the same doubles.
        bool operator==(const Landmark &o) const;
    };

    struct Point
    {
        int picture = -1; // the picture the pick landed on (or the last drag ended on); -1 none
        QPointF pos;
        bool operator==(const Point &o) const;
    };

    // What two landmarks and two points give.
    struct Crossing
    {
        QPointF p3;
        double t = 0; // signed place of P3 along P1 -> P2
        double ratio = 0; // |P1P3| / |P1P2|, as shown
        double angle = 90; // degrees, [0, 90]
        // |dt| per scene unit moved, for the first landmark, the last landmark, P1 and P2.
        std::array<double, 4> sensitivity {};

        // The largest change of the ratio for a one-pixel move of any one point, when a pixel
        // spans sceneUnitsPerPixel scene units.
        double ratioChangePerPixel(double sceneUnitsPerPixel) const;
        Warnings warnings(double sceneUnitsPerPixel) const;
    };

    // The crossing of the line through first and last with the line through p1 and p2; empty
    // when there is none or the ratio is not finite.
    static std::optional<Crossing> evaluate(QPointF first, QPointF last, QPointF p1, QPointF p2);

    State state() const;
    Refusal refusal() const;

    // Picks. Each returns whether it changed the measurement; in a state that does not take it,
    // it changes nothing.
    // NoLandmark or OneLandmark: a landmark on the picture, replacing that picture's own.
    bool placeLandmark(int picture, QPointF pos);
    // TwoLandmarks: false, and no line, while the two landmarks share one spot.
    bool layReferenceLine();
    // LineLaid: P1; P1Placed: P2, after which the state is Done or Closed.
    bool placePoint(int picture, QPointF pos);

    // Corrections, in any state that has the thing moved. Done and Closed follow the geometry.
    bool moveLandmark(int picture, QPointF pos);
    bool setLandmarkDiameter(int picture, double diameter);
    // which: 0 for P1, 1 for P2. picture: where the point now lies (-1 when on none).
    bool movePoint(int which, QPointF pos, int picture);
    // Back to NoLandmark.
    void clear();

    // Keyed by picture load index; first() and last() are the line's two ends.
    const QMap<int, Landmark> &landmarks() const;
    std::optional<Point> p1() const;
    std::optional<Point> p2() const;
    // Done only.
    std::optional<Crossing> crossing() const;
    // P1Placed only: what P2 at pointer would give.
    std::optional<Crossing> preview(QPointF pointer) const;

    bool operator==(const Measurement &o) const;
    bool operator!=(const Measurement &o) const { return !(*this == o); }

private:
    void settle();

    State m_state = State::NoLandmark;
    Refusal m_refusal = Refusal::None;
    QMap<int, Landmark> m_landmarks;
    std::array<Point, 2> m_points;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Measurement::Warnings)
