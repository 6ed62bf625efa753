#pragma once

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPointF>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QtTest>

#include <functional>

class QGraphicsItem;
class QGraphicsScene;

namespace TestSupport {

// Routes Qt messages issued before QTest takes over (application start-up) into the same
// "QWARN  : " form that QTest prints, so run-test.sh judges them alike.
void installStartupMessageHandler();

// A picture with radiograph-like structure (gradients, edges, noise), not a flat colour, so that
// decoders, scalers and pixel comparisons see realistic content.
QImage makeTestImage(int width, int height, quint32 seed = 1);

// Writes makeTestImage(width, height) as a JPEG of the given quality; returns false on failure.
bool writeJpeg(const QString &path, int width, int height, int quality = 90, quint32 seed = 1);

// Largest difference of one channel between two images, RGB compared; 256 when their sizes differ.
int largestDifference(const QImage &a, const QImage &b);

// How far two pictures lie apart, compared premultiplied with alpha as a fourth channel (so the
// colour of a nearly clear pixel, which no one sees, weighs as little as it shows): the largest
// difference of one channel and the share of the pixels that differ at all. Pictures of different
// sizes differ by 256 in every pixel.
struct ImageDifference
{
    int largest = 0;
    double share = 0;
};
ImageDifference imageDifference(const QImage &a, const QImage &b);

// Qt's raster engine takes other paths on other processors (SSE4.1, AVX2, AVX-512, NEON), which
// round blends, antialiased edges and the conversion to straight alpha each their own way: a
// level here and there. Two drawings of one picture are alike when no channel is more than
// kDrawnLevels apart and at most kDrawnShare of the pixels differ; a colour moved by three levels
// anywhere, or by one across more than 2 % of the picture, or an edge moved by a pixel, is not.
constexpr int kDrawnLevels = 2;
constexpr double kDrawnShare = 0.02;
// True when a and b are alike as above; otherwise false, and why says by how much they differ.
bool drawnAlike(const QImage &a, const QImage &b, QString *why = nullptr);

// Sends a scene mouse event the way QGraphicsView would: buttons, buttonDownScenePos and
// screen positions set. pos is in scene coordinates.
void sendSceneMouse(QGraphicsScene *scene, QEvent::Type type, const QPointF &scenePos, Qt::MouseButton button,
                    Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    const QPointF &buttonDownScenePos = QPointF());

// Press at the first point, one move event per further point (no interpolation), release at the
// last; scene coordinates.
void scenePathDrag(QGraphicsScene *scene, const QVector<QPointF> &path,
                   Qt::MouseButton button = Qt::LeftButton);

// Press at from, moves in steps to to, release at to; all in scene coordinates.
void sceneDrag(QGraphicsScene *scene, const QPointF &from, const QPointF &to,
               Qt::MouseButton button = Qt::LeftButton, int steps = 4);

// Press, release, double click, release at one scene point, as a real double click arrives.
void sceneDoubleClick(QGraphicsScene *scene, const QPointF &scenePos,
                      Qt::MouseButton button = Qt::LeftButton);

// A mouse event straight into a viewport, pos in viewport pixels (QTest::mouseMove carries no
// buttons on this platform).
void sendViewportMouse(QWidget *viewport, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
                       Qt::MouseButtons buttons);

void sendSceneHover(QGraphicsScene *scene, const QPointF &scenePos);

void sendSceneWheel(QGraphicsScene *scene, const QPointF &scenePos, int delta,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// While it lives, hands the next widget of type T that becomes the active popup or modal widget
// to answer; such widgets run their own event loop, so the watch polls from a timer.
template<typename T> class WidgetAnswer
{
public:
    explicit WidgetAnswer(std::function<void(T *)> answer)
        : m_answer(std::move(answer))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() {
            QWidget *active = QApplication::activePopupWidget();
            if (!active)
                active = QApplication::activeModalWidget();
            if (T *widget = qobject_cast<T *>(active)) {
                m_timer.stop();
                m_seen = true;
                m_answer(widget);
            }
        });
        m_timer.start();
    }
    bool seen() const { return m_seen; }

private:
    std::function<void(T *)> m_answer;
    QTimer m_timer;
    bool m_seen = false;
};

// Chooses the action with the given text in a menu, by keyboard; records every action's text and
// whether it was enabled.
inline void chooseAction(QMenu *menu, const QString &text, QStringList *seen)
{
    QAction *wanted = nullptr;
    for (QAction *action : menu->actions()) {
        seen->append(action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
        if (action->text() == text)
            wanted = action;
    }
    if (!wanted) {
        menu->close();
        return;
    }
    menu->setActiveAction(wanted);
    QTest::keyClick(menu, Qt::Key_Return);
}

// What the program said and how it ended when run from the command line.
struct ProgramRun
{
    int exitCode = -1; // -1 unless it ended on its own
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray out;
    QString err;
};

// Runs the built program with no display of any kind (the command-line modes must not need one);
// a run that outlasts timeoutMs is killed. environment: NAME=value settings over the test's own
// (NAME= alone removes the variable).
ProgramRun runProgram(const QStringList &arguments, int timeoutMs = 60000,
                      const QStringList &environment = QStringList());

} // namespace TestSupport

// QTEST_MAIN with the start-up message handler installed before the application exists.
#define TARNWICK_TEST_MAIN(TestObject)                                                                       \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        TestSupport::installStartupMessageHandler();                                                         \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
