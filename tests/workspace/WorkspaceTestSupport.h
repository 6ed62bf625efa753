#pragma once

// Helpers shared by the workspace tests: real input on the view's viewport, answering the real
// file dialog (for the tests of the dialog), opening files by path as the open button does once a
// file is chosen, and a workspace fixture wired the way the main window wires it.

#include "items/PictureGraphicItem.h"
#include "shell/MainGuide.h"
#include "tests/support/TestSupport.h"
#include "workspace/OpertaionFrame.h"
#include "workspace/pictures/ImageOpening.h"
#include "workspace/pictures/PictureOpener.h"
#include "workspace/view/ElementsGraphicsView.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <memory>

namespace WorkspaceTest {

// Real input reaches the program one event-loop pass at a time, and the scene only brings an
// item's cached scene transform up to date on such a pass (after a setPos, the next event would
// otherwise be mapped into the item where it was before). So every helper lets one pass run.
inline void settle()
{
    QCoreApplication::processEvents();
}

// Mouse event on the viewport, sent as the window system delivers it (pos in viewport pixels).
inline bool viewportMouse(QGraphicsView *view, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
                          Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *viewport = view->viewport();
    QMouseEvent event(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), button, buttons, modifiers);
    const bool handled = QApplication::sendEvent(viewport, &event);
    settle();
    return handled;
}

inline void viewportDrag(QGraphicsView *view, const QPoint &from, const QPoint &to,
                         Qt::KeyboardModifiers modifiers, int steps = 5)
{
    viewportMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        viewportMouse(view, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, modifiers);
    }
    viewportMouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
}

inline void viewportWheel(QGraphicsView *view, const QPoint &pos, int angleY, Qt::KeyboardModifiers modifiers)
{
    QWidget *viewport = view->viewport();
    QWheelEvent event(QPointF(pos), QPointF(viewport->mapToGlobal(pos)), QPoint(), QPoint(0, angleY),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
    settle();
}

// The viewport pixel that shows scenePos; fails the test when that pixel does not map back onto
// the scene point exactly (integer scene points at zoom 1 always do).
inline QPoint exactPixel(QGraphicsView *view, const QPointF &scenePos)
{
    const QPoint pixel = view->mapFromScene(scenePos);
    if (view->mapToScene(pixel) != scenePos)
        QTest::qFail("scene point is not on a viewport pixel", __FILE__, __LINE__);
    return pixel;
}

// A double click as it arrives from the window system: press, release, double click, release.
inline void viewportDoubleClick(QGraphicsView *view, const QPointF &scenePos)
{
    const QPoint pixel = exactPixel(view, scenePos);
    viewportMouse(view, QEvent::MouseButtonPress, pixel, Qt::LeftButton, Qt::LeftButton);
    viewportMouse(view, QEvent::MouseButtonRelease, pixel, Qt::LeftButton, Qt::NoButton);
    viewportMouse(view, QEvent::MouseButtonDblClick, pixel, Qt::LeftButton, Qt::LeftButton);
    viewportMouse(view, QEvent::MouseButtonRelease, pixel, Qt::LeftButton, Qt::NoButton);
}

// Scene-event forms of a double click and a left drag at exact scene positions, one pass apiece.
inline void sceneDoubleClick(QGraphicsScene *scene, const QPointF &scenePos)
{
    TestSupport::sceneDoubleClick(scene, scenePos);
    settle();
}

inline void sceneDrag(QGraphicsScene *scene, const QPointF &from, const QPointF &to, int steps = 4)
{
    using TestSupport::sendSceneMouse;
    sendSceneMouse(scene, QEvent::GraphicsSceneMousePress, from, Qt::LeftButton, Qt::LeftButton);
    settle();
    for (int i = 1; i <= steps; ++i) {
        const QPointF p = from + (to - from) * (double(i) / steps);
        sendSceneMouse(scene, QEvent::GraphicsSceneMouseMove, p, Qt::NoButton, Qt::LeftButton, Qt::NoModifier,
                       from);
        settle();
    }
    sendSceneMouse(scene, QEvent::GraphicsSceneMouseRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier,
                   from);
    settle();
}

inline void sceneWheel(QGraphicsScene *scene, const QPointF &scenePos, int delta)
{
    TestSupport::sendSceneWheel(scene, scenePos, delta);
    settle();
}

// While it lives, hands the next modal QFileDialog that opens to answer; seen() tells whether one
// came. The dialog runs its own event loop, so the watch polls from a timer.
class FileDialogAnswer
{
public:
    explicit FileDialogAnswer(std::function<void(QFileDialog *)> answer)
        : m_answer(std::move(answer))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                m_seen = true;
                m_timer.stop();
                m_answer(dialog);
            }
        });
        m_timer.start();
    }
    bool seen() const { return m_seen; }

