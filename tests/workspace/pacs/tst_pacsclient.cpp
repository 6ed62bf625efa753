// The PACS client against a real Orthanc started by the test on 127.0.0.1.
#include "tests/support/DicomTestFile.h"
#include "tests/support/OrthancServer.h"
#include "workspace/pacs/PacsClient.h"
#include "workspace/pacs/PacsOutbox.h"
#include "workspace/pacs/PacsOutboxSender.h"
#include "workspace/pictures/DicomImageReader.h"
#include "workspace/pictures/MedicalImageReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The fields are borrowed pointers, so the strings must outlive the Picture. Literals do. A UID
// built at run time needs its buffer kept alive beside it, as outboxSentWhenServerBack does. The
// brace initialisers rely on the field order.
struct Picture
{
    const char *study;
    const char *series;
    const char *instance;
    const char *patientId;
    const char *patientName;
    const char *date;
    const char *modality;
};

// Three studies of three patients; the first has two series.
const Picture kPictures[] = {
        {"1.2.826.0.1.3680043.10.9001.1", "1.2.826.0.1.3680043.10.9001.1.1",
         "1.2.826.0.1.3680043.10.9001.1.1.1", "P001", "DOE^JOHN", "20240105", "DX"},
        {"1.2.826.0.1.3680043.10.9001.1", "1.2.826.0.1.3680043.10.9001.1.1",
         "1.2.826.0.1.3680043.10.9001.1.1.2", "P001", "DOE^JOHN", "20240105", "DX"},
        {"1.2.826.0.1.3680043.10.9001.1", "1.2.826.0.1.3680043.10.9001.1.2",
         "1.2.826.0.1.3680043.10.9001.1.2.1", "P001", "DOE^JOHN", "20240105", "DX"},
        {"1.2.826.0.1.3680043.10.9001.2", "1.2.826.0.1.3680043.10.9001.2.1",
         "1.2.826.0.1.3680043.10.9001.2.1.1", "P002", "DOE^JANE", "20240310", "DX"},
        {"1.2.826.0.1.3680043.10.9001.3", "1.2.826.0.1.3680043.10.9001.3.1",
         "1.2.826.0.1.3680043.10.9001.3.1.1", "P003", "ROE^RICHARD", "20231120", "CR"},
};
// These must agree with the study column of kPictures. Study A has two images in its first series
// and one in its second, which is where the counts 3, 2 and 1 checked below come from.
const char kStudyA[] = "1.2.826.0.1.3680043.10.9001.1";
const char kStudyB[] = "1.2.826.0.1.3680043.10.9001.2";
const char kStudyC[] = "1.2.826.0.1.3680043.10.9001.3";
// Kept out of kPictures because it is written at a different size. initTestCase stores it on its
// own, and findStudies drops it from the results by this UID.
const char kBigStudy[] = "1.2.826.0.1.3680043.10.9001.9";
const char kBigInstance[] = "1.2.826.0.1.3680043.10.9001.9.1.1";
// 72 MB of 16-bit pixels: more than loopback's socket buffers hold (32 MB received, 4 MB sent at
// most), so a server stopped after the first megabyte has not already handed over the rest.
constexpr int kBigSide = 6144;

// Turns a Picture into a DICOM file of side by side pixels. The default of 64 is the size
// retrieve() expects when it opens the files again, so change both together. On failure the reason
// goes to the log and false is returned for the caller's QVERIFY.
bool writePicture(const Picture &p, const QString &path, int side = 64)
{
    DicomTestFile file(side, side);
    file.attributes = {{QStringLiteral("StudyInstanceUID"), QLatin1String(p.study)},
                       {QStringLiteral("SeriesInstanceUID"), QLatin1String(p.series)},
                       {QStringLiteral("SOPInstanceUID"), QLatin1String(p.instance)},
                       {QStringLiteral("PatientID"), QLatin1String(p.patientId)},
                       {QStringLiteral("PatientName"), QString::fromUtf8(p.patientName)},
                       {QStringLiteral("StudyDate"), QLatin1String(p.date)},
                       {QStringLiteral("Modality"), QLatin1String(p.modality)},
                       {QStringLiteral("StudyDescription"), QStringLiteral("Knee")}};
    // The description is the same for every picture written here, so findStudies can compare it
    // with a fixed text.
    QString why;
    const bool ok = file.write(path, &why);
    if (!ok)
        qWarning("%s", qPrintable(why));
    return ok;
}

// Hidden files are included so that a leftover part, whose name begins with a dot, shows up in the
// comparisons. A folder that does not exist gives an empty set. The set has no order, so callers
// sort its values before comparing them as lists.
QSet<QString> fileNames(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    return QSet<QString>(names.begin(), names.end());
}

// A socket on 127.0.0.1 that takes connections into its backlog and never answers one.
class SilentListener
{
public:
    // The port in the zeroed address is 0, so the kernel picks a free one and getsockname reads it
    // back. No accept is needed: the kernel completes the TCP handshake for a listening socket, so
    // a client connects and then waits for a reply that does not come. If a step fails, port stays
    // 0.
    SilentListener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::listen(fd, 4) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    // The connection queue lives as long as the object, so it has to stay in scope for the whole
    // call that is meant to time out.
    ~SilentListener()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
    quint16 port = 0;
};

} // namespace

