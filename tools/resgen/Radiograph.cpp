#include "tools/resgen/Radiograph.h"

#include "tools/resgen/Paint.h"

#include <QFont>
#include <QPainterPath>
#include <QTransform>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace Radiograph {

namespace {

constexpr int kWidth = 2400;
constexpr int kHeight = 3000;

// Lengths are in pixels of a film at 0.15 mm per pixel (the model's frame) unless a name says
// picture. A thickness is the path length of the beam through a shape; the beam runs
// perpendicular to the picture.

// A piecewise-linear function of a bone's row, flat beyond its first and last points.
struct Profile
{
    QVector<QPointF> points; // (row, value), rows increasing

    double at(double y) const
    {
        if (y <= points.first().x())
            return points.first().y();
        for (int i = 1; i < points.size(); ++i) {
            if (y <= points[i].x()) {
                const QPointF &a = points[i - 1], &b = points[i];
                return a.y() + (b.y() - a.y()) * (y - a.x()) / (b.x() - a.x());
            }
        }
        return points.last().y();
    }
};

Profile profile(std::initializer_list<QPointF> points)
{
    return Profile {QVector<QPointF>(points)};
}

// One bone: its outline, and along its rows its depth (half the thickness along the beam where it
// is widest), the thickness of its cortex and the density of its cancellous core. Each bone has
// its own frame (the femur's is the femur film, the tibia's and fibula's the tibia film);
// `place` puts it into the model's frame.
struct Bone
{
    QPainterPath outline;
    QTransform place;
    double fillet; // radius over which concave corners of the outline are rounded
    Profile depth, cortex, spongy; // by row of the bone's own frame
    double grain; // main direction of the trabecular streaks, degrees from the x axis
};

// Soft tissue: a generalised cylinder, circles of varying radius along a polyline.
struct Limb
{
    QVector<QPointF> axis;
    QVector<double> radius;
};

// A film: the model's frame is at 0.15 mm per pixel; `view` maps it onto the picture (a closer
// view magnifies).
struct Model
{
    QTransform view;
    QVector<Limb> limbs; // overlapping limbs count once: the thickest one
    QVector<Bone> bones;
    QVector<QPair<QPointF, double>> balls; // steel calibration spheres: centre, radius
    QPointF marker; // top left of the lead side marker
    quint32 seed;
};

// ---- outline helpers ----

QPainterPath ellipse(QPointF c, double rx, double ry, double angle = 0)
{
    QPainterPath p;
    p.addEllipse(QPointF(0, 0), rx, ry);
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotate(angle);
    return t.map(p);
}

// A tapered band along a polyline, with round ends: the shape of a shaft or a neck.
QPainterPath band(const QVector<QPointF> &axis, const QVector<double> &radius)
{
    QPolygonF left, right;
    for (int i = 0; i < axis.size(); ++i) {
        const QPointF prev = axis[std::max(0, i - 1)];
        const QPointF next = axis[std::min(int(axis.size()) - 1, i + 1)];
        QPointF d = next - prev;
        const double len = std::hypot(d.x(), d.y());
        d /= len;
        const QPointF n(-d.y(), d.x());
        left << axis[i] + n * radius[i];
        right.prepend(axis[i] - n * radius[i]);
    }
    QPainterPath p;
    p.addPolygon(left + right);
    p.closeSubpath();
    p = p.united(ellipse(axis.first(), radius.first(), radius.first()));
    return p.united(ellipse(axis.last(), radius.last(), radius.last()));
}

// ---- per-bone distance field ----

// Inside distance (picture pixels to the outline) of one bone over its bounding box.
struct Field
{
    QRect box;
    std::vector<float> inside;

