// Seeded mutations of small JPEGs of every kind, each read by the workspace's reader and judged
// against libjpeg's own djpeg: a file the reader accepts must decode in djpeg without a warning
// (but those that lose nothing: stray bytes between header segments before the first scan, zeros
// before the end marker, an unknown JFIF revision or Adobe transform) and give the same pixels; a
// file djpeg decodes so cleanly must be accepted. djpeg reads its file through a 4096-byte buffer,
// and where that holds enough libjpeg-turbo's fast path takes a bad Huffman code for zeros without
// a word; so a bad code is also sought on libjpeg's careful path, fed a few bytes at a time, and
// counts as djpeg's warning. The mutations change bits, bytes, markers and lengths, Huffman tables,
// and splice segments from one seed into another; some seeds are large enough, or carry enough
// after their end marker, for the fast path to be taken. The reader's own bounds (size, scans,
// memory) may refuse what djpeg would decode. No read may crash or take more than 5 s.
//   TARNWICK_FUZZ_READS=<n>   reads in this run (default 3000)
//   TARNWICK_FUZZ_SEED=<n>    the run's seed (default 20261218); failing files are kept in failures/
//   TARNWICK_FUZZ_FILE=<path> judges that one file instead, as a kept failure is judged again
// A run longer than five minutes needs QTEST_FUNCTION_TIMEOUT (ms) raised too.

#include "tests/support/JpegSeeds.h"
#include "tests/support/TestSupport.h"
#include "workspace/pictures/MedicalImageReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h: the message code of a bad Huffman code.
#include <jerror.h>

class tst_JpegFuzz : public QObject
{
    Q_OBJECT

private slots:
    void mutatedFilesAgreeWithDjpeg();
};

namespace {

using Error = MedicalImageReader::Error;

QList<JpegSeeds::Seed> seeds()
{
    QList<JpegSeeds::Seed> all = JpegSeeds::kinds(40, 24, 3);
    all += JpegSeeds::kinds(23, 13, 4);
    // A harmless note as cameras leave it: stray bytes before the quantisation table.
    QByteArray stray = all.first().bytes;
    stray.insert(JpegSeeds::segment(stray, 0xdb), QByteArray("\x00\x00\x00", 3));
    all.append({QStringLiteral("stray bytes in the header"), stray});

    // Large enough that libjpeg-turbo's fast path is taken on most of their data: sequential
    // kinds of 160 x 120, fine detail at quality 95, one with the kinds' trailing bytes of phones.
    const QImage large = TestSupport::makeTestImage(160, 120, 9);
    auto with = [](auto change) {
        JpegSeeds::Options o;
        o.quality = 95;
        change(o);
        return o;
    };
    using C = JpegSeeds::ColourSpace;
    all.append({QStringLiteral("large 4:2:0"), JpegSeeds::encode(large, with([](JpegSeeds::Options &) {}))});
    all.append({QStringLiteral("large grey"),
                JpegSeeds::encode(large, with([](JpegSeeds::Options &o) { o.space = C::Grey; }))});
    all.append({QStringLiteral("large 4:4:4, optimised"),
                JpegSeeds::encode(large, with([](JpegSeeds::Options &o) {
                                      o.hSampling = o.vSampling = 1;
                                      o.optimise = true;
                                  }))});
    all.append({QStringLiteral("large CMYK"), JpegSeeds::encode(large, with([](JpegSeeds::Options &o) {
                                                                    o.space = C::Cmyk;
                                                                    o.hSampling = o.vSampling = 1;
                                                                }))});
    all.append({QStringLiteral("large EXIF orientation 8"),
                JpegSeeds::encode(large, with([](JpegSeeds::Options &o) { o.exifOrientation = 8; }))});
    all.append({QStringLiteral("large progressive with restarts"),
                JpegSeeds::encode(large, with([](JpegSeeds::Options &o) {
                                      o.progressive = true;
                                      o.restartRows = 2;
                                  }))});
    QByteArray trailer = JpegSeeds::encode(large, with([](JpegSeeds::Options &o) { o.space = C::Grey; }));
    trailer += QByteArray(6000, '\x5a');
    all.append({QStringLiteral("large grey, 6000 bytes after its end"), trailer});

    // Warnings that lose nothing, which the reader loads.
    QByteArray jfif = all.first().bytes;
    const int app0 = JpegSeeds::segment(jfif, 0xe0);
    jfif[app0 + 9] = char(2);
    jfif[app0 + 10] = char(1);
    all.append({QStringLiteral("JFIF 2.01"), jfif});
    JpegSeeds::Options adobeOptions;
    adobeOptions.adobeMarker = true;
    QByteArray adobe = JpegSeeds::encode(large, adobeOptions);
    adobe[JpegSeeds::segment(adobe, 0xee) + 15] = char(2);
    all.append({QStringLiteral("Adobe transform 2"), adobe});
    QByteArray zeros = all.first().bytes;
    zeros.insert(zeros.size() - 2, QByteArray(8, '\0'));
    all.append({QStringLiteral("zeros before the end marker"), zeros});
    return all;
}

// The segments before the first scan, as (offset, length with marker) pairs.
QList<QPair<int, int>> headerSegments(const QByteArray &jpeg)
{
    QList<QPair<int, int>> found;
    int at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg.at(at)) == 0xff) {
        const uchar m = uchar(jpeg.at(at + 1));
        const int length = 2 + (uchar(jpeg.at(at + 2)) << 8 | uchar(jpeg.at(at + 3)));
        if (at + length > jpeg.size())
            break;
        found.append({at, length});
        if (m == 0xda)
            break;
        at += length;
    }
    return found;
}