// Needed so that QTest::addColumn and QFETCH can carry the item list through QVariant. It has to
// stand at global scope, ahead of its use in retrieve_data.
Q_DECLARE_METATYPE(QVector<PacsRetrieveItem>)

class TestPacsClient : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order declared, with initTestCase first and each _data
    // slot before the test of the same name. Several tests stop, kill or pause the shared server,
    // so a test that needs it calls ensureRunning itself instead of relying on its predecessor.
    void initTestCase();
    void echo_data();
    void echo();
    void findStudies_data();
    void findStudies();
    void findSeriesAndImages();
    void retrieve_data();
    void retrieve();
    void storeAndFindBack();
    void cancelBetweenImages();
    void serverKilledMidRetrieval();
    void programKilledMidRetrieval();
    void serverHangsMidRetrieval();
    void outboxSentWhenServerBack();
    void outboxSentBesideTheEventLoop();
    void readerStillHearsDcmtk();
    void overTls_data();
    void overTls();

private:
    bool ensureRunning();

    // Shared by the tests except overTls, which starts its own. What is stored in it outlasts a
    // kill and restart: serverKilledMidRetrieval fetches the big picture again without storing it
    // a second time.
    OrthancServer m_server;
    // Holds the source files the tests write, and is removed with the test object. Each test uses
    // file names of its own, so no test overwrites another's file.
    QTemporaryDir m_files;
};

// The result comes from isRunning() and not from start(), so what counts is whether a server is up
// afterwards. The start error is only logged; the caller's QVERIFY then ends the test.
bool TestPacsClient::ensureRunning()
{
    QString why;
    if (!m_server.start(&why))
        qWarning("%s", qPrintable(why));
    return m_server.isRunning();
}

// Fills the server with the five small pictures and the big one. If a check fails here, Qt Test
// skips the remaining test functions, so they can take these pictures as present.
void TestPacsClient::initTestCase()
{
    QVERIFY(m_files.isValid());
    QVERIFY(ensureRunning());
    // Loaded with the client's own C-STORE, which is so tested on every image.
    QStringList paths;
    for (const Picture &p : kPictures) {
        paths << m_files.filePath(QLatin1String(p.instance) + QStringLiteral(".dcm"));
        QVERIFY(writePicture(p, paths.last()));
    }
    // A picture large enough that a retrieval is still under way when it is cut off.
    const Picture big {
            kBigStudy, "1.2.826.0.1.3680043.10.9001.9.1", kBigInstance, "P009", "BIG^ONE", "20240701", "DX"};
    paths << m_files.filePath(QStringLiteral("big.dcm"));
    QVERIFY(writePicture(big, paths.last(), kBigSide));
    QStringList sent;
    const PacsOutcome stored = PacsClient(m_server.settings()).store(paths, &sent);
    QVERIFY2(stored.ok(), qPrintable(stored.reason));
    // The list of sent files must name all six paths in the order given, so a skipped, repeated or
    // reordered file fails here.
    QCOMPARE(sent, paths);
}

// The last two columns are the expected outcome kind and a text that the reason must contain. The
// first two AE title rows reach the real server; the rows with where set to 1 or 2 change only the
// port.
void TestPacsClient::echo_data()
{
    QTest::addColumn<QString>("ownAeTitle");
    QTest::addColumn<QString>("peerAeTitle");
    QTest::addColumn<int>("where"); // 0 the server, 1 a socket that never answers, 2 a closed port
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("said");

    QTest::newRow("accepted") << "TARNWICK"
                              << "ORTHANC" << 0 << int(PacsOutcome::Done) << "";
    QTest::newRow("unknown own AE title")
            << "STRANGER"
            << "ORTHANC" << 0 << int(PacsOutcome::Refused) << "Calling AE Title Not Recognized";
    QTest::newRow("wrong server AE title")
            << "TARNWICK"
            << "ELSEWHERE" << 0 << int(PacsOutcome::Refused) << "Called AE Title Not Recognized";
    // The 1 in the expected text is the answerTimeout that echo() sets, so the two must change
    // together.
    QTest::newRow("no answer") << "TARNWICK"
                               << "ORTHANC" << 1 << int(PacsOutcome::NoAnswer) << "1秒内没有回答";
    QTest::newRow("nothing listening") << "TARNWICK"
                                       << "ORTHANC" << 2 << int(PacsOutcome::Unreachable) << "无法连接PACS";
}

void TestPacsClient::echo()
{
    QFETCH(QString, ownAeTitle);
    QFETCH(QString, peerAeTitle);
    QFETCH(int, where);
    QFETCH(int, kind);
    QFETCH(QString, said);
    QVERIFY(ensureRunning());
    // Created for every row, though only where == 1 uses it. It stays open until the function
    // returns, and so through the whole echo call.
    SilentListener silent;
    PacsSettings settings = m_server.settings();
    settings.ownAeTitle = ownAeTitle;
    settings.peerAeTitle = peerAeTitle;
    settings.answerTimeout = 1;
    if (where == 1)
        settings.port = silent.port;
    // The port is picked as free and nothing is started on it, so the connection attempt is turned
    // down at once and is told apart from a server that accepts and stays silent.
    if (where == 2)
        settings.port = OrthancServer::freePort();
    // Times the whole echo, connecting included. With a time-out of 1 second the limit of 8000 ms
    // leaves room for a slow machine, yet still catches a call that waits much longer than it was
    // told to.
    QElapsedTimer clock;
    clock.start();
    const PacsOutcome outcome = PacsClient(settings).echo();
    QCOMPARE(int(outcome.kind), kind);
    QVERIFY2(outcome.reason.contains(said), qPrintable(outcome.reason));
    // A failure must name the address that was really tried. settings.port has been changed by now
    // in the silent and closed-port rows, so the text is built from the changed value.
    if (!outcome.ok())
        QVERIFY2(outcome.reason.contains(QStringLiteral("127.0.0.1:%1").arg(settings.port)),
                 qPrintable(outcome.reason));
    // The time-out is the one set, not DCMTK's default or none.
    QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
}