    float at(int x, int y) const
    {
        if (!box.contains(x, y))
            return 0;
        return inside[size_t(y - box.top()) * size_t(box.width()) + size_t(x - box.left())];
    }
};

// Squared Euclidean distance transform of one line (Felzenszwalb and Huttenlocher): d[q] is the
// least (q - p)^2 + f[p]. v and z are work space of n and n + 1 entries.
void edt1d(const float *f, float *d, int n, int *v, float *z)
{
    constexpr float inf = 1e20f;
    const auto meet = [f](int q, int p) {
        return ((f[q] + float(q) * float(q)) - (f[p] + float(p) * float(p))) / (2.0f * float(q - p));
    };
    int k = 0;
    v[0] = 0;
    z[0] = -inf;
    z[1] = inf;
    for (int q = 1; q < n; ++q) {
        float s = meet(q, v[k]);
        while (s <= z[k]) {
            --k;
            s = meet(q, v[k]);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = inf;
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < float(q))
            ++k;
        const float dq = float(q - v[k]);
        d[q] = dq * dq + f[v[k]];
    }
}

// Box blur of a float image in place, along rows and columns, edges repeated.
void blur(std::vector<float> &img, int w, int h, int radius)
{
    std::vector<float> line(size_t(std::max(w, h)));
    const float span = float(2 * radius + 1);
    const auto pass = [&](int n, int count, auto &&index) {
        for (int j = 0; j < count; ++j) {
            float sum = 0;
            const auto at = [&](int i) { return img[index(std::clamp(i, 0, n - 1), j)]; };
            for (int i = -radius; i <= radius; ++i)
                sum += at(i);
            for (int i = 0; i < n; ++i) {
                line[size_t(i)] = sum / span;
                sum += at(i + radius + 1) - at(i - radius);
            }
            for (int i = 0; i < n; ++i)
                img[index(i, j)] = line[size_t(i)];
        }
    };
    pass(w, h, [w](int i, int j) { return size_t(j) * size_t(w) + size_t(i); });
    pass(h, w, [w](int i, int j) { return size_t(i) * size_t(w) + size_t(j); });
}

// The field of an outline already mapped onto the picture; fillet in picture pixels.
Field makeField(const QPainterPath &outline, double fillet)
{
    Field f;
    const int margin = int(fillet) * 2 + 4;
    f.box = outline.boundingRect().toAlignedRect().adjusted(-margin, -margin, margin, margin);
    f.box = f.box.intersected(QRect(0, 0, kWidth, kHeight));
    if (f.box.isEmpty())
        return f;
    const int w = f.box.width(), h = f.box.height();

    QImage mask(w, h, QImage::Format_Grayscale8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-f.box.topLeft());
        p.fillPath(outline, Qt::white);
    }
    std::vector<float> cover(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar *line = mask.constScanLine(y);
        for (int x = 0; x < w; ++x)
            cover[size_t(y) * size_t(w) + size_t(x)] = line[x] / 255.0f;
    }
    // Blurring and cutting at one half rounds concave corners where parts of the outline meet,
    // as bone surfaces run into each other.
    const int r = std::max(1, int(fillet / 2));
    for (int i = 0; i < 3; ++i)
        blur(cover, w, h, r);

    // Distance from every inside pixel to the nearest outside pixel.
    std::vector<float> d2(cover.size());
    for (size_t i = 0; i < cover.size(); ++i)
        d2[i] = cover[i] > 0.5f ? 1e20f : 0.0f;
    const int n = std::max(w, h);
    std::vector<float> in(static_cast<size_t>(n)), out(static_cast<size_t>(n)), z(static_cast<size_t>(n) + 1);
    std::vector<int> v(static_cast<size_t>(n));
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y)
            in[size_t(y)] = d2[size_t(y) * size_t(w) + size_t(x)];
        edt1d(in.data(), out.data(), h, v.data(), z.data());
        for (int y = 0; y < h; ++y)
            d2[size_t(y) * size_t(w) + size_t(x)] = out[size_t(y)];
    }
    for (int y = 0; y < h; ++y) {
        float *row = d2.data() + size_t(y) * size_t(w);
        edt1d(row, out.data(), w, v.data(), z.data());
        std::copy(out.begin(), out.begin() + w, row);
    }
    f.inside.resize(d2.size());
    for (size_t i = 0; i < d2.size(); ++i) {
        // Sub-pixel edge from the blurred coverage, so the silhouette is smooth.
        const float edge = std::clamp(cover[i] - 0.5f, -0.5f, 0.5f);
        f.inside[i] = d2[i] > 0 ? std::sqrt(d2[i]) - 0.5f + edge : 0.0f;
    }
    return f;
}

