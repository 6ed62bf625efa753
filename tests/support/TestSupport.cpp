/*
 * Builds repeatable test pictures, measures how far two pictures lie apart, plays mouse and wheel
 * input into scenes and viewports, and runs the built program as a child process. Drags, double
 * clicks and hovers on a scene all end in sendSceneMouse, which delivers one event synchronously,
 * so the handlers have run by the time it returns. Nothing here runs an event loop pass in
 * between; a caller that needs one has to add it. Apart from the process-wide Qt message handler,
 * no state is kept from one call to the next.
 */
#include "tests/support/TestSupport.h"

#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace TestSupport {

static void startupHandler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    const char *tag = "QDEBUG";
    switch (type) {
    case QtDebugMsg:
        tag = "QDEBUG";
        break;
    case QtInfoMsg:
        tag = "QINFO";
        break;
    case QtWarningMsg:
        tag = "QWARN";
        break;
    case QtCriticalMsg:
        tag = "QCRITICAL";
        break;
    case QtFatalMsg:
        tag = "QFATAL";
        break;
    }
    std::fprintf(stderr, "%s  : (start-up) %s\n", tag, msg.toLocal8Bit().constData());
    // Flushed before a fatal message aborts, since abort() need not write out buffered output.
    std::fflush(stderr);
    if (type == QtFatalMsg)
        std::abort();
}

void installStartupMessageHandler()
{
    qInstallMessageHandler(startupHandler);
}

QImage makeTestImage(int width, int height, quint32 seed)
{
    QImage img(width, height, QImage::Format_RGB32);
    // One generator, drawn from once per pixel in row order, makes the noise depend on the seed
    // and size alone; an extra draw anywhere would change every later pixel.
    QRandomGenerator rng(seed);
    // Soft tissue: a vertical gradient, then a bright shaft with a darker marrow channel.
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        // Rises from 30 in the top row to just under 70: with height 400, row 399 gets 30 + 15960
        // / 400 = 69.
        const int base = 30 + (40 * y) / qMax(1, height);
        // The shaft's centre line swings by up to 8 % of the width to either side, over nearly one
        // full sine wave from top to bottom.
        const double cx = width * (0.5 + 0.08 * std::sin(y * 6.0 / qMax(1, height)));
        for (int x = 0; x < width; ++x) {
            // Distance from the centre line in units of the shaft's half width, 12 % of the
            // picture: 360 pixels at width 3000. The floor of 1 keeps the divisor from vanishing
            // in very narrow pictures.
            const double dist = std::abs(x - cx) / qMax(1.0, width * 0.12);
            int v = base;
            if (dist < 1.0)
                v += int(150 * (1.0 - dist * dist));
            // On the centre line the shaft adds 150 and the channel takes 50 off again, leaving
            // base + 100; just outside the channel, at 0.35, the shaft adds about 131, so the
            // channel has a sharp edge.
            if (dist < 0.35)
                v -= 50;
            // bounded(17) yields 0 to 16, so the noise runs from -8 to 8.
            v += int(rng.bounded(17)) - 8;
            v = qBound(0, v, 255);
            line[x] = qRgb(v, v, qMin(255, v + 4));
        }
    }
    QPainter p(&img);
    p.setPen(QPen(QColor(230, 230, 230), qMax(1, width / 200)));
    p.drawEllipse(QPointF(width * 0.5, height * 0.12), width * 0.14, height * 0.07);
    p.drawEllipse(QPointF(width * 0.5, height * 0.88), width * 0.16, height * 0.07);
    return img;
}

bool writeJpeg(const QString &path, int width, int height, int quality, quint32 seed)
{
    return makeTestImage(width, height, seed).save(path, "JPG", quality);
}