// The expected studies are listed in ascending UID order because findStudies sorts what it finds
// before comparing.
void TestPacsClient::findStudies_data()
{
    QTest::addColumn<QString>("patientId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("modality");
    QTest::addColumn<QStringList>("studies");

    QTest::newRow("by patient ID") << "P002"
                                   << ""
                                   << ""
                                   << ""
                                   << "" << QStringList {kStudyB};
    QTest::newRow("by name pattern") << ""
                                     << "DOE*"
                                     << ""
                                     << ""
                                     << "" << QStringList {kStudyA, kStudyB};
    // The ? stands for exactly one character, here the A of RICHARD.
    QTest::newRow("by name with one-letter wildcard") << ""
                                                      << "ROE^RICH?RD"
                                                      << ""
                                                      << ""
                                                      << "" << QStringList {kStudyC};
    // Study A is dated 20240105 and falls inside the range; study B at 20240310 is after it and
    // study C at 20231120 before it.
    QTest::newRow("by date range") << ""
                                   << ""
                                   << "20240101"
                                   << "20240229"
                                   << "" << QStringList {kStudyA};
    // An open end. Study B at 20240310 matches, and so does the big study at 20240701, which
    // findStudies filters out before comparing.
    QTest::newRow("from a date on") << ""
                                    << ""
                                    << "20240201"
                                    << ""
                                    << "" << QStringList {kStudyB};
    QTest::newRow("up to a date") << ""
                                  << ""
                                  << ""
                                  << "20231231"
                                  << "" << QStringList {kStudyC};
    QTest::newRow("by modality") << ""
                                 << ""
                                 << ""
                                 << ""
                                 << "CR" << QStringList {kStudyC};
    // All keys must hold at once. From and to are the same day, so finding study A also shows that
    // both ends of the range are inclusive.
    QTest::newRow("keys together") << "P001"
                                   << "DOE*"
                                   << "20240105"
                                   << "20240105"
                                   << "DX" << QStringList {kStudyA};
    // A query without a match still has to succeed with an empty list, unlike a retrieval of an
    // unknown study, which is expected as Refused.
    QTest::newRow("nothing matches") << "P404"
                                     << ""
                                     << ""
                                     << ""
                                     << "" << QStringList {};
}

void TestPacsClient::findStudies()
{
    QFETCH(QString, patientId);
    QFETCH(QString, name);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, modality);
    QFETCH(QStringList, studies);
    QVERIFY(ensureRunning());
    PacsStudyQuery query {patientId, name, from, to, modality};
    QVector<PacsStudy> found;
    const PacsOutcome outcome = PacsClient(m_server.settings()).findStudies(query, &found);
    QVERIFY2(outcome.ok(), qPrintable(outcome.reason));
    QStringList uids;
    // Removes the big study and those under the 9002 prefix, which later tests store. The expected
    // lists then hold whatever order the tests run in, and also when the server was filled by
    // other tests before.
    for (const PacsStudy &s : found) {
        // Only studies of this test's own files lie in the server, with their own values.
        if (s.studyInstanceUid != QLatin1String(kBigStudy)
            && !s.studyInstanceUid.startsWith(QLatin1String("1.2.826.0.1.3680043.10.9002")))
            uids << s.studyInstanceUid;
    }
    uids.sort();
    // The UIDs are compared as a list and not as a set, so a study reported twice fails as well.
    QCOMPARE(uids, studies);
    // Checks the values returned and not just the UIDs. It applies to the rows in which study A
    // came back; for the others the loop compares nothing. The 3 images are two from its first
    // series and one from its second.
    for (const PacsStudy &s : found) {
        if (s.studyInstanceUid == QLatin1String(kStudyA)) {
            QCOMPARE(s.patientId, QStringLiteral("P001"));
            QCOMPARE(s.patientName, QStringLiteral("DOE^JOHN"));
            QCOMPARE(s.date, QStringLiteral("20240105"));
            QCOMPARE(s.description, QStringLiteral("Knee"));
            QCOMPARE(s.images, 3);
        }
    }
}