// ---- noise ----

quint32 hash(qint32 x, qint32 y, quint32 seed)
{
    quint32 h = quint32(x) * 0x8da6b343u ^ quint32(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

double unit(quint32 h)
{
    return (h & 0xffffff) / double(0x1000000);
}

// Value noise in [0, 1) with smooth interpolation between lattice points.
double noise(double x, double y, quint32 seed)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const qint32 ix = qint32(fx), iy = qint32(fy);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = unit(hash(ix, iy, seed)), b = unit(hash(ix + 1, iy, seed));
    const double c = unit(hash(ix, iy + 1, seed)), d = unit(hash(ix + 1, iy + 1, seed));
    const double top = a + (b - a) * tx;
    return top + ((c + (d - c) * tx) - top) * ty;
}

// Gradient noise in about [-1, 1]: smoother and without the lattice-aligned ridges of value noise.
double gradientNoise(double x, double y, quint32 seed)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const qint32 ix = qint32(fx), iy = qint32(fy);
    const double tx = x - fx, ty = y - fy;
    const auto dot = [&](qint32 cx, qint32 cy, double ox, double oy) {
        const double a = unit(hash(cx, cy, seed)) * 2 * M_PI;
        return std::cos(a) * ox + std::sin(a) * oy;
    };
    const auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    const double u = fade(tx), v = fade(ty);
    const double n00 = dot(ix, iy, tx, ty), n10 = dot(ix + 1, iy, tx - 1, ty);
    const double n01 = dot(ix, iy + 1, tx, ty - 1), n11 = dot(ix + 1, iy + 1, tx - 1, ty - 1);
    const double top = n00 + (n10 - n00) * u;
    return 1.41 * (top + ((n01 + (n11 - n01) * u) - top) * v);
}

// Cancellous bone seen through: a mottled mesh of fine plates and holes, slightly drawn out
// along (dx, dy), averaging about 1. Coordinates in millimetres.
double trabecular(double x, double y, double dx, double dy, quint32 seed)
{
    const double along = (x * dx + y * dy) / 1.5;
    const double across = -x * dy + y * dx;
    // Mottle: a few octaves, each turned against the last.
    double fbm = 0, amp = 0.5, u = along, v = across;
    for (int o = 0; o < 4; ++o) {
        fbm += amp * gradientNoise(u / 1.6, v / 1.6, seed + quint32(o) * 7919u);
        const double ru = 0.8 * u - 0.6 * v, rv = 0.6 * u + 0.8 * v;
        u = ru * 2.03;
        v = rv * 2.03;
        amp *= 0.5;
    }
    // Plates: thin bright ridges where a second noise crosses zero, in two sizes.
    const double r1 = 1 - std::abs(gradientNoise(along / 1.8, across / 0.9, seed + 4099u));
    const double r2 = 1 - std::abs(gradientNoise(along / 0.9, across / 0.45, seed + 6151u));
    const double plates = 0.65 * std::pow(r1, 8) + 0.35 * std::pow(r2, 8);
    return 1 + 0.55 * fbm + 0.8 * (plates - 0.12);
}

// ---- film ----

// Film density per pixel of thickness, in the model's frame (0.15 mm per pixel).
constexpr double kMmPerPixel = 0.15;
constexpr double kMuSkin = 0.00026;
constexpr double kMuMuscle = 0.00024;
constexpr double kMuCortex = 0.0100;
constexpr double kMuSpongy = 0.0040;