private:
    std::function<void(QFileDialog *)> m_answer;
    QTimer m_timer;
    bool m_seen = false;
};

// Types path into the dialog's file name box and accepts it, as a user would. Characters beyond
// ASCII arrive as an input method commits them, which is how a Chinese name typed by a user
// reaches the box.
inline void typeAndAccept(QFileDialog *dialog, const QString &path)
{
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!edit) {
        dialog->reject();
        return;
    }
    edit->clear();
    int from = 0;
    while (from < path.size()) {
        const bool ascii = path.at(from).unicode() < 128;
        int to = from;
        while (to < path.size() && (path.at(to).unicode() < 128) == ascii)
            ++to;
        const QString run = path.mid(from, to - from);
        if (ascii) {
            QTest::keyClicks(edit, run);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(run);
            QApplication::sendEvent(edit, &commit);
        }
        from = to;
    }
    QTest::keyClick(edit, Qt::Key_Return);
    // A path the dialog does not take leaves it open; close it so the test fails instead of hanging.
    if (dialog->isVisible())
        dialog->reject();
}

// Opens path into the frame as the open button does once the dialog has chosen it, without the
// dialog; false when the frame had no room for it (a refusal by the reader is true: it was read).
inline bool openByPath(OpertaionFrame *frame, const QString &path)
{
    auto *opener = frame->findChild<PictureOpener *>();
    return opener && opener->open(path) != PictureOpener::Outcome::NoRoom;
}

// Scene items of one kind, in the order they were added (equal z values stack by insertion).
template<typename T> QList<T *> itemsOf(QGraphicsScene *scene)
{
    QList<T *> result;
    const QList<QGraphicsItem *> all = scene->items(Qt::AscendingOrder);
    for (QGraphicsItem *item : all) {
        if (auto *typed = dynamic_cast<T *>(item))
            result.append(typed);
    }
    return result;
}

// Writes three test JPEGs of width x height pixels (quality 85, seeds 1 to 3) into dir, named
// name.arg(1) to name.arg(3), and appends their paths; false at the first that is not written.
inline bool writePictures(const QTemporaryDir &dir, QStringList *paths, int width = 3000, int height = 2000,
                          const QString &name = QStringLiteral("picture%1.jpg"))
{
    for (int i = 1; i <= 3; ++i) {
        const QString path = dir.filePath(name.arg(i));
        if (!TestSupport::writeJpeg(path, width, height, 85, quint32(i)))
            return false;
        *paths << path;
    }
    return true;
}

// Picture 2 over the band above y = 0 and picture 3 over the band below y = 20 (bare grid between
// them), the view centred on the origin, so that landmarks and points can be picked around it.
inline void placeAroundOrigin(ElementsGraphicsView *view)
{
    const QList<PictureGraphicItem *> pictures = itemsOf<PictureGraphicItem>(view->scene());
    pictures.at(1)->setPos(-300, -400);
    pictures.at(2)->setPos(-300, 20);
    view->centerOn(0, 0);
    settle();
}