void TestPacsClient::findSeriesAndImages()
{
    QVERIFY(ensureRunning());
    PacsClient client(m_server.settings());
    QVector<PacsSeries> series;
    PacsOutcome outcome = client.findSeries(QLatin1String(kStudyA), &series);
    QVERIFY2(outcome.ok(), qPrintable(outcome.reason));
    QCOMPARE(series.size(), 2);
    // The order of the server's answers is not relied on. After sorting, the series ending in .1.1
    // with two images is at 0 and the one ending in .1.2 with one image at 1.
    std::sort(series.begin(), series.end(), [](const PacsSeries &a, const PacsSeries &b) {
        return a.seriesInstanceUid < b.seriesInstanceUid;
    });
    QCOMPARE(series.at(0).seriesInstanceUid, QLatin1String(kPictures[0].series));
    QCOMPARE(series.at(0).images, 2);
    QCOMPARE(series.at(0).modality, QStringLiteral("DX"));
    QCOMPARE(series.at(1).images, 1);

    QVector<PacsImage> images;
    // Images are asked for within one series, so the UIDs of both levels above are passed. The
    // third picture of study A lies in the other series and must not appear.
    outcome = client.findImages(QLatin1String(kStudyA), series.at(0).seriesInstanceUid, &images);
    QVERIFY2(outcome.ok(), qPrintable(outcome.reason));
    QStringList uids;
    for (const PacsImage &image : images) {
        uids << image.sopInstanceUid;
        // writePicture sets no SOP class, so this value comes from DicomTestFile and has to change
        // with it.
        QCOMPARE(image.sopClassUid, QStringLiteral("1.2.840.10008.5.1.4.1.1.1.1"));
    }
    uids.sort();
    QCOMPARE(uids, (QStringList {kPictures[0].instance, kPictures[1].instance}));
}

// An item narrows by level: study alone, study and series, or study, series and image, with the
// deeper levels left empty. The columns after it are the instances that must arrive and the
// expected outcome kind as an int.
void TestPacsClient::retrieve_data()
{
    QTest::addColumn<bool>("byMove");
    QTest::addColumn<QVector<PacsRetrieveItem>>("items");
    QTest::addColumn<QStringList>("instances");
    QTest::addColumn<int>("kind");

    // Each by C-GET, and by C-MOVE to this program's own port.
    for (const bool byMove : {false, true}) {
        // The suffix goes into the row name, so the two runs of each case can be told apart in the
        // output and chosen singly on the command line.
        const char *how = byMove ? " by C-MOVE" : " by C-GET";
        QTest::addRow("one study%s", how)
                << byMove << QVector<PacsRetrieveItem> {{kStudyA, {}, {}}}
                << QStringList {kPictures[0].instance, kPictures[1].instance, kPictures[2].instance} << 0;
        QTest::addRow("one series%s", how)
                << byMove << QVector<PacsRetrieveItem> {{kStudyA, kPictures[2].series, {}}}
                << QStringList {kPictures[2].instance} << 0;
        // Picture 1 shares a series with picture 0 but is not asked for. Its absence from the
        // expected list shows that an image-level item does not bring the whole series.
        QTest::addRow("three images across two studies%s", how)
                << byMove
                << QVector<PacsRetrieveItem> {{kStudyA, kPictures[0].series, kPictures[0].instance},
                                              {kStudyA, kPictures[2].series, kPictures[2].instance},
                                              {kStudyB, kPictures[3].series, kPictures[3].instance}}
                << QStringList {kPictures[0].instance, kPictures[2].instance, kPictures[3].instance} << 0;
        // Orthanc answers a study it does not have with a failure status, said as a refusal.
        QTest::addRow("a study the server does not have%s", how)
                << byMove << QVector<PacsRetrieveItem> {{"1.2.3.404", {}, {}}} << QStringList {}
                << int(PacsOutcome::Refused);
    }
}

// Runs one retrieval into a fresh folder and checks it three ways: the progress reported, the
// files on disk and the content of each file.
void TestPacsClient::retrieve()
{
    QFETCH(bool, byMove);
    QFETCH(QVector<PacsRetrieveItem>, items);
    QFETCH(QStringList, instances);
    QFETCH(int, kind);
    QVERIFY(ensureRunning());
    QTemporaryDir cache;
    // Neither folder level exists yet, so the retrieval has to create both before it can write.
    const QString folder = cache.filePath(QStringLiteral("config/pacs-cache"));
    QStringList files;
    // Starting at -1 lets a first report of 0 received pass the check that the count does not
    // fall.
    int lastReceived = -1;
    int lastTotal = -1;
    PacsSettings settings = m_server.settings();
    settings.retrieveByMove = byMove;
    const PacsOutcome outcome
            = PacsClient(settings).retrieve(items, folder, &files, [&](int received, int total, qint64) {
                  // A failing QVERIFY in here returns from the lambda alone: the retrieval goes
                  // on, but the test is still marked as failed.
                  QVERIFY(received >= lastReceived);
                  lastReceived = received;
                  lastTotal = total;
              });
    QCOMPARE(int(outcome.kind), kind);
    if (!outcome.ok())
        QVERIFY2(outcome.reason.contains(QStringLiteral("0xc000")), qPrintable(outcome.reason));
    QStringList expected;
    for (const QString &uid : instances)
        expected << uid + QStringLiteral(".dcm");
    // The listing includes hidden files, so a part left behind fails the comparison just as a
    // missing picture does.
    QStringList names = fileNames(folder).values();
    names.sort();
    expected.sort();
    QCOMPARE(names, expected);
    QCOMPARE(files.size(), instances.size());
    // Skipped for the unknown study, where no progress report is required. Of the total only a
    // lower bound is checked, while the received count must end at the exact number of images.
    if (!instances.isEmpty()) {
        QCOMPARE(lastReceived, instances.size());
        QVERIFY(lastTotal >= 1);
    }
    // Each one is whole and opens through the program's own reader.
    for (const QString &path : files) {
        const MedicalImageReader::Result read = DicomImageReader::read(path);
        QVERIFY2(read.error == MedicalImageReader::Error::None, qPrintable(read.message));
        QCOMPARE(read.image.size(), QSize(64, 64));
    }
}