double limbThickness(const Limb &l, double px, double py, double shrink)
{
    double best = 1e300, r = 0;
    for (int i = 0; i + 1 < l.axis.size(); ++i) {
        const double ax = l.axis[i].x(), ay = l.axis[i].y();
        const double dx = l.axis[i + 1].x() - ax, dy = l.axis[i + 1].y() - ay;
        const double len2 = dx * dx + dy * dy;
        const double u = std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0);
        const double ex = ax + u * dx - px, ey = ay + u * dy - py;
        const double d2 = ex * ex + ey * ey;
        if (d2 < best) {
            best = d2;
            r = (l.radius[i] + (l.radius[i + 1] - l.radius[i]) * u) * shrink;
        }
    }
    return best < r * r ? 2 * std::sqrt(r * r - best) : 0;
}

// Beam path through an elliptical cross-section of half-depth `depth`, `inside` from the outline.
double chord(double inside, double depth)
{
    if (inside <= 0 || depth <= 0)
        return 0;
    const double d = std::min(inside, depth);
    return 2 * std::sqrt(d * (2 * depth - d));
}

// A bone as it lies on the picture being drawn.
struct Placed
{
    Field field;
    QTransform toBone; // model frame to the bone's frame
};

double attenuation(const Model &m, const QVector<Placed> &placed, const QTransform &toModel, double zoom,
                   int x, int y)
{
    const QPointF p = toModel.map(QPointF(x + 0.5, y + 0.5));
    double skin = 0, muscle = 0;
    for (const Limb &l : m.limbs) {
        skin = std::max(skin, limbThickness(l, p.x(), p.y(), 1.0));
        muscle = std::max(muscle, limbThickness(l, p.x(), p.y(), 0.82));
    }
    double a = kMuSkin * skin + kMuMuscle * muscle;

    for (int i = 0; i < m.bones.size(); ++i) {
        const Field &field = placed[i].field;
        const double inside = field.at(x, y) / zoom;
        if (inside <= 0)
            continue;
        const Bone &b = m.bones[i];
        const double row = placed[i].toBone.map(p).y();
        const double depth = b.depth.at(row);
        const double cortex = b.cortex.at(row);
        const double outer = chord(inside, depth);
        const double core = chord(inside - cortex, depth - cortex);
        double spongy = 0;
        if (core > 0) {
            const double ga = b.grain * M_PI / 180;
            spongy = core * b.spongy.at(row)
                    * trabecular(p.x() * kMmPerPixel, p.y() * kMmPerPixel, std::cos(ga), std::sin(ga),
                                 m.seed + quint32(i));
        }
        // Slow changes of mineral density, so no bone is one flat tone.
        const double mineral = 0.92 + 0.16 * noise(p.x() / 260, p.y() / 260, m.seed + 101u + quint32(i));
        a += mineral * (kMuCortex * (outer - core) + kMuSpongy * spongy);
    }
    for (const auto &ball : m.balls) {
        const double dx = p.x() - ball.first.x(), dy = p.y() - ball.first.y();
        const double r2 = ball.second * ball.second - dx * dx - dy * dy;
        if (r2 > 0)
            a += 0.08 * std::sqrt(r2);
    }
    return a;
}

// Film response: air near black, soft tissue dark grey, cortex near white.
double grey(double a, int x, int y, quint32 seed)
{
    const double exposure = 1 - std::exp(-a);
    double g = 9 + 242 * std::pow(exposure, 1.3);
    // Heel effect and a soft fall-off of the exposure field towards the corners.
    const double nx = double(x) / kWidth - 0.5, ny = double(y) / kHeight - 0.5;
    g *= 1 - 0.20 * (nx * nx + ny * ny) - 0.05 * ny;
    g += 3.0 * (noise(x / 160.0, y / 160.0, seed ^ 0xabcdu) - 0.5);
    g += 2.4 * (unit(hash(x, y, seed ^ 0x51u)) + unit(hash(y, x, seed ^ 0x77u)) - 1);
    return std::clamp(g, 0.0, 255.0);
}

// ---- anatomy, each bone in its own frame ----

Bone bone(const QPainterPath &outline, double fillet, Profile depth, Profile cortex, Profile spongy,
          double grain)
{
    return Bone {outline,           QTransform(),      fillet, std::move(depth),
                 std::move(cortex), std::move(spongy), grain};
}