// A change inside a Huffman table: one of its sixteen code counts one up or down, one of its
// symbols, or its class and number.
void mutateHuffmanTable(QByteArray &bytes, QRandomGenerator &rng)
{
    QList<QPair<int, int>> tables;
    for (const auto &s : headerSegments(bytes)) {
        if (uchar(bytes.at(s.first + 1)) == 0xc4 && s.second > 21)
            tables.append(s);
    }
    if (tables.isEmpty())
        return;
    const auto table = tables.at(int(rng.bounded(tables.size())));
    const int content = table.first + 4; // class and number, then the counts, then the symbols
    switch (rng.bounded(3)) {
    case 0: {
        const int at = content + 1 + int(rng.bounded(16));
        bytes[at] = char(uchar(bytes.at(at)) + (rng.bounded(2) ? 1 : -1));
        break;
    }
    case 1: {
        const int at = content + 17 + int(rng.bounded(table.second - 21));
        bytes[at] = char(rng.bounded(256));
        break;
    }
    default:
        bytes[content] = char(rng.bounded(2) << 4 | rng.bounded(4));
        break;
    }
}

// A header segment of another seed put in this one's stead (the first of the same marker) or
// before its first scan: tables, frames and scans of other sizes, samplings and colour spaces.
void spliceSegment(QByteArray &bytes, const QList<JpegSeeds::Seed> &all, QRandomGenerator &rng)
{
    const QByteArray &donor = all.at(int(rng.bounded(all.size()))).bytes;
    const QList<QPair<int, int>> offered = headerSegments(donor);
    if (offered.isEmpty())
        return;
    const auto taken = offered.at(int(rng.bounded(offered.size())));
    const QByteArray segment = donor.mid(taken.first, taken.second);
    const QList<QPair<int, int>> own = headerSegments(bytes);
    if (own.isEmpty())
        return;
    if (rng.bounded(2)) {
        for (const auto &s : own) {
            if (bytes.at(s.first + 1) == segment.at(1)) {
                bytes.replace(s.first, s.second, segment);
                return;
            }
        }
    }
    bytes.insert(own.last().first, segment);
}
// One to four changes of the kinds that damage files: bits and bytes, marker bytes, cuts,
// insertions, deletions and repeated stretches, Huffman tables, segments spliced from another
// seed; half of the byte changes fall in the first 400 bytes, where the header lies. And changes
// that need not: bytes after the end marker, zeros or fill bytes before it.
QByteArray mutated(QByteArray bytes, const QList<JpegSeeds::Seed> &all, QRandomGenerator &rng)
{
    const int changes = 1 + int(rng.bounded(4));
    for (int i = 0; i < changes && bytes.size() > 4; ++i) {
        const int span = rng.bounded(2) ? qMin(400, bytes.size()) : bytes.size();
        const int at = int(rng.bounded(span));
        switch (rng.bounded(12)) {
        case 0:
            bytes[at] = char(uchar(bytes.at(at)) ^ (1u << rng.bounded(8)));
            break;
        case 1:
            bytes[at] = char(rng.bounded(256));
            break;
        case 2:
            bytes[at] = rng.bounded(2) ? char(0xff) : char(0x00);
            break;
        case 3:
            bytes.truncate(qMax(2, at));
            break;
        case 4: {
            QByteArray insert(1 + int(rng.bounded(8)), '\0');
            for (char &c : insert)
                c = char(rng.bounded(256));
            bytes.insert(at, insert);
            break;
        }
        case 5:
            bytes.remove(at, 1 + int(rng.bounded(16)));
            break;
        case 6: {
            const int from = int(rng.bounded(bytes.size()));
            bytes.insert(at, bytes.mid(from, 1 + int(rng.bounded(64))));
            break;
        }
        case 8:
            mutateHuffmanTable(bytes, rng);
            break;
        case 9:
            spliceSegment(bytes, all, rng);
            break;
        case 10:
            bytes += QByteArray(1 + int(rng.bounded(8192)), rng.bounded(2) ? '\0' : '\x5a');
            break;
        case 11: {
            const int end = bytes.lastIndexOf(QByteArray("\xff\xd9", 2));
            if (end > 2)
                bytes.insert(end, QByteArray(1 + int(rng.bounded(32)), rng.bounded(2) ? '\0' : char(0xff)));
            break;
        }
        default: {
            static const uchar markers[] = {0xd9, 0xda, 0xc4, 0xdb, 0xdd, 0xd0, 0xc0, 0xc2, 0xe1, 0x01};
            bytes.insert(at, QByteArray({char(0xff), char(markers[rng.bounded(int(sizeof markers))])}));
            break;
        }
        }
    }
    return bytes;
}