int largestDifference(const QImage &a, const QImage &b)
{
    // One more than two 8-bit channels can differ, so a size mismatch exceeds any real difference.
    if (a.size() != b.size())
        return 256;
    // Both become 32-bit pixels first, so that the scan lines can be read as QRgb whatever format
    // came in.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            largest = std::max({largest, qAbs(qRed(p[col]) - qRed(q[col])),
                                qAbs(qGreen(p[col]) - qGreen(q[col])), qAbs(qBlue(p[col]) - qBlue(q[col]))});
        }
    }
    return largest;
}

ImageDifference imageDifference(const QImage &a, const QImage &b)
{
    ImageDifference d;
    if (a.size() != b.size()) {
        d.largest = 256;
        d.share = 1;
        return d;
    }
    // Premultiplying scales colour by alpha: at alpha 1, straight red values of 255 and 0 become 1
    // and 0, a difference of 1 instead of 255.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int worst
                    = std::max({qAbs(qRed(p[col]) - qRed(q[col])), qAbs(qGreen(p[col]) - qGreen(q[col])),
                                qAbs(qBlue(p[col]) - qBlue(q[col])), qAbs(qAlpha(p[col]) - qAlpha(q[col]))});
            d.largest = std::max(d.largest, worst);
            // A pixel counts once, however many of its channels differ.
            differing += worst > 0 ? 1 : 0;
        }
    }
    // Widened before multiplying so that a large picture can't overflow int. Two empty pictures
    // have no pixels to divide by and count as equal.
    const qint64 all = qint64(x.width()) * x.height();
    d.share = all > 0 ? double(differing) / all : 0;
    return d;
}

bool drawnAlike(const QImage &a, const QImage &b, QString *why)
{
    const ImageDifference d = imageDifference(a, b);
    // Both limits must hold. In a 100 x 100 picture, 200 pixels off by 2 levels pass (share 0.02);
    // 201 such pixels fail, and so does a single pixel off by 3.
    const bool alike = d.largest <= kDrawnLevels && d.share <= kDrawnShare;
    // The arguments fill the markers by number, not by place in the text: largest 3 and share
    // 0.005 read "0.50 % of the pixels differ, by up to 3 levels (alike: up to 2 levels in 2 %)".
    if (!alike && why)
        *why = QStringLiteral(
                       "%2 % of the pixels differ, by up to %1 levels (alike: up to %3 levels in %4 %)")
                       .arg(d.largest)
                       .arg(100 * d.share, 0, 'f', 2)
                       .arg(kDrawnLevels)
                       .arg(100 * kDrawnShare, 0, 'f', 0);
    return alike;
}

void sendSceneMouse(QGraphicsScene *scene, QEvent::Type type, const QPointF &scenePos, Qt::MouseButton button,
                    Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                    const QPointF &buttonDownScenePos)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(scenePos);
    event.setScreenPos(scenePos.toPoint());
    // The last position equals the current one, so code that takes its movement from
    // lastScenePos() sees none; a drag shows only against the button-down position or one the item
    // remembered.
    event.setLastScenePos(scenePos);
    event.setLastScreenPos(scenePos.toPoint());
    event.setButton(button);
    event.setButtons(buttons);
    event.setModifiers(modifiers);
    // A press or double click is its own button-down point, and the caller's buttonDownScenePos is
    // ignored for it; moves and releases must pass the point of the press.
    const QPointF down
            = (type == QEvent::GraphicsSceneMousePress || type == QEvent::GraphicsSceneMouseDoubleClick)
            ? scenePos
            : buttonDownScenePos;
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        event.setButtonDownScenePos(b, down);
        event.setButtonDownScreenPos(b, down.toPoint());
    }
    event.setAccepted(false);
    QCoreApplication::sendEvent(scene, &event);
}

void scenePathDrag(QGraphicsScene *scene, const QVector<QPointF> &path, Qt::MouseButton button)
{
    // first() and last() need at least one point. A path of one point gives a press and a release
    // without a move.
    if (path.isEmpty())
        return;
    sendSceneMouse(scene, QEvent::GraphicsSceneMousePress, path.first(), button, button);
    for (int i = 1; i < path.size(); ++i)
        sendSceneMouse(scene, QEvent::GraphicsSceneMouseMove, path.at(i), Qt::NoButton, button,
                       Qt::NoModifier, path.first());
    sendSceneMouse(scene, QEvent::GraphicsSceneMouseRelease, path.last(), button, Qt::NoButton,
                   Qt::NoModifier, path.first());
}