// Right femur, front view, in femur-film pixels: head medial (to the right) at the top, the knee
// at the bottom. Head centre (1390, 330), condyles resting at about y = 2830.
Bone femurBone()
{
    QPainterPath p;
    p.moveTo(870, 340); // tip of the greater trochanter
    p.cubicTo(790, 370, 760, 500, 775, 600);
    p.cubicTo(790, 700, 870, 760, 884, 900);
    p.cubicTo(905, 1150, 950, 1400, 978, 1600);
    p.cubicTo(1000, 1800, 1015, 2050, 1020, 2250);
    p.cubicTo(1012, 2360, 850, 2420, 836, 2540); // lateral epicondyle
    p.cubicTo(820, 2660, 860, 2810, 995, 2818); // lateral condyle
    p.cubicTo(1080, 2822, 1112, 2790, 1124, 2725);
    p.cubicTo(1132, 2690, 1150, 2680, 1172, 2680); // intercondylar notch
    p.cubicTo(1196, 2680, 1214, 2692, 1222, 2728);
    p.cubicTo(1235, 2800, 1270, 2834, 1345, 2832); // medial condyle
    p.cubicTo(1480, 2828, 1532, 2700, 1522, 2575); // medial epicondyle
    p.cubicTo(1512, 2440, 1300, 2370, 1284, 2250);
    p.cubicTo(1270, 2000, 1220, 1800, 1184, 1600);
    p.cubicTo(1150, 1350, 1125, 1100, 1118, 930);
    p.cubicTo(1122, 890, 1196, 892, 1214, 846); // lesser trochanter
    p.cubicTo(1226, 806, 1192, 776, 1168, 760);
    p.cubicTo(1205, 690, 1285, 560, 1345, 512); // calcar up to the inferior neck
    p.lineTo(1450, 430);
    p.lineTo(1310, 230);
    p.cubicTo(1230, 300, 1150, 360, 1070, 405); // superior neck into the trochanteric fossa
    p.cubicTo(1010, 420, 935, 320, 870, 340);
    p.closeSubpath();
    QPainterPath head;
    head.addEllipse(QPointF(1390, 330), 165, 165);
    return bone(
            p.united(head), 20,
            profile({{0, 165}, {450, 150}, {800, 112}, {1600, 100}, {2200, 125}, {2480, 175}, {2650, 195}}),
            profile({{0, 9}, {600, 12}, {900, 32}, {1600, 40}, {2100, 24}, {2420, 10}, {2700, 8}}),
            profile({{0, 0.85}, {620, 0.65}, {980, 0.07}, {2000, 0.05}, {2380, 0.6}, {2700, 0.8}}), 90);
}

Bone patellaBone()
{
    return bone(ellipse(QPointF(1190, 2465), 130, 158, 4), 8, profile({{0, 38}}), profile({{0, 5}}),
                profile({{0, 0.35}}), 90);
}

// Right tibia, front view, in tibia-film pixels: plateau at about y = 215 (spines between
// x = 1150 and 1240), the ankle's joint surface at about y = 2785.
Bone tibiaBone()
{
    QPainterPath p;
    p.moveTo(960, 222);
    p.cubicTo(1030, 214, 1080, 212, 1112, 214); // lateral plateau, slightly convex
    p.cubicTo(1130, 212, 1140, 194, 1152, 186);
    p.cubicTo(1160, 182, 1168, 194, 1180, 196); // lateral spine of the eminence
    p.cubicTo(1192, 194, 1202, 178, 1214, 180);
    p.cubicTo(1228, 184, 1240, 210, 1262, 218); // medial spine
    p.cubicTo(1320, 226, 1420, 228, 1480, 226); // medial plateau, slightly concave
    p.cubicTo(1545, 226, 1578, 250, 1586, 300);
    p.cubicTo(1596, 440, 1390, 630, 1345, 950); // medial condyle sweeping into the shaft
    p.cubicTo(1330, 1150, 1318, 1300, 1318, 1500);
    p.cubicTo(1320, 1800, 1332, 2100, 1338, 2350);
    p.cubicTo(1346, 2480, 1422, 2560, 1450, 2680);
    p.cubicTo(1478, 2770, 1490, 2860, 1452, 2882); // medial malleolus
    p.cubicTo(1412, 2892, 1398, 2812, 1380, 2792);
    p.quadTo(1220, 2770, 1062, 2786); // plafond
    p.cubicTo(1040, 2720, 1060, 2520, 1142, 2350);
    p.cubicTo(1130, 2050, 1110, 1800, 1102, 1500);
    p.cubicTo(1094, 1250, 1078, 1100, 1062, 950);
    p.cubicTo(1040, 700, 832, 560, 826, 380); // lateral condyle
    p.cubicTo(824, 330, 828, 300, 840, 270);
    p.cubicTo(855, 238, 890, 224, 960, 222);
    p.closeSubpath();
    return bone(p, 20, profile({{0, 190}, {500, 150}, {900, 110}, {2300, 100}, {2650, 150}}),
                profile({{0, 8}, {520, 12}, {900, 30}, {1600, 38}, {2300, 26}, {2620, 9}}),
                profile({{0, 0.78}, {520, 0.6}, {900, 0.07}, {2200, 0.05}, {2550, 0.6}, {2800, 0.7}}), 90);
}