void TestPacsClient::storeAndFindBack()
{
    QVERIFY(ensureRunning());
    // A non-ASCII name has to survive writing, sending, storing and the query answer unchanged.
    // P042 is used by no other picture, so the query below must find exactly one study.
    const Picture report {"1.2.826.0.1.3680043.10.9002.1",
                          "1.2.826.0.1.3680043.10.9002.1.1",
                          "1.2.826.0.1.3680043.10.9002.1.1.1",
                          "P042",
                          "王^小明",
                          "20250601",
                          "OT"};
    const QString path = m_files.filePath(QStringLiteral("report.dcm"));
    QVERIFY(writePicture(report, path));
    PacsClient client(m_server.settings());
    QStringList sent;
    PacsOutcome outcome = client.store({path}, &sent);
    QVERIFY2(outcome.ok(), qPrintable(outcome.reason));
    QCOMPARE(sent, QStringList {path});

    QVector<PacsStudy> found;
    outcome = client.findStudies({QStringLiteral("P042"), {}, {}, {}, {}}, &found);
    QVERIFY2(outcome.ok(), qPrintable(outcome.reason));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).studyInstanceUid, QLatin1String(report.study));
    QCOMPARE(found.at(0).patientName, QStringLiteral("王^小明"));
    QCOMPARE(found.at(0).images, 1);

    // A file that is no DICOM is refused before anything is sent.
    const QString junk = m_files.filePath(QStringLiteral("junk.dcm"));
    QFile f(junk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a DICOM file");
    f.close();
    // Emptied first, so that the isEmpty check below speaks about the second store call and not
    // about report.dcm from the first.
    sent.clear();
    outcome = client.store({junk}, &sent);
    // Failed and not Refused: the fault is in the file on this side, and the reason has to name
    // that file so the user can find it.
    QCOMPARE(int(outcome.kind), int(PacsOutcome::Failed));
    QVERIFY2(outcome.reason.contains(QStringLiteral("junk.dcm")), qPrintable(outcome.reason));
    QVERIFY(sent.isEmpty());
}

// The flag is raised from the progress callback as soon as one image has been received, while
// others are still outstanding. It is passed by pointer and so has to live until retrieve returns.
void TestPacsClient::cancelBetweenImages()
{
    QVERIFY(ensureRunning());
    QTemporaryDir cache;
    const QString folder = cache.filePath(QStringLiteral("cache"));
    std::atomic_bool cancel(false);
    QStringList files;
    const PacsOutcome outcome = PacsClient(m_server.settings())
                                        .retrieve(
                                                {{kStudyA, {}, {}}, {kStudyB, {}, {}}}, folder, &files,
                                                [&](int received, int, qint64) {
                                                    if (received >= 1)
                                                        cancel = true;
                                                },
                                                &cancel);
    QCOMPARE(int(outcome.kind), int(PacsOutcome::Cancelled));
    // What came whole stays, and only that.
    QVERIFY(!files.isEmpty());
    // Study A has three images and study B one, so fewer than 4 shows that the retrieval stopped
    // early. The exact number is left open: one to three files pass.
    QVERIFY(files.size() < 4);
    QStringList names = fileNames(folder).values();
    // The folder must hold as many files as were reported. As fileNames also lists hidden ones, an
    // unfinished part would raise this count.
    QCOMPARE(names.size(), files.size());
    for (const QString &name : names)
        QVERIFY2(name.endsWith(QLatin1String(".dcm")) && !name.startsWith(QLatin1Char('.')),
                 qPrintable(name));
}

// The server is killed from inside the progress callback, which guarantees that a transfer is
// under way at that moment. Afterwards the same folder is used again to show that the broken
// attempt does not hinder the next one.
void TestPacsClient::serverKilledMidRetrieval()
{
    QVERIFY(ensureRunning());
    PacsOutcome outcome;
    QTemporaryDir cache;
    const QString folder = cache.filePath(QStringLiteral("config/pacs-cache"));
    QStringList files;
    qint64 seen = 0;
    outcome = PacsClient(m_server.settings())
                      .retrieve({{kBigStudy, {}, {}}}, folder, &files, [&](int, int, qint64 bytes) {
                          seen = qMax(seen, bytes);
                          // The isRunning check keeps later reports, which can still come from
                          // data already buffered, from killing a second time.
                          if (bytes > 1000000 && m_server.isRunning())
                              m_server.kill();
                      });
    QVERIFY(!m_server.isRunning());
    // seen is the highest byte count reported. It must lie between 1000000 and the size of the
    // pixels alone, 2 * 6144 * 6144 = 75497472 bytes, which proves that the picture was cut off
    // part way.
    QVERIFY2(seen > 1000000 && seen < 2LL * kBigSide * kBigSide, qPrintable(QString::number(seen)));
    QCOMPARE(int(outcome.kind), int(PacsOutcome::Failed));
    QVERIFY2(outcome.reason.contains(QStringLiteral("ORTHANC@127.0.0.1")), qPrintable(outcome.reason));
    // Nothing half-written, under any name.
    QVERIFY(files.isEmpty());
    QCOMPARE(fileNames(folder), QSet<QString>());

    // Back up, it has the picture whole.
    QVERIFY(ensureRunning());
    // files is still empty from the failed attempt, so the size of 1 below counts this retrieval
    // alone.
    outcome = PacsClient(m_server.settings()).retrieve({{kBigStudy, {}, {}}}, folder, &files);
    QVERIFY2(outcome.ok(), qPrintable(outcome.reason));
    QCOMPARE(files.size(), 1);
    QCOMPARE(QFileInfo(files.at(0)).fileName(), QLatin1String(kBigInstance) + QStringLiteral(".dcm"));
    const MedicalImageReader::Result read = DicomImageReader::read(files.at(0));
    QVERIFY2(read.error == MedicalImageReader::Error::None, qPrintable(read.message));
    QCOMPARE(read.image.size(), QSize(kBigSide, kBigSide));
}