void sceneDrag(QGraphicsScene *scene, const QPointF &from, const QPointF &to, Qt::MouseButton button,
               int steps)
{
    QVector<QPointF> path {from};
    // From (0, 0) to (100, 0) in 4 steps, the moves go to x = 25, 50, 75 and 100. With steps 0 no
    // move is sent and the release lands at from.
    for (int i = 1; i <= steps; ++i)
        path << from + (to - from) * (double(i) / steps);
    scenePathDrag(scene, path, button);
}

void sceneDoubleClick(QGraphicsScene *scene, const QPointF &scenePos, Qt::MouseButton button)
{
    sendSceneMouse(scene, QEvent::GraphicsSceneMousePress, scenePos, button, button);
    sendSceneMouse(scene, QEvent::GraphicsSceneMouseRelease, scenePos, button, Qt::NoButton, Qt::NoModifier,
                   scenePos);
    sendSceneMouse(scene, QEvent::GraphicsSceneMouseDoubleClick, scenePos, button, button);
    sendSceneMouse(scene, QEvent::GraphicsSceneMouseRelease, scenePos, button, Qt::NoButton, Qt::NoModifier,
                   scenePos);
}

void sendViewportMouse(QWidget *viewport, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
                       Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

void sendSceneHover(QGraphicsScene *scene, const QPointF &scenePos)
{
    // Scenes dispatch hover from mouse moves without buttons.
    sendSceneMouse(scene, QEvent::GraphicsSceneMouseMove, scenePos, Qt::NoButton, Qt::NoButton);
}

void sendSceneWheel(QGraphicsScene *scene, const QPointF &scenePos, int delta,
                    Qt::KeyboardModifiers modifiers)
{
    QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
    event.setScenePos(scenePos);
    event.setScreenPos(scenePos.toPoint());
    // Qt counts wheel turns in eighths of a degree; one notch of a common mouse wheel is 120.
    event.setDelta(delta);
    event.setOrientation(Qt::Vertical);
    event.setModifiers(modifiers);
    event.setAccepted(false);
    QCoreApplication::sendEvent(scene, &event);
}

ProgramRun runProgram(const QStringList &arguments, int timeoutMs, const QStringList &environment)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed before the caller's settings are applied, so a test can still put one of them back
    // through environment.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    for (const QString &setting : environment) {
        // Split at the first equals sign, so a value may hold more of them: "A=b=c" sets A to
        // "b=c".
        const int equals = setting.indexOf(QLatin1Char('='));
        if (setting.mid(equals + 1).isEmpty())
            env.remove(setting.left(equals));
        else
            env.insert(setting.left(equals), setting.mid(equals + 1));
    }
    program.setProcessEnvironment(env);
    // Read from the test's own environment, not from the edited copy; TARNWICK_BIN_DIR has to name
    // the folder of the built program.
    program.start(qEnvironmentVariable("TARNWICK_BIN_DIR") + QStringLiteral("/tarnwick"), arguments);
    ProgramRun r;
    // Also false when the program could not be started. Either way the defaults go back (exit code
    // -1, CrashExit) and whatever it had printed is dropped.
    if (!program.waitForFinished(timeoutMs)) {
        program.kill();
        // Waits for the killed process to end, so that the QProcess isn't destroyed while it still
        // runs.
        program.waitForFinished();
        return r;
    }
    r.status = program.exitStatus();
    // After a crash QProcess has no valid exit code, so -1 stays; the output up to the crash is
    // still returned.
    if (r.status == QProcess::NormalExit)
        r.exitCode = program.exitCode();
    r.out = program.readAllStandardOutput();
    r.err = QString::fromUtf8(program.readAllStandardError());
    return r;
}

} // namespace TestSupport