Bone fibulaBone()
{
    const QPainterPath p = ellipse(QPointF(808, 462), 80, 92, -14)
                                   .united(ellipse(QPointF(790, 388), 30, 40, -20)) // apex
                                   .united(band({QPointF(815, 520), QPointF(808, 700), QPointF(796, 1200),
                                                 QPointF(822, 1800), QPointF(846, 2300), QPointF(872, 2630)},
                                                {50, 34, 38, 40, 38, 62}))
                                   .united(ellipse(QPointF(886, 2782), 80, 152, -6));
    return bone(p, 14, profile({{0, 80}, {600, 45}, {2400, 45}, {2700, 80}}),
                profile({{0, 7}, {600, 14}, {2400, 13}, {2650, 7}}),
                profile({{0, 0.6}, {650, 0.05}, {2350, 0.05}, {2650, 0.55}}), 92);
}

// The femur's frame from the tibia's: the condyles rest on the plateau with a joint space of
// about 4 mm.
QTransform femurOnTibia()
{
    return QTransform::fromTranslate(23, -2637);
}

Model femur()
{
    Model m;
    m.seed = 11;
    m.limbs = {{{QPointF(1180, -200), QPointF(1180, 500), QPointF(1190, 1600), QPointF(1190, 2600),
                 QPointF(1190, 3200)},
                {820, 760, 640, 500, 470}},
               // The buttock and the lower trunk over the pelvis.
               {{QPointF(2000, -700), QPointF(2300, 300)}, {820, 640}}};

    const QPointF head(1390, 330);
    QPainterPath pelvis;
    pelvis.moveTo(1150, -100);
    pelvis.cubicTo(1180, 0, 1200, 120, 1215, 210); // lateral edge of the ilium to the acetabular rim
    pelvis.lineTo(1560, 420);
    pelvis.cubicTo(1540, 560, 1520, 700, 1540, 860); // ischium
    pelvis.cubicTo(1560, 990, 1700, 1050, 1860, 1010);
    pelvis.cubicTo(2050, 960, 2250, 930, 2500, 900); // inferior pubic ramus
    pelvis.lineTo(2500, -100);
    pelvis.closeSubpath();
    const QPainterPath pelvisSolid = pelvis;
    pelvis = pelvis.subtracted(ellipse(head, 194, 194))
                     .subtracted(ellipse(QPointF(1880, 730), 170, 125, -18));
    // Thin in the wing, thick around the socket and in the ischium.
    m.bones << bone(pelvis, 30, profile({{-100, 40}, {150, 95}, {450, 110}, {650, 70}, {900, 85}}),
                    profile({{-100, 8}, {300, 14}, {900, 12}}), profile({{0, 0.5}}), 120);
    // The dense roof of the socket over the head.
    QPainterPath roof = ellipse(head, 250, 236).subtracted(ellipse(head, 194, 194));
    QPainterPath upper;
    upper.addRect(QRectF(1200, 0, 500, 300));
    m.bones << bone(roof.intersected(upper).intersected(pelvisSolid), 20, profile({{0, 45}}),
                    profile({{0, 14}}), profile({{0, 0.7}}), 150);

    m.bones << femurBone() << patellaBone();
    Bone t = tibiaBone();
    t.place = femurOnTibia().inverted();
    Bone f = fibulaBone();
    f.place = t.place;
    m.bones << t << f;

    m.balls << qMakePair(QPointF(1905, 1500), 84.0); // taped to the skin
    m.marker = QPointF(120, 150);
    return m;
}

