/*
 * Keeps the scene items of a measurement in step with a session and passes on what the user does
 * to them. sync compares the session's marks with the items held here and makes, moves or retires
 * what differs; reading goes the other way and collects the geometry the items carry now. An item
 * that leaves goes through retire, which cuts its signals before the event loop deletes it. The
 * selection is kept as a Target rather than an item pointer, so the ring finds its item afresh
 * each time. sync does not touch the ring: updateSelectionRing has to follow it for the ring to
 * sit on a moved item.
 */
#include "workspace/scene/MarkLayer.h"

#include "items/LineItem.h"
#include "items/PictureGraphicItem.h"
#include "items/PointItem.h"
#include "items/SelectCircleItem.h"

#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPainterPath>
#include <QPen>

#include <algorithm>

namespace {
const QColor WarningColour(0xFF, 0xB0, 0x00);

// The point is not in a scene yet: sync gives it its position before adding it.
PointItem *makePoint(const QString &label)
{
    auto *point = new PointItem;
    point->setText(label);
    return point;
}
} // namespace

MarkLayer::MarkLayer(QGraphicsScene *scene, QObject *parent)
    : QObject(parent)
    , m_scene(scene)
{
}

MarkLayer::~MarkLayer()
{
    // A deferred delete may not have run yet. Items already gone read as null here, and deleting
    // null does nothing.
    for (const QPointer<QObject> &item : qAsConst(m_retired))
        delete item.data();
}

WorkspaceSession::Geometry MarkLayer::geometryOf(const PictureGraphicItem *item)
{
    // The order of the values has to match the fields of Geometry: restore compares against this
    // and reading hands it to the session.
    return {item->pos(), item->rect(), item->angle(), item->rotationCentre()};
}

WorkspaceSession::Geometry MarkLayer::geometryOf(const LineItem *item)
{
    return {item->pos(), item->rect(), item->angle(), item->rotationCentre()};
}

void MarkLayer::restore(PictureGraphicItem *item, const WorkspaceSession::Geometry &g)
{
    if (geometryOf(item) == g)
        return;
    // A wheel step keeps the angle and centres the turn on the new rectangle: the item's own
    // recentring gives those very doubles, without a second repaint for the angle.
    const QPointF rectCentre(g.rect.x() + g.rect.width() * 0.5, g.rect.y() + g.rect.height() * 0.5);
    // Compared coordinate by coordinate, as QPointF's == is fuzzy. A rectangle at (0, 0) of 100 by
    // 60 takes this path only when the centre is exactly (50, 30) and the angle is unchanged.
    if (g.angle == item->angle() && g.centre.x() == rectCentre.x() && g.centre.y() == rectCentre.y()) {
        item->setPos(g.pos);
        item->setRect(g.rect, true);
        return;
    }
    // Here the centre may lie anywhere, so it is passed with the angle, and the rectangle is set
    // without recentring.
    item->setPos(g.pos);
    item->setAngle(g.angle, g.centre);
    item->setRect(g.rect, false);
}

void MarkLayer::restore(LineItem *item, const WorkspaceSession::Geometry &g)
{
    if (geometryOf(item) == g)
        return;
    item->setPos(g.pos);
    item->setAngle(g.angle, g.centre);
    item->setRect(g.rect, false);
}

template<typename T> void MarkLayer::retire(T *item)
{
    // Disconnected first, so nothing the item sends while it leaves the scene is reported as a
    // user's move.
    disconnect(item, nullptr, this, nullptr);
    if (item->scene())
        m_scene->removeItem(item);
    // Entries whose item has since been deleted are dropped here, which keeps the list from
    // growing with every retirement.
    m_retired.erase(std::remove_if(m_retired.begin(), m_retired.end(),
                                   [](const QPointer<QObject> &r) { return r.isNull(); }),
                    m_retired.end());
    m_retired.append(QPointer<QObject>(item));
    // It may be delivering the event that led here; it goes once that event has returned.
    item->deleteLater();
}

void MarkLayer::retireHandle(int picture)
{
    // take also removes the map entry, so sync finds no handle for the picture and makes one. For
    // a picture without a handle it gives null and nothing happens.
    if (SelectCircleItem *replaced = m_handles.take(picture))
        retire(replaced);
}

LineItem *MarkLayer::makeLine()
{
    auto *line = new LineItem;
    line->setEditable(false);
    return line;
}

// The item is taken by reference: the pointer made or cleared here is the member itself, which
// reading tests for null.
void MarkLayer::placeLine(LineItem *&item, const std::optional<WorkspaceSession::Line> &line,
                          bool connectClicks)
{
    if (!line) {
        if (item) {
            retire(item);
            item = nullptr;
        }
        return;
    }
    if (!item)
        item = makeLine();
    restore(item, line->geometry);
    item->setVisible(line->visible);
    // Only a line just made has no scene, so it is added and connected once, with its geometry
    // already in place.
    if (!item->scene()) {
        m_scene->addItem(item);
        if (connectClicks) {
            connect(item, &LineItem::signal_OnLineItemDoubleClick, this,
                    [this](LineItem *l, QPointF pt) { emit referenceLineDoubleClicked(l->pos() + pt); });
        }
    }
}

