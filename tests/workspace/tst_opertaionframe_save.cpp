#include "items/PictureGraphicItem.h"
#include "items/SelectCircleItem.h"
#include "shell/LogWriter.h"
#include "tests/support/TestSupport.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/OpertaionFrame.h"

#include <QDir>
#include <QFile>

using namespace WorkspaceTest;

// Saving the picked data as an information entry of the day's log beside the executable. The log
// clock is pinned, so the day's file and the time stamp are known.
class tst_OpertaionFrameSave : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QStringList m_images; // three 3000 x 2000 JPEGs: pictures of 600 x 400

    static QString configPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/config"); }
    static QString logPath() { return configPath() + QStringLiteral("/2024-03-05_log.txt"); }

    static QStringList logLines()
    {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    struct Fixture : Workspace
    {
        explicit Fixture(const QStringList &images) { ok = openPaths(images); }
        QList<SelectCircleItem *> handles() const { return itemsOf<SelectCircleItem>(scene); }
        bool ok = false;
    };

private slots:
    void initTestCase();
    void cleanupTestCase();
    void unwritableLogIsReported(); // must make the process's first save
    void refusedBeforeAnyHandle();
    void records_data();
    void records();
    void savesAppend();
    void recordAfterEdgeDrag();
};

void tst_OpertaionFrameSave::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(writePictures(m_dir, &m_images));
    setLogClockForTesting([]() { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); });
    // This test's own folder: what earlier runs left there goes.
    QFile::remove(configPath());
    QDir(configPath()).removeRecursively();
}

void tst_OpertaionFrameSave::cleanupTestCase()
{
    setLogClockForTesting(nullptr);
}

void tst_OpertaionFrameSave::unwritableLogIsReported()
{
    // A regular file where the log folder belongs: no folder can be made, whoever runs the test.
    {
        QFile blocker(configPath());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    Fixture f(m_images);
    QVERIFY(f.ok);
    sceneDoubleClick(f.scene, QPointF(-500, -300));
    QCOMPARE(f.handles().size(), 1);
    f.tips.clear();
    f.frame.slot_OnSaveDatas(false);
    QCOMPARE(f.tips.count(), 1);
    QCOMPARE(f.lastTipCode(), 0);
    QVERIFY2(f.lastTipText().startsWith(QStringLiteral("测量数据未保存：")), qPrintable(f.lastTipText()));
    // The writer's reason follows, naming the folder it could not make.
    QVERIFY2(f.lastTipText().contains(QLatin1String("config")), qPrintable(f.lastTipText()));
    QVERIFY(QFileInfo(configPath()).isFile());
    QVERIFY(QFile::remove(configPath()));
}

void tst_OpertaionFrameSave::refusedBeforeAnyHandle()
{
    Fixture f(m_images);
    QVERIFY(f.ok);
    const QStringList before = logLines();
    f.tips.clear();
    f.frame.slot_OnSaveDatas(false);
    QCOMPARE(f.tips.count(), 1);
    QCOMPARE(f.lastTipCode(), 0);
    QCOMPARE(f.lastTipText(), QStringLiteral("请选择完支点后保存！"));
    QCOMPARE(logLines(), before);
}

void tst_OpertaionFrameSave::records_data()
{
    QTest::addColumn<QList<QPointF>>("picks"); // scene points of the handle picks, in order
    QTest::addColumn<bool>("resizeHandle"); // the first handle's rim dragged out to 50 x 50
    QTest::addColumn<int>("wheelNotches"); // wheel steps up on the second picture, before picking
    QTest::addColumn<QString>("data");

    const QPointF onFirst(-500, -300), onSecond(100, -300);
    QTest::newRow("one handle on the first picture")
            << QList<QPointF> {onFirst} << false << 0 << ";-762,-439,600,400,0,-10,-10;-82,-439,600,400,0";
    QTest::newRow("two handles in load order")
            << QList<QPointF> {onFirst, onSecond} << false << 0
            << ";-762,-439,600,400,0,-10,-10;-82,-439,600,400,0,-10,-10;-82,-439,600,400,0";
    QTest::newRow("two handles placed against load order")
            << QList<QPointF> {onSecond, onFirst} << false << 0
            << ";-762,-439,600,400,0,-10,-10;-82,-439,600,400,0,-10,-10;-82,-439,600,400,0";
    QTest::newRow("handle resized to 50 x 50")
            << QList<QPointF> {onFirst} << true << 0 << ";-762,-439,600,400,0,-25,-25;-82,-439,600,400,0";
    // 600 * 1.1^3 = 798.6 wide at x = -82 - 30 - 33 - 36.3 = -181.3, in the six-digit general
    // format that drops the float noise of 1.1 * 1.1 * 1.1.
    QTest::newRow("second picture scaled by the wheel")
            << QList<QPointF> {onFirst} << false << 3
            << ";-762,-439,600,400,0,-10,-10;-181.3,-505.2,798.6,532.4,0";
}

void tst_OpertaionFrameSave::records()
{
    QFETCH(QList<QPointF>, picks);
    QFETCH(bool, resizeHandle);
    QFETCH(int, wheelNotches);
    QFETCH(QString, data);
    Fixture f(m_images);
    QVERIFY(f.ok);
    PictureGraphicItem *second = f.pictures().at(1);
    for (int i = 0; i < wheelNotches; ++i)
        sceneWheel(f.scene, second->pos() + QPointF(300, 200), 120);

    for (const QPointF &p : picks)
        sceneDoubleClick(f.scene, p);
    QCOMPARE(f.handles().size(), picks.size());
    if (resizeHandle) {
        const QPointF centre = f.handles().first()->pos();
        // Taken on the rim just inside the 20 x 20 box, drawn out to a radius of 25.
        sceneDrag(f.scene, centre + QPointF(9.5, 0), centre + QPointF(25, 0));
        QCOMPARE(f.handles().first()->size(), QSizeF(50, 50));
    }

    const int before = logLines().size();
    f.tips.clear();
    f.frame.slot_OnSaveDatas(false);
    QCOMPARE(f.tips.count(), 1);
    QCOMPARE(f.lastTipCode(), 1);
    QCOMPARE(f.lastTipText(), QStringLiteral("保存数据成功！"));
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), before + 1);
    QCOMPARE(lines.last(), QStringLiteral("[2024-03-05 14:07:09] ") + data + QLatin1Char(' '));
}