struct DjpegVerdict
{
    bool ran = false; // finished within its time
    bool clean = false; // no error, no warning but those that lose nothing
    bool endOnly = false; // not clean for nothing but bytes skipped before the end marker
    QString said; // its warnings and error, for the report
    QImage image;
};

// The warnings libjpeg-turbo 2.1 has (its JWRN_ messages), as djpeg prints them. A trace message
// ("Warning: thumbnail image size does not match ...") looks like one but is not counted as one.
bool isWarning(const QString &line)
{
    static const char *const starts[] = {"Corrupt JPEG data",
                                         "Premature end of JPEG file",
                                         "Warning: unknown JFIF revision number",
                                         "Invalid SOS parameters",
                                         "Inconsistent progression sequence",
                                         "Application transferred too many scanlines",
                                         "Unknown Adobe color transform code"};
    for (const char *start : starts) {
        if (line.startsWith(QLatin1String(start)))
            return true;
    }
    return false;
}

// What libjpeg's careful path says of a file: it is taken whenever fewer bytes are at hand than
// the fast path asks for, so the source here hands over 64 at a time. The two paths read ahead
// in the scan data by different amounts, so the count of bytes left over before the end marker,
// and whether there are any, differs between them by a few bytes.
struct CarefulVerdict
{
    bool badCode = false; // a bad Huffman code
    int leftAtEnd = 0; // bytes skipped before the end marker once a scan had begun
    int endMarker = -1; // offset of the end marker that ended the image, once decoded to it
};

struct CarefulDecode
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool badCode;
    bool scanBegun;
    int leftAtEnd;
    int endMarker;
    jpeg_source_mgr source;
    const JOCTET *next;
    const JOCTET *end;
};