void TestPacsClient::programKilledMidRetrieval()
{
    // A child process retrieves the big picture and dies part way, as a program that is killed
    // or crashes does.
    QVERIFY(ensureRunning());
    QTemporaryDir cache;
    const QString folder = cache.filePath(QStringLiteral("config/pacs-cache"));
    // Taken before the fork, so that the child and the later retrieval in the parent use the same
    // settings.
    const PacsSettings settings = m_server.settings();
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child holds copies of the server object and of the temporary folder object. It leaves
    // through _exit on both paths, which runs no destructors or exit handlers, so it cannot remove
    // the folder or stop the server that the parent still needs.
    if (child == 0) {
        // No file list is wanted, so nullptr is passed for it. Exit code 3 means the child died in
        // mid-transfer; the 0 below is reached only if the retrieval returned first, and the
        // parent then fails the test.
        PacsClient(settings).retrieve({{kBigStudy, {}, {}}}, folder, nullptr, [](int, int, qint64 bytes) {
            if (bytes > 1000000)
                ::_exit(3);
        });
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 3);
    // What it left is a hidden part, never a picture under its name.
    const QStringList visible = QDir(folder).entryList(QDir::Files);
    QVERIFY2(visible.isEmpty(), qPrintable(visible.join(QLatin1Char(' '))));
    const QStringList left = fileNames(folder).values();
    // Read with hidden files included, in contrast to the visible list above. Exactly one part
    // shows that the child really was writing when it died.
    QCOMPARE(left.size(), 1);
    QVERIFY2(left.at(0).startsWith(QLatin1String(".part-")), qPrintable(left.at(0)));

    // The next retrieval into the folder clears it and brings the picture whole.
    QStringList files;
    // A different, small study is fetched on purpose: the leftover has to go even though it
    // belongs to another picture. Comparing the complete folder content below proves both the
    // clearing and the arrival.
    const PacsOutcome outcome = PacsClient(settings).retrieve({{kStudyB, {}, {}}}, folder, &files);
    QVERIFY2(outcome.ok(), qPrintable(outcome.reason));
    QCOMPARE(fileNames(folder),
             QSet<QString> {QLatin1String(kPictures[3].instance) + QStringLiteral(".dcm")});
}

// The server process is paused and not killed, so the connection stays open and only the answer
// time-out can end the retrieval.
void TestPacsClient::serverHangsMidRetrieval()
{
    QVERIFY(ensureRunning());
    PacsSettings settings = m_server.settings();
    settings.answerTimeout = 1;
    QTemporaryDir cache;
    const QString folder = cache.filePath(QStringLiteral("cache"));
    QStringList files;
    bool paused = false;
    QElapsedTimer clock;
    const PacsOutcome outcome = PacsClient(settings).retrieve({{kBigStudy, {}, {}}}, folder, &files,
                                                              [&](int, int, qint64 bytes) {
                                                                  // Data already in the socket buffers can bring
                                                                  // further reports after the pause. The flag keeps
                                                                  // them from restarting the clock, which has to run
                                                                  // from the first crossing.
                                                                  if (bytes > 1000000 && !paused) {
                                                                      m_server.pause();
                                                                      paused = true;
                                                                      clock.start();
                                                                  }
                                                              });
    // The time is read before anything else is done, and the server resumes before the first
    // check: a failing QVERIFY returns at once and would otherwise leave the server paused for the
    // tests that follow.
    const qint64 waited = clock.elapsed();
    m_server.resume();
    // If the threshold was not crossed the clock was not started either, and waited means nothing.
    // This check therefore comes before the one on the time. The lower limit there of 900 ms
    // allows a little slack under the 1 second set.
    QVERIFY(paused);
    QCOMPARE(int(outcome.kind), int(PacsOutcome::NoAnswer));
    QVERIFY2(outcome.reason.contains(QStringLiteral("1秒内没有回答")), qPrintable(outcome.reason));
    // The time-out set, not DCMTK's default of none.
    QVERIFY2(waited >= 900 && waited < 8000, qPrintable(QString::number(waited)));
    QVERIFY(files.isEmpty());
    QCOMPARE(fileNames(folder), QSet<QString>());
}