void MarkLayer::sync(const WorkspaceSession &session)
{
    const Measurement &model = session.measurement();
    const Measurement::State state = model.state();
    const QMap<int, Measurement::Landmark> &landmarks = model.landmarks();

    // erase returns the entry after the removed one, so the iterator is advanced by hand only for
    // handles that stay.
    for (auto it = m_handles.begin(); it != m_handles.end();) {
        if (landmarks.contains(it.key())) {
            ++it;
            continue;
        }
        retire(it.value());
        it = m_handles.erase(it);
    }
    for (const Measurement::Landmark &landmark : landmarks) {
        SelectCircleItem *handle = m_handles.value(landmark.picture, nullptr);
        if (!handle) {
            handle = new SelectCircleItem;
            // Placed and added before the connections below, so nothing sent during the setup
            // reaches the layer.
            handle->setPos(landmark.pos);
            m_scene->addItem(handle);
            m_handles.insert(landmark.picture, handle);
            connect(handle, &SelectCircleItem::signal_OnItemDoubleClicked, this,
                    [this](SelectCircleItem *h, QPointF pt) { emit handleDoubleClicked(h->mapToScene(pt)); });
            // The picture is looked up when the signal comes, and is -1 if the handle is no longer
            // in the map.
            connect(handle, &SelectCircleItem::signal_OnItemMoved, this,
                    [this](SelectCircleItem *h) { emit handleMoved(m_handles.key(h, -1), h->pos()); });
        }
        if (handle->pos() != landmark.pos)
            handle->setPos(landmark.pos);
        if (handle->size() != QSizeF(landmark.diameter, landmark.diameter))
            handle->setSize(landmark.diameter, landmark.diameter);
    }

    placeLine(m_referenceLine, session.referenceLine(), true);

    const std::array<std::optional<Measurement::Point>, 2> picked {model.p1(), model.p2()};
    // In P1Placed this is false: P1 is shown but cannot be dragged until P2 has been placed.
    const bool correctable = state == Measurement::State::Done || state == Measurement::State::Closed;
    for (int i = 0; i < 2; ++i) {
        if (picked[i] && !m_points[i]) {
            m_points[i] = makePoint(QStringLiteral("P%1").arg(i + 1));
            m_points[i]->setPos(picked[i]->pos);
            m_scene->addItem(m_points[i]);
            // The slot is found by comparing pointers at the time of the move; -1, for neither
            // point, is refused by Measurement::movePoint.
            connect(m_points[i], &PointItem::signal_OnItemMoved, this, [this](PointItem *p) {
                emit pointMoved(p == m_points[0] ? 0 : (p == m_points[1] ? 1 : -1), p->pos());
            });
        } else if (!picked[i] && m_points[i]) {
            retire(m_points[i]);
            m_points[i] = nullptr;
        }
        // After the branches above, an item exists exactly when its pick does, so picked[i] holds
        // a value here.
        if (m_points[i]) {
            if (m_points[i]->pos() != picked[i]->pos)
                m_points[i]->setPos(picked[i]->pos);
            m_points[i]->setDraggable(correctable);
        }
    }

    placeLine(m_segment, session.segment(), false);

    // P3: made with the first ratio, hidden while there is none after it.
    const std::optional<Measurement::Crossing> crossing = model.crossing();
    // A crossing exists only in Done. When a correction closes the measurement, the P3 item is
    // hidden and shown again on the return to Done; in any earlier state it is retired.
    if (crossing) {
        if (!m_points[2]) {
            m_points[2] = makePoint(QStringLiteral("P3"));
            m_points[2]->setPos(crossing->p3);
            m_scene->addItem(m_points[2]);
        }
        m_points[2]->setPos(crossing->p3);
        m_points[2]->setVisible(true);
    } else if (m_points[2] && state == Measurement::State::Closed) {
        m_points[2]->setVisible(false);
    } else if (m_points[2]) {
        retire(m_points[2]);
        m_points[2] = nullptr;
    }
}

WorkspaceSession::Reading MarkLayer::reading(const QList<PictureGraphicItem *> &pictures) const
{
    WorkspaceSession::Reading r;
    for (const PictureGraphicItem *picture : pictures)
        r.pictures.append(geometryOf(picture));
    // The handle's width stands for the diameter, as sync sets width and height alike. P1 and P2
    // are not part of a reading; their moves are told by pointMoved.
    for (auto it = m_handles.cbegin(); it != m_handles.cend(); ++it)
        r.handles.insert(it.key(),
                         Measurement::Landmark {it.key(), it.value()->pos(), it.value()->size().width()});
    if (m_referenceLine)
        r.referenceLine = geometryOf(m_referenceLine);
    if (m_segment)
        r.segment = geometryOf(m_segment);
    return r;
}