CarefulVerdict carefulPath(const QByteArray &bytes)
{
    CarefulDecode state;
    std::memset(&state, 0, sizeof state);
    state.endMarker = -1;
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&state.pub);
    state.pub.error_exit
            = [](j_common_ptr c) { std::longjmp(reinterpret_cast<CarefulDecode *>(c->err)->jump, 1); };
    state.pub.emit_message = [](j_common_ptr c, int level) {
        CarefulDecode *s = reinterpret_cast<CarefulDecode *>(c->err);
        if (c->err->msg_code == JTRC_SOS)
            s->scanBegun = true;
        if (level < 0 && c->err->msg_code == JWRN_HUFF_BAD_CODE)
            s->badCode = true;
        if (level < 0 && c->err->msg_code == JWRN_EXTRANEOUS_DATA && s->scanBegun
            && c->err->msg_parm.i[1] == 0xd9)
            s->leftAtEnd = c->err->msg_parm.i[0];
    };
    state.next = reinterpret_cast<const JOCTET *>(bytes.constData());
    state.end = state.next + bytes.size();
    std::vector<JSAMPLE> row;
    if (!setjmp(state.jump)) {
        jpeg_create_decompress(&cinfo);
        cinfo.mem->max_memory_to_use = 256L << 20;
        state.source.init_source = [](j_decompress_ptr) {};
        state.source.term_source = [](j_decompress_ptr) {};
        state.source.resync_to_restart = jpeg_resync_to_restart;
        state.source.fill_input_buffer = [](j_decompress_ptr c) -> boolean {
            CarefulDecode *s = reinterpret_cast<CarefulDecode *>(c->err);
            if (s->next >= s->end)
                return FALSE;
            c->src->next_input_byte = s->next;
            c->src->bytes_in_buffer = size_t(std::min<std::ptrdiff_t>(64, s->end - s->next));
            s->next += c->src->bytes_in_buffer;
            return TRUE;
        };
        state.source.skip_input_data = [](j_decompress_ptr c, long count) {
            CarefulDecode *s = reinterpret_cast<CarefulDecode *>(c->err);
            while (count > 0) {
                if (c->src->bytes_in_buffer == 0 && !c->src->fill_input_buffer(c))
                    return;
                const size_t n = std::min(size_t(count), c->src->bytes_in_buffer);
                c->src->next_input_byte += n;
                c->src->bytes_in_buffer -= n;
                count -= long(n);
            }
            (void)s;
        };
        cinfo.src = &state.source;
        if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK && jpeg_start_decompress(&cinfo)) {
            row.resize(size_t(cinfo.output_width) * size_t(cinfo.output_components));
            JSAMPROW rows[1] = {row.data()};
            while (cinfo.output_scanline < cinfo.output_height && jpeg_read_scanlines(&cinfo, rows, 1) == 1) {
            }
            // which reads on to the end marker, and just past it
            if (cinfo.output_scanline == cinfo.output_height && jpeg_finish_decompress(&cinfo))
                state.endMarker = int(cinfo.src->next_input_byte
                                      - reinterpret_cast<const JOCTET *>(bytes.constData()))
                        - 2;
        }
    }
    jpeg_destroy_decompress(&cinfo);
    CarefulVerdict verdict;
    verdict.badCode = state.badCode;
    verdict.leftAtEnd = state.leftAtEnd;
    verdict.endMarker = state.endMarker;
    return verdict;
}

// The frame's number of components, or 0. djpeg mixes CMYK with rounding where Qt truncates, so
// four-component files are compared with a tolerance of 1.
int frameComponents(const QByteArray &jpeg)
{
    for (uchar sof : {0xc0, 0xc1, 0xc2, 0xc9, 0xca}) {
        const int at = JpegSeeds::segment(jpeg, sof);
        if (at >= 0 && at + 9 < jpeg.size())
            return uchar(jpeg.at(at + 9));
    }
    return 0;
}

// Whether the count bytes before the end marker at endMarker, less the fill bytes before it,
// are zeros.
bool zerosBeforeEnd(const QByteArray &jpeg, int count, int endMarker)
{
    int end = endMarker;
    while (end > 0 && uchar(jpeg.at(end - 1)) == 0xff)
        --end;
    if (endMarker < 0 || end - count < 0)
        return false;
    const QByteArray before = jpeg.mid(end - count, count);
    return std::all_of(before.cbegin(), before.cend(), [](char c) { return c == 0; });
}