void TestPacsClient::outboxSentWhenServerBack()
{
    QVERIFY(ensureRunning());
    QTemporaryDir config;
    PacsOutbox outbox(config.filePath(QStringLiteral("outbox")));
    QStringList originals;
    for (int i = 1; i <= 2; ++i) {
        const QString uid = QStringLiteral("1.2.826.0.1.3680043.10.9002.5.1.%1").arg(i);
        // Picture keeps a bare pointer to the UID, so this buffer must stay alive until
        // writePicture is done. Calling constData on a temporary would leave the pointer dangling.
        const QByteArray u = uid.toLatin1();
        const Picture p {"1.2.826.0.1.3680043.10.9002.5",
                         "1.2.826.0.1.3680043.10.9002.5.1",
                         u.constData(),
                         "P050",
                         "OUT^BOX",
                         "20250102",
                         "OT"};
        originals << m_files.filePath(QStringLiteral("result%1.dcm").arg(i));
        QVERIFY(writePicture(p, originals.last()));
    }
    m_server.stop();

    // Down: everything stays, each file whole with the reason beside it.
    for (const QString &file : originals)
        QVERIFY(!outbox.put(file, QStringLiteral("保存时PACS未设置")).isEmpty());
    // This client is built while the server is down and used again after the restart, so it
    // depends on the server coming back with the same settings, its port included.
    PacsClient client(m_server.settings());
    PacsOutbox::Report report = outbox.send(client);
    QVERIFY(report.sent.isEmpty());
    QCOMPARE(report.waiting, (QStringList {"result1.dcm", "result2.dcm"}));
    QCOMPARE(int(report.outcome.kind), int(PacsOutcome::Unreachable));
    QVERIFY2(report.summary().contains(QStringLiteral("2个留在发件箱")), qPrintable(report.summary()));
    // Unlike report.waiting, which holds bare file names, these are paths that can be opened. The
    // loop also relies on them being in the order of originals.
    const QStringList waiting = outbox.waiting();
    QCOMPARE(waiting.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QFile a(originals.at(i));
        QFile b(waiting.at(i));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), a.readAll());
        // The files were put in with another reason, so finding this one shows that the failed
        // send recorded its own.
        QVERIFY2(PacsOutbox::reason(waiting.at(i)).contains(QStringLiteral("无法连接PACS")),
                 qPrintable(PacsOutbox::reason(waiting.at(i))));
    }

    // A file the server cannot take waits with its own reason while the others go.
    const QString junk = m_files.filePath(QStringLiteral("broken.dcm"));
    QFile f(junk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("no DICOM here");
    f.close();
    // put takes the file without judging its content; that it cannot be sent comes out in the send
    // below. This is why the outbox can hold it next to the two good files.
    QVERIFY(!outbox.put(junk, QStringLiteral("新的")).isEmpty());

    QVERIFY(ensureRunning());
    report = outbox.send(client);
    QCOMPARE(report.sent, (QStringList {"result1.dcm", "result2.dcm"}));
    QCOMPARE(report.waiting, QStringList {"broken.dcm"});
    QVERIFY2(PacsOutbox::reason(outbox.waiting().value(0)).contains(QStringLiteral("broken.dcm")),
             qPrintable(PacsOutbox::reason(outbox.waiting().value(0))));
    // Sent files leave together with their .reason files. Anything more than the broken file and
    // its reason means that a sent one was not cleared away.
    QCOMPARE(fileNames(outbox.folder()), (QSet<QString> {"broken.dcm", "broken.dcm.reason"}));

    QVector<PacsImage> images;
    const PacsOutcome found = client.findImages(QStringLiteral("1.2.826.0.1.3680043.10.9002.5"),
                                                QStringLiteral("1.2.826.0.1.3680043.10.9002.5.1"), &images);
    QVERIFY2(found.ok(), qPrintable(found.reason));
    QCOMPARE(images.size(), 2);
}

void TestPacsClient::outboxSentBesideTheEventLoop()
{
    QVERIFY(ensureRunning());
    QTemporaryDir config;
    const QString folder = config.filePath(QStringLiteral("outbox"));
    PacsOutboxSender sender;
    // The spy is attached before the first send, so its count covers every tip. The checks below
    // use running totals: 1 after the first send that starts, 2 after the second.
    QSignalSpy tips(&sender, &PacsOutboxSender::signal_OnTipChanged);
    // Nothing to send, or no PACS: no send starts.
    QVERIFY(!sender.send(m_server.settings(), folder));
    PacsOutbox outbox(folder);
    const Picture p {"1.2.826.0.1.3680043.10.9002.6",
                     "1.2.826.0.1.3680043.10.9002.6.1",
                     "1.2.826.0.1.3680043.10.9002.6.1.1",
                     "P060",
                     "LATER^ON",
                     "20250103",
                     "OT"};
    const QString file = m_files.filePath(QStringLiteral("later.dcm"));
    QVERIFY(writePicture(p, file));
    QVERIFY(!outbox.put(file, QStringLiteral("PACS未回答")).isEmpty());
    // A file is waiting by now, so the refusal here comes from the default-made settings and not
    // from an empty outbox.
    QVERIFY(!sender.send(PacsSettings(), folder));

    // Down: the tip says what waits.
    PacsSettings down = m_server.settings();
    down.port = OrthancServer::freePort();
    // true says only that a send has started. The result arrives later as a signal, and
    // QTRY_COMPARE keeps the event loop turning until it does or its time runs out.
    QVERIFY(sender.send(down, folder));
    QTRY_COMPARE(tips.size(), 1);
    // The first argument of the signal is the number of files sent, 0 here and 1 in the next send;
    // the second is the text to show.
    QCOMPARE(tips.at(0).at(0).toInt(), 0);
    QVERIFY2(tips.at(0).at(1).toString().contains(QStringLiteral("1个留在发件箱")),
             qPrintable(tips.at(0).at(1).toString()));
    QCOMPARE(outbox.waiting().size(), 1);

    // Called after the first tip has come in, so it also shows that the same sender accepts a new
    // send once the earlier one has reported.
    QVERIFY(sender.send(m_server.settings(), folder));
    QTRY_COMPARE(tips.size(), 2);
    QCOMPARE(tips.at(1).at(0).toInt(), 1);
    QCOMPARE(tips.at(1).at(1).toString(), QStringLiteral("已发送1个文件到PACS"));
    QVERIFY(outbox.waiting().isEmpty());
}

