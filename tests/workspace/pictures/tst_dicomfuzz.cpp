// Seeded mutations of small DICOM files of every kind the reader takes, each read by the
// workspace's reader (in its decoding child) and judged against DCMTK's own command-line
// rendering (dcmj2pnm, dcml2pnm): a file the reader accepts must render in the tool without a
// warning and give the same pixels; a file the tool renders cleanly must be accepted unless the
// reader gives a reason: its own (its bounds, its checks of nesting, RLE offsets and JPEG frame
// sizes, which DCMTK does not make) or a failure DCMTK reported in the read. A read that crashes or overruns
// the decoding child's time fails the test.
//   TARNWICK_FUZZ_READS=<n>   reads in this run (default 300)
//   TARNWICK_FUZZ_SEED=<n>    the run's seed (default 20270102); failing files are kept in failures/

#include "tests/support/DicomTestFile.h"
#include "tests/support/TestSupport.h"
#include "workspace/pictures/DicomImageReader.h"
#include "workspace/pictures/MedicalImageReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>

class tst_DicomFuzz : public QObject
{
    Q_OBJECT

private slots:
    void mutatedFilesAgreeWithDcmtk();
};

namespace {

using Error = MedicalImageReader::Error;
using Encoding = DicomTestFile::Encoding;
using Voi = DicomTestFile::Voi;

struct Seed
{
    QString kind;
    QByteArray bytes;
    bool colour;
};

QByteArray bytesOf(const DicomTestFile &file, const QString &path)
{
    if (!file.write(path))
        return QByteArray();
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The encoders' kinds: every transfer syntax the reader decodes, 8, 12 and 16 bits, MONOCHROME1
// and 2, RGB, YBR_FULL and 4:2:2, one and three frames; no window, so both sides show min-max.
QList<Seed> seeds(const QString &path)
{
    QList<Seed> all;
    const QList<QPair<Encoding, QString>> encodings
            = {{Encoding::ExplicitLittle, QStringLiteral("explicit")},
               {Encoding::ImplicitLittle, QStringLiteral("implicit")},
               {Encoding::Rle, QStringLiteral("RLE")},
               {Encoding::JpegBaseline, QStringLiteral("JPEG baseline")},
               {Encoding::JpegLossless, QStringLiteral("JPEG lossless")},
               {Encoding::JpegLs, QStringLiteral("JPEG-LS")}};
    for (const auto &encoding : encodings) {
        for (int bits : {8, 12, 16}) {
            if (encoding.first == Encoding::JpegBaseline && bits != 8)
                continue;
            for (const char *photometric : {"MONOCHROME1", "MONOCHROME2"}) {
                for (int frames : {1, 3}) {
                    DicomTestFile f(33 + bits, 21 + frames);
                    f.bitsStored = bits;
                    f.bitsAllocated = bits > 8 ? 16 : 8;
                    f.photometric = QLatin1String(photometric);
                    f.encoding = encoding.first;
                    f.frames = frames;
                    f.seed = quint32(all.size() + 1);
                    const QByteArray bytes = bytesOf(f, path);
                    if (!bytes.isEmpty())
                        all.append({QStringLiteral("%1 %2-bit %3 %4 frame(s)")
                                            .arg(encoding.second)
                                            .arg(bits)
                                            .arg(QLatin1String(photometric))
                                            .arg(frames),
                                    bytes, false});
                }
            }
        }
        for (const char *photometric : {"RGB", "YBR_FULL", "YBR_FULL_422"}) {
            DicomTestFile f(34, 22);
            f.photometric = QLatin1String(photometric);
            f.samplesPerPixel = 3;
            f.bitsAllocated = f.bitsStored = 8;
            f.encoding = encoding.first;
            f.seed = quint32(all.size() + 1);
            // 4:2:2 is how the encoders store YBR; uncompressed it is written as pairs.
            if (f.photometric == QLatin1String("YBR_FULL_422") && encoding.first != Encoding::ExplicitLittle
                && encoding.first != Encoding::ImplicitLittle)
                continue;
            const QByteArray bytes = bytesOf(f, path);
            if (!bytes.isEmpty())
                all.append({QStringLiteral("%1 8-bit %2").arg(encoding.second, QLatin1String(photometric)),
                            bytes, true});
        }
    }
    return all;
}

quint32 le32(const QByteArray &bytes, int at)
{
    quint32 v = 0;
    std::memcpy(&v, bytes.constData() + at, 4);
    return v;
}

void putLe16(QByteArray *bytes, int at, quint16 v)
{
    if (at >= 0 && at + 2 <= bytes->size())
        std::memcpy(bytes->data() + at, &v, 2);
}

void putLe32(QByteArray *bytes, int at, quint32 v)
{
    if (at >= 0 && at + 4 <= bytes->size())
        std::memcpy(bytes->data() + at, &v, 4);
}

// Where an attribute's header starts (explicit or implicit little endian), or -1.
int tagAt(const QByteArray &bytes, quint16 group, quint16 element)
{
    const char tag[4] = {char(group & 0xff), char(group >> 8), char(element & 0xff), char(element >> 8)};
    return bytes.indexOf(QByteArray(tag, 4), 132);
}

// Item headers (FFFE,E000) after the pixel data: the offset table and the fragments.
QList<int> itemHeaders(const QByteArray &bytes)
{
    QList<int> items;
    const int pixels = tagAt(bytes, 0x7fe0, 0x0010);
    for (int at = bytes.indexOf(QByteArray("\xfe\xff\x00\xe0", 4), qMax(0, pixels));
         at >= 0 && items.size() < 8; at = bytes.indexOf(QByteArray("\xfe\xff\x00\xe0", 4), at + 8))
        items.append(at);
    return items;
}

quint32 interesting(QRandomGenerator &rng, quint32 original)
{
    const quint32 values[] = {0,
                              1,
                              2,
                              3,
                              7,
                              8,
                              9,
                              12,
                              15,
                              16,
                              17,
                              24,
                              32,
                              64,
                              255,
                              256,
                              4096,
                              0x7fff,
                              0x8000,
                              0xffff,
                              0xfffffffe,
                              0xffffffff,
                              original + 1,
                              original - 1,
                              original * 2,
                              original / 2,
                              original + 2,
                              original - 2};
    return values[rng.bounded(int(sizeof values / sizeof values[0]))];
}

// A change of the data set's structure: a size, depth or count attribute, a length, a value
// representation, the nesting, a fragment header or offset, the RLE header, the photometric
// interpretation.
void structural(QByteArray &bytes, QRandomGenerator &rng)
{
    struct Us
    {
        quint16 element;
    };
    static const quint16 usElements[] = {0x0010, 0x0011, 0x0100, 0x0101, 0x0102, 0x0002, 0x0103, 0x0006};
    switch (rng.bounded(8)) {
    case 0: { // Rows, Columns, Bits Allocated / Stored, High Bit, Samples, Pixel Representation, Planar
        const int at = tagAt(bytes, 0x0028, usElements[rng.bounded(8)]);
        if (at >= 0 && at + 10 <= bytes.size()) {
            const bool explicitVr = bytes.mid(at + 4, 2) == "US";
            const int value = at + (explicitVr ? 8 : 8);
            quint16 old = 0;
            std::memcpy(&old, bytes.constData() + value, 2);
            putLe16(&bytes, value, quint16(interesting(rng, old)));
        }
        break;
    }
    case 1: { // a length field of a random attribute header
        static const QPair<quint16, quint16> tags[]
                = {{0x0028, 0x0010}, {0x0028, 0x0004}, {0x0008, 0x0016}, {0x7fe0, 0x0010},
                   {0x0028, 0x0008}, {0x0002, 0x0010}, {0x0028, 0x0100}};
        const auto tag = tags[rng.bounded(int(sizeof tags / sizeof tags[0]))];
        const int at = tagAt(bytes, tag.first, tag.second);
        if (at < 0)
            break;
        const QByteArray vr = bytes.mid(at + 4, 2);
        if (vr == "OB" || vr == "OW" || vr == "SQ" || vr == "UN")
            putLe32(&bytes, at + 8, interesting(rng, le32(bytes, at + 8)));
        else if (vr.at(0) >= 'A' && vr.at(0) <= 'Z')
            putLe16(&bytes, at + 6, quint16(interesting(rng, quint8(bytes.at(at + 6)))));
        else
            putLe32(&bytes, at + 4, interesting(rng, le32(bytes, at + 4)));
        break;
    }
    case 2: { // a value representation
        static const char *const vrs[] = {"SQ", "UN", "OB", "OW", "US", "UL", "SS", "DS", "XX", "UT"};
        const int at = tagAt(bytes, rng.bounded(2) ? 0x0028 : 0x7fe0, rng.bounded(2) ? 0x0010 : 0x0011);
        if (at >= 0 && bytes.mid(at + 4, 1).at(0) >= 'A')
            bytes.replace(at + 4, 2, vrs[rng.bounded(10)]);
        break;
    }
    case 3: { // nested sequences before group 0008
        const int depth = 1 + int(rng.bounded(rng.bounded(4) == 0 ? 3000 : 80));
        const QByteArray open("\x08\x00\x15\x11SQ\x00\x00\xff\xff\xff\xff\xfe\xff\x00\xe0\xff\xff\xff\xff",
                              20);
        const QByteArray close("\xfe\xff\x0d\xe0\x00\x00\x00\x00\xfe\xff\xdd\xe0\x00\x00\x00\x00", 16);
        const int at = tagAt(bytes, 0x0008, 0x0016);
        if (at > 0 && bytes.mid(at + 4, 2) == "UI")
            bytes.insert(at, open.repeated(depth) + (rng.bounded(3) ? close.repeated(depth) : close));
        break;
    }
    case 4: { // a fragment header: its length, its tag, or an item more
        const QList<int> items = itemHeaders(bytes);
        if (items.isEmpty())
            break;
        const int at = items.at(int(rng.bounded(items.size())));
        switch (rng.bounded(3)) {
        case 0:
            putLe32(&bytes, at + 4, interesting(rng, le32(bytes, at + 4)));
            break;
        case 1:
            bytes[at + 2] = rng.bounded(2) ? char(0xdd) : char(0x0d);
            break;
        default:
            bytes.insert(at, QByteArray("\xfe\xff\x00\xe0\x00\x00\x00\x00", 8));
        }
        break;
    }
    case 5: { // the offset table's entries, or an RLE frame's segment count and offsets
        const QList<int> items = itemHeaders(bytes);
        if (items.size() < 2)
            break;
        const int table = items.first();
        if (rng.bounded(2) && le32(bytes, table + 4) >= 4)
            putLe32(&bytes, table + 8 + 4 * int(rng.bounded(le32(bytes, table + 4) / 4)),
                    interesting(rng, 0));
        else
            putLe32(&bytes, items.at(1) + 8 + 4 * int(rng.bounded(16)),
                    interesting(rng, le32(bytes, items.at(1) + 8)));
        break;
    }
    case 6: { // the photometric interpretation
        static const char *const names[]
                = {"MONOCHROME1 ", "MONOCHROME2 ",     "RGB ", "YBR_FULL", "PALETTE COLOR ",
                   "YBR_FULL_422", "YBR_PARTIAL_422 ", "CMYK"};
        const int at = tagAt(bytes, 0x0028, 0x0004);
        if (at < 0 || bytes.mid(at + 4, 2) != "CS")
            break;
        const int length = quint8(bytes.at(at + 6));
        QByteArray name(names[rng.bounded(8)]);
        if (name.size() % 2)
            name.append(' ');
        bytes.replace(at + 8, length, name);
        putLe16(&bytes, at + 6, quint16(name.size()));
        break;
    }
    default: { // Number of Frames
        const int at = tagAt(bytes, 0x0028, 0x0008);
        if (at >= 0 && bytes.mid(at + 4, 2) == "IS")
            bytes[at + 8] = "0129 -"[rng.bounded(6)];
    }
    }
}

// One to three changes: structural ones, and bytes (bits, values, cuts, insertions, deletions,
// repeats), half of those in the 200 bytes from the pixel data's start, where the fragment
// headers and the compressed stream's header lie.
QByteArray mutated(QByteArray bytes, QRandomGenerator &rng)
{
    const int changes = 1 + int(rng.bounded(3));
    const int pixels = qMax(0, tagAt(bytes, 0x7fe0, 0x0010));
    for (int i = 0; i < changes && bytes.size() > 140; ++i) {
        if (rng.bounded(2)) {
            structural(bytes, rng);
            continue;
        }
        const int from = rng.bounded(2) ? qMin(pixels, bytes.size() - 1) : 0;
        const int span = from ? qMin(200, bytes.size() - from) : bytes.size();
        const int at = from + int(rng.bounded(span));
        switch (rng.bounded(6)) {
        case 0:
            bytes[at] = char(uchar(bytes.at(at)) ^ (1u << rng.bounded(8)));
            break;
        case 1:
            bytes[at] = char(rng.bounded(256));
            break;
        case 2:
            bytes.truncate(qMax(140, at));
            break;
        case 3: {
            QByteArray insert(1 + int(rng.bounded(8)), '\0');
            for (char &c : insert)
                c = char(rng.bounded(256));
            bytes.insert(at, insert);
            break;
        }
        case 4:
            bytes.remove(at, 1 + int(rng.bounded(16)));
            break;
        default:
            bytes.insert(at, bytes.mid(int(rng.bounded(bytes.size())), 1 + int(rng.bounded(64))));
        }
    }
    return bytes;
}

// Clean but for what the reader, too, takes as losing no pixel.
bool cleanEnough(const DicomTestFile::ToolRendering &tool)
{
    if (tool.image.isNull())
        return false;
    const QStringList lines = tool.said.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return std::all_of(lines.cbegin(), lines.cend(), [](const QString &line) {
        return line.startsWith(QLatin1String("W: ")) && DicomImageReader::losesNoPixel(line);
    });
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The reader's own refusals, each with its reason: its bounds and what it does not show, and
// the checks DCMTK does not make.
bool ownReason(const MedicalImageReader::Result &result)
{
    if (result.error == Error::TooLarge || result.error == Error::OutOfMemory
        || result.error == Error::Unsupported)
        return true;
    for (const QString &message : result.decoderMessages) {
        if (message.startsWith(QLatin1String("tarnwick: ")))
            return true;
    }
    return false;
}

// DCMTK reported in the read a failure that refused it.
bool dcmtkReported(const MedicalImageReader::Result &result)
{
    return std::any_of(result.decoderMessages.cbegin(), result.decoderMessages.cend(),
                       [](const QString &message) {
                           return message.startsWith(QLatin1String("dcmtk."))
                                   && !DicomImageReader::losesNoPixel(message);
                       });
}

} // namespace

void tst_DicomFuzz::mutatedFilesAgreeWithDcmtk()
{
    const int reads = qEnvironmentVariableIsSet("TARNWICK_FUZZ_READS")
            ? qEnvironmentVariableIntValue("TARNWICK_FUZZ_READS")
            : 300;
    const quint32 runSeed = qEnvironmentVariableIsSet("TARNWICK_FUZZ_SEED")
            ? quint32(qEnvironmentVariable("TARNWICK_FUZZ_SEED").toULong())
            : 20270102u;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("mutant.dcm"));
    const QList<Seed> all = seeds(path);
    QVERIFY(all.size() >= 40);
    qInfo("%d seeds", int(all.size()));

    // Every seed itself: accepted, and the tool's pixels.
    for (const Seed &seed : all) {
        QVERIFY(write(path, seed.bytes));
        const MedicalImageReader::Result result = MedicalImageReader::read(path);
        QVERIFY2(result.isOk(), qPrintable(seed.kind + QLatin1String(": ") + result.message));
        const DicomTestFile::ToolRendering tool
                = DicomTestFile::renderWithTool(path, seed.colour ? Voi::Colour : Voi::MinMax);
        QVERIFY2(tool.clean, qPrintable(seed.kind + QLatin1String(": ") + tool.said));
        QVERIFY2(TestSupport::largestDifference(result.image, tool.image) == 0, qPrintable(seed.kind));
    }

    QRandomGenerator rng(runSeed);
    QMap<QString, int> counts;
    QStringList failures;
    const QString keep = QDir::current().filePath(QStringLiteral("failures"));
    qint64 slowest = 0;
    for (int i = 0; i < reads; ++i) {
        const Seed &seed = all.at(int(rng.bounded(all.size())));
        const QByteArray bytes = mutated(seed.bytes, rng);
        QVERIFY(write(path, bytes));

        QElapsedTimer timer;
        timer.start();
        const MedicalImageReader::Result result = MedicalImageReader::read(path);
        slowest = qMax(slowest, timer.elapsed());

        QString problem;
        if (result.error == Error::Crashed || result.error == Error::TimedOut) {
            ++counts[result.error == Error::Crashed ? QStringLiteral("crashed")
                                                    : QStringLiteral("timed out")];
            problem = result.message;
        } else {
            const bool colour = result.isOk() ? result.details.levels.isNull() : seed.colour;
            const DicomTestFile::ToolRendering tool
                    = DicomTestFile::renderWithTool(path, colour ? Voi::Colour : Voi::MinMax);
            if (tool.timedOut) {
                ++counts[QStringLiteral("the tool ran out of time (not judged)")];
            } else if (result.isOk()) {
                ++counts[QStringLiteral("accepted")];
                if (!cleanEnough(tool))
                    problem = QStringLiteral("accepted, but the tool said: ") + tool.said;
                else if (TestSupport::largestDifference(result.image, tool.image) != 0)
                    problem = QStringLiteral("accepted with pixels other than the tool's");
            } else if (!cleanEnough(tool)) {
                ++counts[QStringLiteral("refused, as by the tool")];
            } else if (ownReason(result)) {
                ++counts[QStringLiteral("refused for the reader's own reason, rendered by the tool")];
            } else if (dcmtkReported(result)) {
                // The reader decodes the first frame alone (partial access); the tool converts
                // the whole data set first, which mends some values before it renders.
                ++counts[QStringLiteral(
                        "refused on DCMTK's own report in the frame's decode, rendered by the tool")];
            } else {
                ++counts[QStringLiteral("refused, rendered by the tool")];
                problem = QStringLiteral("refused (%1; %2), but the tool renders it cleanly")
                                  .arg(result.message, result.decoderMessages.join(QLatin1String("; ")));
            }
        }
        if (!problem.isEmpty()) {
            QDir().mkpath(keep);
            const QString kept = QDir(keep).filePath(QStringLiteral("seed%1-read%2.dcm").arg(runSeed).arg(i));
            QFile::remove(kept);
            QFile::copy(path, kept);
            failures.append(QStringLiteral("read %1 (%2): %3 [%4]").arg(i).arg(seed.kind, problem, kept));
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        qInfo("%s: %d", qPrintable(it.key()), it.value());
    for (const QString &failure : failures.mid(0, 50))
        qInfo("%s", qPrintable(failure));
    qInfo("%d reads from seed %u; slowest read %lld ms; %d disagreements", reads, runSeed, slowest,
          int(failures.size()));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 10).join(QLatin1Char('\n'))));
}

TARNWICK_TEST_MAIN(tst_DicomFuzz)
#include "tst_dicomfuzz.moc"