Model tibia()
{
    Model m;
    m.seed = 23;
    m.limbs = {{{QPointF(1200, -200), QPointF(1200, 700), QPointF(1215, 1800), QPointF(1230, 2700),
                 QPointF(1230, 3200)},
                {520, 580, 450, 330, 350}}};

    Bone f = femurBone();
    f.place = femurOnTibia();
    Bone pat = patellaBone();
    pat.place = femurOnTibia();
    m.bones << f << pat << tibiaBone() << fibulaBone();

    QPainterPath talus
            = ellipse(QPointF(1215, 2990), 300, 150).united(ellipse(QPointF(1180, 3160), 380, 130));
    m.bones << bone(talus, 20, profile({{0, 210}}), profile({{0, 8}}), profile({{0, 0.7}}), 80);

    m.balls << qMakePair(QPointF(1760, 1700), 84.0);
    m.marker = QPointF(120, 150);
    return m;
}

// The knee close up: the femur-film frame magnified 0.15 / 0.065 times about the joint.
Model knee()
{
    Model m;
    m.seed = 37;
    const double zoom = 0.15 / 0.065;
    m.view = QTransform::fromTranslate(-1172, -2840) * QTransform::fromScale(zoom, zoom)
            * QTransform::fromTranslate(1200, 1640);
    m.limbs = {{{QPointF(1180, 2000), QPointF(1185, 2800), QPointF(1190, 3600)}, {520, 505, 470}}};
    m.bones << femurBone() << patellaBone();
    Bone t = tibiaBone();
    t.place = femurOnTibia().inverted();
    Bone f = fibulaBone();
    f.place = t.place;
    m.bones << t << f;
    m.marker = QPointF(120, 150);
    return m;
}

void drawMarker(QImage &img, const QPointF &at)
{
    QPainter p(&img);
    Paint::prepare(p);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(120);
    font.setBold(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    QPainterPath letter;
    letter.addText(at + QPointF(34, 140), font, QStringLiteral("R"));
    p.setPen(QPen(QColor(245, 245, 245), 8));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(at, QSizeF(150, 170)), 12, 12);
    p.fillPath(letter, QColor(245, 245, 245));
}

} // namespace

QImage render(Subject subject)
{
    const Model m = subject == Subject::Femur ? femur() : subject == Subject::Tibia ? tibia() : knee();
    const double zoom = std::sqrt(std::abs(m.view.determinant()));
    const QTransform toModel = m.view.inverted();
    QVector<Placed> placed;
    for (const Bone &b : m.bones) {
        const QTransform toPicture = b.place * m.view;
        placed.append(Placed {makeField(toPicture.map(b.outline), b.fillet * zoom), b.place.inverted()});
    }

    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    uchar *bits = img.bits();
    const qsizetype stride = img.bytesPerLine();

    // Rows are independent, so interleaved rows go to threads; the result does not depend on
    // how many there are.
    const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int y = t; y < kHeight; y += threads) {
                QRgb *line = reinterpret_cast<QRgb *>(bits + y * stride);
                for (int x = 0; x < kWidth; ++x) {
                    const double a = attenuation(m, placed, toModel, zoom, x, y);
                    const int g = int(std::lround(grey(a, x, y, m.seed)));
                    line[x] = qRgb(g, g, g);
                }
            }
        });
    }
    for (std::thread &th : pool)
        th.join();

    drawMarker(img, m.marker);
    return img.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace Radiograph