void MarkLayer::showNote(const QStringList &notes, QPointF p3)
{
    if (notes.isEmpty()) {
        hideNote();
        return;
    }
    if (!m_note) {
        m_note = new QGraphicsSimpleTextItem;
        m_note->setBrush(WarningColour);
        m_note->setAcceptedMouseButtons(Qt::NoButton);
        // Readable at every zoom, as the status line is.
        m_note->setFlag(QGraphicsItem::ItemIgnoresTransformations, true);
        // Above the selection ring (998) and the preview items (999).
        m_note->setZValue(1000);
        m_scene->addItem(m_note);
    }
    m_note->setText(notes.join(tr("；")));
    // The offset is in scene units although the text keeps its size: in a view scaled by 2 the gap
    // is 12 by 8 pixels.
    m_note->setPos(p3 + QPointF(6, 4));
    m_note->setVisible(true);
}

void MarkLayer::hideNote()
{
    if (m_note)
        m_note->setVisible(false);
}

bool MarkLayer::select(const Target &target)
{
    const bool changed = target != m_selected;
    m_selected = target;
    // Done even when the target is the same, since its item may have moved or been replaced.
    updateSelectionRing();
    return changed;
}

MarkLayer::Target MarkLayer::selection() const
{
    return m_selected;
}

// Null when the target's item does not exist, as for a selected landmark whose handle was retired.
QGraphicsItem *MarkLayer::itemOf(const Target &target) const
{
    switch (target.kind) {
    case Target::Landmark:
        return m_handles.value(target.picture, nullptr);
    case Target::P1:
        return m_points[0];
    case Target::P2:
        return m_points[1];
    case Target::None:
        break;
    }
    return nullptr;
}

QList<MarkLayer::Target> MarkLayer::selectable() const
{
    // QMap goes by ascending key, so pictures 0 and 2 come in that order whichever was picked
    // first. P3 has no Target kind and is left out.
    QList<Target> list;
    for (auto it = m_handles.cbegin(); it != m_handles.cend(); ++it)
        list.append({Target::Landmark, it.key()});
    if (m_points[0])
        list.append({Target::P1, -1});
    if (m_points[1])
        list.append({Target::P2, -1});
    return list;
}

void MarkLayer::updateSelectionRing()
{
    QGraphicsItem *item = itemOf(m_selected);
    // Only the ring is hidden; m_selected stays, so the ring comes back at the next call once the
    // item exists and is visible.
    if (!item || !item->isVisible()) {
        if (m_ring)
            m_ring->setVisible(false);
        return;
    }
    if (!m_ring) {
        m_ring = new QGraphicsPathItem;
        QPen pen(QColor(0, 190, 255), 2);
        // The line stays 2 pixels wide at every zoom, while the radius is in scene units and
        // scales with the handle.
        pen.setCosmetic(true);
        m_ring->setPen(pen);
        m_ring->setAcceptedMouseButtons(Qt::NoButton);
        m_ring->setZValue(998);
        m_scene->addItem(m_ring);
    }
    // A ring just outside the item: the handle's rim or the point's dot stays visible inside it.
    const double r = m_selected.kind == Target::Landmark ? item->boundingRect().width() / 2 + 4 : 6;
    // A handle with a bounding rectangle 20 wide gets a radius of 14, a point 6. The circle is
    // drawn about the origin, so giving the ring the item's position centres it there.
    QPainterPath ring;
    ring.addEllipse(QPointF(0, 0), r, r);
    m_ring->setPath(ring);
    m_ring->setPos(item->pos());
    m_ring->setVisible(true);
}

// Goes by type alone, so P3 and the segment count as marks too, though targetOf gives them no
// target.
bool MarkLayer::isMark(const QGraphicsItem *item) const
{
    return item
            && (dynamic_cast<const SelectCircleItem *>(item) || dynamic_cast<const PointItem *>(item)
                || dynamic_cast<const LineItem *>(item));
}

MarkLayer::Target MarkLayer::targetOf(const QGraphicsItem *item) const
{
    for (auto it = m_handles.cbegin(); it != m_handles.cend(); ++it) {
        if (it.value() == item)
            return {Target::Landmark, it.key()};
    }
    // The null test matters: an empty slot is null as well, and a null item would otherwise be
    // taken for P1.
    if (item && item == m_points[0])
        return {Target::P1, -1};
    if (item && item == m_points[1])
        return {Target::P2, -1};
    return {};
}

// Reaches the items that exist now, P3 included. A handle or point made by a later sync starts
// enabled, so this has to be called again after it.
void MarkLayer::setItemsEnabled(bool enabled)
{
    for (SelectCircleItem *handle : qAsConst(m_handles))
        handle->setEnabled(enabled);
    for (PointItem *point : m_points) {
        if (point)
            point->setEnabled(enabled);
    }
}