// djpeg of the file, which the careful path found to end at endMarker (or -1).
DjpegVerdict djpeg(const QString &jpeg, const QByteArray &bytes, int endMarker)
{
    DjpegVerdict verdict;
    const JpegSeeds::Djpeg run
            = JpegSeeds::djpeg(jpeg, {QStringLiteral("-v"), QStringLiteral("-v"), QStringLiteral("-v")});
    verdict.ran = run.ran;
    verdict.image = run.image;
    bool scanBegun = false;
    bool onlyHarmless = true;
    bool allAtEnd = true;
    int warnings = 0;
    static const QRegularExpression extraneous(
            QStringLiteral("(\\d+) extraneous bytes before marker 0x(..)"));
    for (const QString &line : run.said) {
        if (line.startsWith(QLatin1String("Start Of Scan")))
            scanBegun = true;
        if (!isWarning(line))
            continue;
        ++warnings;
        verdict.said += line + QLatin1String("; ");
        const QRegularExpressionMatch skipped = extraneous.match(line);
        const bool harmless = line.startsWith(QLatin1String("Warning: unknown JFIF revision number"))
                || line.startsWith(QLatin1String("Unknown Adobe color transform code"))
                || (skipped.hasMatch()
                    && (!scanBegun
                        || (skipped.captured(2) == QLatin1String("d9")
                            && zerosBeforeEnd(bytes, skipped.captured(1).toInt(), endMarker))));
        if (!harmless) {
            onlyHarmless = false;
            if (!scanBegun || !skipped.hasMatch() || skipped.captured(2) != QLatin1String("d9"))
                allAtEnd = false;
        }
    }
    // djpeg exits 0 when clean, 2 after warnings and 1 on an error, its last line.
    if (run.exitCode == 1)
        verdict.said += QLatin1String("error: ") + run.said.value(run.said.size() - 1);
    verdict.clean = verdict.ran && (run.exitCode == 0 || (run.exitCode == 2 && warnings > 0 && onlyHarmless));
    verdict.endOnly = verdict.ran && run.exitCode == 2 && !onlyHarmless && allAtEnd;
    return verdict;
}

} // namespace