void TestPacsClient::readerStillHearsDcmtk()
{
    // The client takes the network module's lines; the DICOM reader still hears the data
    // module's reports after it, here that an element came twice.
    QVERIFY(ensureRunning());
    // The order matters: the client has to have run before the reader does, or the test would not
    // show that the reader's messages survive it.
    QVERIFY(PacsClient(m_server.settings()).echo().ok());
    DicomTestFile plain(16, 12);
    // Puts in the element that is doubled below. The value is 8 characters long, an even number,
    // so it needs no padding.
    plain.pixelSpacing = QStringLiteral("0.2\\0.25");
    const QString path = m_files.filePath(QStringLiteral("twice.dcm"));
    QVERIFY(plain.write(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // This is the tag (0028,0030) in little-endian order. The length is given because the bytes
    // contain zeros, which would otherwise end the string after the first one.
    const int spacing = bytes.indexOf(QByteArray("\x28\x00\x30\x00", 4));
    QVERIFY(spacing > 0);
    // Copies the element and inserts it in front of itself. Its header is 8 bytes: tag, two-letter
    // type and a two-byte length, whose low byte is at offset 6. Here that is 8 + 8 = 16 bytes.
    // The low byte is enough for values under 256, and uchar keeps it from turning negative.
    bytes.insert(spacing, bytes.mid(spacing, 8 + uchar(bytes.at(spacing + 6))));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    const MedicalImageReader::Result read = MedicalImageReader::read(path);
    QVERIFY2(read.decoderMessages.join(QLatin1Char(' ')).contains(QStringLiteral("found twice")),
             qPrintable(read.decoderMessages.join(QLatin1Char(' '))));
}

void TestPacsClient::overTls_data()
{
    QTest::addColumn<int>("how"); // 0 as set, 1 trusting another certificate, 2 without TLS
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("said");

    QTest::newRow("accepted, and a study stored and found") << 0 << int(PacsOutcome::Done) << "";
    // The trust failure has to surface as a failed echo with the TLS library's own words in the
    // reason, so a user can tell it from a wrong port or AE title.
    QTest::newRow("the server's certificate not trusted")
            << 1 << int(PacsOutcome::Failed) << "certificate verify failed";
    QTest::newRow("no TLS to a server that speaks only TLS")
            << 2 << int(PacsOutcome::Failed) << "Peer aborted";
}

void TestPacsClient::overTls()
{
    QFETCH(int, how);
    QFETCH(int, kind);
    QFETCH(QString, said);
    // A server of its own, since the shared one is used without TLS. useTls has to come before
    // start. It begins with none of the pictures from initTestCase, so the accepted row stores its
    // own.
    OrthancServer secure;
    secure.useTls();
    QString why;
    QVERIFY2(secure.start(&why), qPrintable(why));
    PacsSettings settings = secure.settings();
    settings.answerTimeout = 2;
    if (how == 1)
        settings.tlsTrustedCertificates = secure.untrustedCertificate();
    if (how == 2)
        settings.tls = false;
    PacsClient client(settings);
    const PacsOutcome echo = client.echo();
    // QVERIFY2 is used in place of QCOMPARE so that a wrong kind prints the reason, which says far
    // more than two numbers.
    QVERIFY2(int(echo.kind) == kind, qPrintable(echo.reason));
    // The two failing rows end here. The accepted row goes on to store, find and retrieve with the
    // same client, so those operations are shown to work over TLS as well, not just the echo.
    if (!echo.ok()) {
        QVERIFY2(echo.reason.contains(QStringLiteral("ORTHANC@127.0.0.1")), qPrintable(echo.reason));
        QVERIFY2(echo.reason.contains(said), qPrintable(echo.reason));
        return;
    }
    const QString path = m_files.filePath(QStringLiteral("secure.dcm"));
    const Picture p {"1.2.826.0.1.3680043.10.9002.7",
                     "1.2.826.0.1.3680043.10.9002.7.1",
                     "1.2.826.0.1.3680043.10.9002.7.1.1",
                     "P070",
                     "SAFE^WIRE",
                     "20250104",
                     "OT"};
    QVERIFY(writePicture(p, path));
    PacsOutcome outcome = client.store({path});
    QVERIFY2(outcome.ok(), qPrintable(outcome.reason));
    QVector<PacsStudy> found;
    outcome = client.findStudies({QStringLiteral("P070"), {}, {}, {}, {}}, &found);
    QVERIFY2(outcome.ok(), qPrintable(outcome.reason));
    QCOMPARE(found.size(), 1);
    QTemporaryDir cache;
    QStringList files;
    outcome = client.retrieve({{QLatin1String(p.study), {}, {}}}, cache.path(), &files);
    QVERIFY2(outcome.ok(), qPrintable(outcome.reason));
    QCOMPARE(files.size(), 1);
}

// Gives the tests a QCoreApplication without a window system. Its event loop is what
// outboxSentBesideTheEventLoop needs to receive the sender's signals.
QTEST_GUILESS_MAIN(TestPacsClient)
#include "tst_pacsclient.moc"