void tst_OpertaionFrameSave::savesAppend()
{
    Fixture f(m_images);
    QVERIFY(f.ok);
    sceneDoubleClick(f.scene, QPointF(-500, -300));
    const QStringList before = logLines();
    f.frame.slot_OnSaveDatas(false);
    f.frame.slot_OnSaveDatas(false);
    const QStringList after = logLines();
    QCOMPARE(after.size(), before.size() + 2);
    QCOMPARE(after.mid(0, before.size()), before);
    const QString line
            = QStringLiteral("[2024-03-05 14:07:09] ;-762,-439,600,400,0,-10,-10;-82,-439,600,400,0 ");
    QCOMPARE(after.at(after.size() - 2), line);
    QCOMPARE(after.last(), line);
    // The unchanged measurement adds no second row to the table; the tip says so after this.
    QVERIFY2(f.lastTipText().startsWith(QStringLiteral("保存数据成功！")), qPrintable(f.lastTipText()));
}

// The left strip of the second picture pulled out by 6 widens it by 12 about its centre: the
// record names the picture where it is drawn, 6 further left.
void tst_OpertaionFrameSave::recordAfterEdgeDrag()
{
    Fixture f(m_images);
    QVERIFY(f.ok);
    PictureGraphicItem *second = f.pictures().at(1);
    sceneDrag(f.scene, second->pos() + QPointF(4, 200), second->pos() + QPointF(-6, 200));
    QCOMPARE(second->mapToScene(second->outline().first()), QPointF(-88, -439));
    sceneDoubleClick(f.scene, QPointF(-500, -300));
    const int before = logLines().size();
    f.frame.slot_OnSaveDatas(false);
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), before + 1);
    QCOMPARE(lines.last(),
             QStringLiteral("[2024-03-05 14:07:09] ;-762,-439,600,400,0,-10,-10;-88,-439,612,400,0 "));
}

TARNWICK_TEST_MAIN(tst_OpertaionFrameSave)
#include "tst_opertaionframe_save.moc"