void tst_JpegFuzz::mutatedFilesAgreeWithDjpeg()
{
    QByteArray replayed;
    if (qEnvironmentVariableIsSet("TARNWICK_FUZZ_FILE")) {
        QFile file(qEnvironmentVariable("TARNWICK_FUZZ_FILE"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        replayed = file.readAll();
    }
    const int reads = !replayed.isNull() ? 1
            : qEnvironmentVariableIsSet("TARNWICK_FUZZ_READS")
            ? qEnvironmentVariableIntValue("TARNWICK_FUZZ_READS")
            : 3000;
    const quint32 runSeed = qEnvironmentVariableIsSet("TARNWICK_FUZZ_SEED")
            ? quint32(qEnvironmentVariable("TARNWICK_FUZZ_SEED").toULong())
            : 20261218u;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("mutant.jpg"));
    const QString cutPath = dir.filePath(QStringLiteral("cut.jpg"));
    const QList<JpegSeeds::Seed> all = seeds();
    QCOMPARE(all.size(), 47);

    // Every seed itself: accepted, and djpeg's pixels.
    for (const JpegSeeds::Seed &seed : all) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(seed.bytes) == seed.bytes.size());
        file.close();
        const MedicalImageReader::Result result = MedicalImageReader::read(path);
        QVERIFY2(result.isOk(), qPrintable(seed.kind + QLatin1String(": ") + result.message));
        const DjpegVerdict verdict = djpeg(path, seed.bytes, carefulPath(seed.bytes).endMarker);
        QVERIFY2(verdict.clean, qPrintable(seed.kind + QLatin1String(": ") + verdict.said));
        QVERIFY2(TestSupport::largestDifference(result.image, verdict.image)
                         <= (frameComponents(seed.bytes) == 4 ? 1 : 0),
                 qPrintable(seed.kind));
    }

    QRandomGenerator rng(runSeed);
    QMap<QString, int> counts;
    QStringList failures;
    const QString keep = QDir::current().filePath(QStringLiteral("failures"));
    qint64 slowest = 0;
    for (int i = 0; i < reads; ++i) {
        const JpegSeeds::Seed &seed = all.at(int(rng.bounded(all.size())));
        const QByteArray bytes = replayed.isNull() ? mutated(seed.bytes, all, rng) : replayed;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();

        QElapsedTimer timer;
        timer.start();
        const MedicalImageReader::Result result = MedicalImageReader::read(path);
        slowest = qMax(slowest, timer.elapsed());
        QVERIFY2(timer.elapsed() < 5000,
                 qPrintable(QStringLiteral("read %1 took %2 ms").arg(i).arg(timer.elapsed())));

        QString problem;
        const bool ownBound = result.error == Error::TooLarge || result.error == Error::TooManyScans
                || result.error == Error::OutOfMemory;
        if (ownBound) {
            ++counts[QStringLiteral("refused by the reader's own bounds")];
        } else {
            const CarefulVerdict careful = carefulPath(bytes);
            const DjpegVerdict verdict = djpeg(path, bytes, careful.endMarker);
            if (!verdict.ran) {
                ++counts[QStringLiteral("djpeg ran out of time (not judged)")];
            } else if (result.isOk()) {
                ++counts[QStringLiteral("accepted")];
                const bool leftOnCarefulPath = careful.leftAtEnd > 0
                        && !zerosBeforeEnd(bytes, careful.leftAtEnd, careful.endMarker);
                if (verdict.endOnly && !leftOnCarefulPath)
                    ++counts[QStringLiteral(
                            "accepted: bytes before the end marker that only djpeg's fast path left")];
                else if (!verdict.clean)
                    problem = QStringLiteral("accepted, but djpeg said: ") + verdict.said;
                if (problem.isEmpty() && careful.badCode)
                    problem = QStringLiteral("accepted, but libjpeg's careful path finds a bad Huffman code");
                const int tolerance = frameComponents(seed.bytes) == 4 || frameComponents(bytes) == 4 ? 1 : 0;
                if (problem.isEmpty()
                    && TestSupport::largestDifference(result.image, verdict.image) > tolerance) {
                    // With bytes after the end marker djpeg's fast path may run to the end of the
                    // scan data and decode its last codes otherwise than without them, unwarned.
                    const QByteArray cut = careful.endMarker < 0 ? bytes : bytes.left(careful.endMarker + 2);
                    QFile cutFile(cutPath);
                    const bool written = cut.size() < bytes.size() && cutFile.open(QIODevice::WriteOnly)
                            && cutFile.write(cut) == cut.size();
                    cutFile.close();
                    if (written
                        && TestSupport::largestDifference(result.image,
                                                          djpeg(cutPath, cut, careful.endMarker).image)
                                <= tolerance)
                        ++counts[QStringLiteral(
                                "accepted: djpeg's pixels once what follows the end marker is cut")];
                    else
                        problem = QStringLiteral("accepted with pixels other than djpeg's");
                }
            } else {
                ++counts[QStringLiteral("refused")];
                if (verdict.clean) {
                    if (careful.badCode)
                        ++counts[QStringLiteral(
                                "refused: a bad Huffman code that djpeg's fast path passed over")];
                    else if (careful.leftAtEnd > 0
                             && !zerosBeforeEnd(bytes, careful.leftAtEnd, careful.endMarker))
                        ++counts[QStringLiteral(
                                "refused: bytes before the end marker that djpeg's fast path read")];
                    else
                        problem = QStringLiteral("refused (%1), but djpeg decodes it cleanly")
                                          .arg(result.message);
                }
            }
        }
        if (!problem.isEmpty()) {
            ++counts[QStringLiteral("disagreement: ") + problem.section(QLatin1Char(','), 0, 1)];
            QDir().mkpath(keep);
            const QString kept = QDir(keep).filePath(QStringLiteral("seed%1-read%2.jpg").arg(runSeed).arg(i));
            QFile::remove(kept);
            QFile::copy(path, kept);
            failures.append(QStringLiteral("read %1 (%2): %3 [%4]").arg(i).arg(seed.kind, problem, kept));
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        qInfo("%s: %d", qPrintable(it.key()), it.value());
    qInfo("%d reads from seed %u; slowest read %lld ms; %d disagreements", reads, runSeed, slowest,
          int(failures.size()));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 10).join(QLatin1Char('\n'))));
}

TARNWICK_TEST_MAIN(tst_JpegFuzz)
#include "tst_jpegfuzz.moc"
