#include "tests/support/TestSupport.h"
#include "workspace/pictures/ImageOpening.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <thread>

using Error = MedicalImageReader::Error;
using Result = MedicalImageReader::Result;

// The open's read off the GUI thread: the window goes on (timers run, it repaints) while a read
// lasts, shows the busy cursor and, after a moment, a status line; Esc cancels at once; the
// user's clicks and keys meanwhile reach nothing.
class tst_ImageOpening : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void escapeCancelsALongRead();
    void inputIsHeldBackUntilTheReadEnds();
    void quickReadShowsNoStatus();

private:
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window once the layout takes them in, so both pointers hold good from init until
    // cleanup resets the window.
    QPushButton *m_button = nullptr;
    QLineEdit *m_edit = nullptr;
};

namespace {

// A read that lasts until it is cancelled or released, as a hanging decoder would.
struct HeldRead
{
    // Atomic because the reader runs off the GUI thread while the test sets or polls these flags.
    std::atomic<bool> released {false};
    std::atomic<bool> sawCancel {false};
    std::atomic<bool> ended {false};

    ImageOpening::Reader reader()
    {
        return [this](const QString &, const std::atomic<bool> *cancel) {
            // The 20 s limit ends a read that is neither released nor cancelled, so a lost cancel
            // fails the comparisons instead of hanging the run.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!released && std::chrono::steady_clock::now() < until) {
                if (cancel && cancel->load()) {
                    sawCancel = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            Result result;
            // Filled in after a cancel too, so a null image in the cancelled result shows that
            // read() dropped this one.
            result.image = QImage(4, 3, QImage::Format_RGB32);
            result.image.fill(Qt::gray);
            ended = true;
            return result;
        };
    }
};

} // namespace

void tst_ImageOpening::init()
{
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    m_button = new QPushButton(QStringLiteral("press"));
    m_edit = new QLineEdit;
    layout->addWidget(m_button);
    layout->addWidget(m_edit);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_ImageOpening::cleanup()
{
    // The reader is set without an object and would otherwise carry over into the next test, still
    // pointing at a HeldRead that has gone.
    ImageOpening::setReader({});
    m_window.reset();
}

void tst_ImageOpening::escapeCancelsALongRead()
{
    HeldRead held;
    ImageOpening::setReader(held.reader());
    QStringList statuses;
    int ticks = 0;
    bool busyWhileWaiting = false;
    bool besideRan = false;
    QTimer ticker;
    // Runs only if this thread's event loop runs during the read; presses Esc once the status
    // line is up.
    connect(&ticker, &QTimer::timeout, this, [&]() {
        ++ticks;
        // Overwritten on every tick, so it ends up with the last tick's finding; overrideCursor()
        // is null when no cursor is set, hence the check first.
        busyWhileWaiting
                = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        if (!statuses.isEmpty())
            QTest::keyClick(m_edit, Qt::Key_Escape);
    });
    ticker.start(10);
    const Result result = ImageOpening::read(
            QStringLiteral("/somewhere/膝关节 正位.dcm"), [&]() { besideRan = true; },
            [&](const QString &text) { statuses << text; });
    ticker.stop();

    QCOMPARE(result.error, Error::Cancelled);
    QVERIFY(result.image.isNull());
    QVERIFY(result.message.contains(QStringLiteral("膝关节 正位.dcm")));
    QVERIFY(besideRan);
    // Half the ticks a 10 ms timer could give before the status line is asked for, leaving room
    // for a slow machine: a delay of 400 ms would need 20 of about 40.
    QVERIFY(ticks >= ImageOpening::statusDelayMs / 10 / 2);
    QVERIFY(busyWhileWaiting);
    QCOMPARE(statuses.size(), 1);
    QCOMPARE(statuses.first(), QStringLiteral("正在解码医学影像“膝关节 正位.dcm”……按 Esc 键取消"));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // The read hears the cancel (a DICOM child is ended by it).
    QTRY_VERIFY(held.sawCancel);
    QVERIFY(m_edit->text().isEmpty());
}

void tst_ImageOpening::inputIsHeldBackUntilTheReadEnds()
{
    HeldRead held;
    ImageOpening::setReader(held.reader());
    int clicks = 0;
    connect(m_button, &QPushButton::clicked, this, [&]() { ++clicks; });
    int step = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&]() {
        // One action per tick: the click, then the typing, then the release, so both inputs fall
        // while the read is still held.
        switch (step++) {
        case 0:
            QTest::mouseClick(m_button, Qt::LeftButton);
            break;
        case 1:
            QTest::keyClicks(m_edit, QStringLiteral("typed"));
            break;
        default:
            held.released = true;
        }
    });
    ticker.start(20);
    const Result result = ImageOpening::read(
            QStringLiteral("a.dcm"), []() {}, [](const QString &) {});
    ticker.stop();
    QVERIFY(result.isOk());
    QCOMPARE(result.image.size(), QSize(4, 3));
    // The third tick releases the read and leaves step at 3, which proves that the click and the
    // keys were really sent.
    QVERIFY(step >= 3);
    QCOMPARE(clicks, 0);
    QVERIFY(m_edit->text().isEmpty());
    // Afterwards input arrives as ever.
    QTest::mouseClick(m_button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
}

void tst_ImageOpening::quickReadShowsNoStatus()
{
    // Returns at once with an error, well before a status is due; the path as message shows that
    // read() hands the reader's own result through.
    ImageOpening::setReader([](const QString &path, const std::atomic<bool> *) {
        Result result;
        result.error = Error::Damaged;
        result.message = path;
        return result;
    });
    QStringList statuses;
    const Result result = ImageOpening::read(
            QStringLiteral("b.dcm"), []() {}, [&](const QString &text) { statuses << text; });
    QCOMPARE(result.error, Error::Damaged);
    QCOMPARE(result.message, QStringLiteral("b.dcm"));
    QVERIFY(statuses.isEmpty());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

TARNWICK_TEST_MAIN(tst_ImageOpening)
#include "tst_imageopening.moc"