// The real main window with images opened by path, placed around the origin when there are three
// (zoom 1, so integer scene points are whole viewport pixels). With waitUntilActive it waits for
// the window to be active, so that keys reach it; otherwise only for it to be shown.
struct MainWindowFixture
{
    MainWindowFixture(const QStringList &images, bool waitUntilActive)
    {
        window.resize(1400, 900);
        window.show();
        if (waitUntilActive) {
            window.activateWindow();
            ok = QTest::qWaitForWindowActive(&window);
        }
        frame = window.operationFrame();
        view = frame->findChild<ElementsGraphicsView *>();
        scene = view->scene();
        status = window.findChild<QLabel *>(QStringLiteral("m_qlStatus_MainGuide"));
        if (!waitUntilActive)
            ok = QTest::qWaitForWindowExposed(&window);
        for (const QString &path : images)
            ok = ok && openByPath(frame, path);
        ok = ok && pictures().size() == images.size();
        if (!ok || images.size() < 3)
            return;
        placeAroundOrigin(view);
    }
    QList<PictureGraphicItem *> pictures() const { return itemsOf<PictureGraphicItem>(scene); }
    void pick(const QPointF &scenePos) { viewportDoubleClick(view, scenePos); }

    MainGuide window;
    OpertaionFrame *frame = nullptr;
    ElementsGraphicsView *view = nullptr;
    QGraphicsScene *scene = nullptr;
    QLabel *status = nullptr;
    bool ok = false;
};

// One workspace as the main window builds it, with a check box standing in for the menu bar's
// lock box: the frame's lock request ticks it, and a change of its state reaches slot_OnLockItems,
// so the request only loops back when the box was not ticked yet.
struct Workspace
{
    Workspace()
        : tips(&frame, &OpertaionFrame::signal_OnTipChanged)
        , largeTips(&frame, &OpertaionFrame::signal_OnShowLargeTip)
        , lockRequests(&frame, &OpertaionFrame::signal_OnLockButtonStatusChanged)
    {
        QObject::connect(&frame, &OpertaionFrame::signal_OnLockButtonStatusChanged, &lockBox,
                         [this](bool locked) { lockBox.setChecked(locked); });
        QObject::connect(&lockBox, &QCheckBox::stateChanged, &frame, &OpertaionFrame::slot_OnLockItems);
        // The decoding notice comes only when a read outlasts its delay, which a loaded machine
        // decides: the tips the tests count are the ones every open gives.
        ImageOpening::setStatusDelay(-1);
        frame.resize(1000, 700);
        frame.show();
        view = frame.findChild<ElementsGraphicsView *>();
        scene = view ? view->scene() : nullptr;
    }
    ~Workspace() { ImageOpening::setStatusDelay(ImageOpening::statusDelayMs); }

    // Opens one file by path (openByPath); false when the frame had no room for it.
    bool open(const QString &path) { return openByPath(&frame, path); }

    // Opens one file through the real open slot and its dialog; false when no dialog came.
    bool openThroughDialog(const QString &path)
    {
        FileDialogAnswer answer([path](QFileDialog *dialog) { typeAndAccept(dialog, path); });
        frame.slot_OnOpenImage(false);
        return answer.seen();
    }

    // Writes count JPEGs of width x height pixels and opens them; false unless all were added.
    bool openImages(int count, int width = 3000, int height = 2000)
    {
        const int before = pictures().size();
        for (int i = 0; i < count; ++i) {
            const QString path = dir.filePath(QStringLiteral("image%1.jpg").arg(++written));
            if (!TestSupport::writeJpeg(path, width, height, 85, quint32(written)) || !open(path))
                return false;
        }
        return pictures().size() == before + count;
    }

    bool openPaths(const QStringList &paths)
    {
        const int before = pictures().size();
        for (const QString &path : paths) {
            if (!open(path))
                return false;
        }
        return pictures().size() == before + paths.size();
    }

    QList<PictureGraphicItem *> pictures() const
    {
        QList<PictureGraphicItem *> list = itemsOf<PictureGraphicItem>(scene);
        return list;
    }

    QString lastTipText() const { return tips.isEmpty() ? QString() : tips.last().at(1).toString(); }
    int lastTipCode() const { return tips.isEmpty() ? -1 : tips.last().at(0).toInt(); }

    QTemporaryDir dir;
    OpertaionFrame frame;
    QCheckBox lockBox;
    ElementsGraphicsView *view = nullptr;
    QGraphicsScene *scene = nullptr;
    QSignalSpy tips;
    QSignalSpy largeTips;
    QSignalSpy lockRequests;
    int written = 0;
};

} // namespace WorkspaceTest
