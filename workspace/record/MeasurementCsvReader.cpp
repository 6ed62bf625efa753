#include "workspace/record/MeasurementCsv.h"

#include "workspace/basics/DurableFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QIODevice>

#include <cerrno>

// The table's reader: row by row over every byte of a device, each row with the defect that makes
// it unlike anything the writer writes.

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MeasurementCsv::Reader", text);
}

const QByteArray &byteOrderMark()
{
    static const QByteArray bom("\xEF\xBB\xBF");
    return bom;
}

} // namespace

struct MeasurementCsv::Reader::State
{
    QIODevice *device = nullptr;
    QByteArray buffer;
    int at = 0; // next unread byte of buffer
    bool atEnd = false; // the device has nothing more
    bool started = false; // the byte-order mark has been looked for
    int rowNumber = 0;
    QString error;

    // Makes at least count bytes available from at, unless the device ends first; false then.
    bool ensure(int count)
    {
        while (buffer.size() - at < count && !atEnd) {
            if (at > 0) {
                buffer.remove(0, at);
                at = 0;
            }
            constexpr qint64 chunk = 1 << 20;
            const int had = buffer.size();
            buffer.resize(had + int(chunk));
            errno = 0;
            const qint64 got = device->read(buffer.data() + had, chunk);
            const int savedErrno = errno;
            buffer.resize(had + int(std::max<qint64>(got, 0)));
            if (got < 0) {
                error = savedErrno ? systemReasonText(savedErrno) : device->errorString();
                atEnd = true;
            } else if (got == 0) {
                atEnd = true;
            }
        }
        return buffer.size() - at >= count;
    }

    // Whether the line from offset on starts as every row the writer writes does: with a time
    // stamp, yyyy-MM-ddThh:mm:ss.
    bool rowStartsAt(int offset)
    {
        static const char pattern[] = "dddd-dd-ddTdd:dd:dd";
        const int length = int(sizeof pattern) - 1;
        if (!ensure(offset + length))
            return false;
        for (int i = 0; i < length; ++i) {
            const char c = buffer.at(at + offset + i);
            if (pattern[i] == 'd' ? (c < '0' || c > '9') : c != pattern[i])
                return false;
        }
        return true;
    }
};

MeasurementCsv::Reader::Reader(QIODevice *device)
    : d(std::make_unique<State>())
{
    d->device = device;
}

MeasurementCsv::Reader::~Reader() = default;

QString MeasurementCsv::Reader::error() const
{
    return d->error;
}

bool MeasurementCsv::Reader::next(Row *out)
{
    if (!d->started) {
        d->started = true;
        if (d->ensure(3) && d->buffer.mid(d->at, 3) == byteOrderMark())
            d->at += 3;
    }
    if (!d->ensure(1))
        return false;

    Row row;
    QByteArray field;
    bool quoted = false; // inside a quoted field
    bool afterQuote = false; // a quoted field has closed; only a separator may follow
    bool overlong = false; // past MaxRowBytes: the rest of the line is skipped
    qint64 length = 0;
    auto setDefect = [&row](const QString &text) {
        if (row.defect.isEmpty())
            row.defect = text;
    };
    auto endField = [&]() {
        if (!overlong) {
            const QString text = QString::fromUtf8(field.constData(), field.size());
            // A replacement character that the bytes did not spell out stands for bytes that are
            // not UTF-8.
            if (text.contains(QChar::ReplacementCharacter) && !field.contains("\xEF\xBF\xBD"))
                setDefect(tr("含有不是 UTF-8 的字节"));
            row.fields << text;
        }
        field.clear();
        afterQuote = false;
    };
    auto finish = [&]() {
        row.number = ++d->rowNumber;
        *out = row;
        return true;
    };

    while (d->ensure(1)) {
        const char c = d->buffer.at(d->at++);
        if (++length > MaxRowBytes && !overlong) {
            overlong = true;
            row.fields.clear();
            field.clear();
            row.defect.clear();
            setDefect(tr("行长超过 %1 字节，不是程序写的行").arg(MaxRowBytes));
        }
        if (overlong) {
            if (c == '\n')
                return finish();
            continue;
        }
        if (c == '\0')
            setDefect(tr("含有空字节（NUL），行未写完整或已损坏"));
        if (quoted) {
            if (c == '"') {
                if (d->ensure(1) && d->buffer.at(d->at) == '"') {
                    field += c;
                    ++d->at;
                } else {
                    quoted = false;
                    afterQuote = true;
                }
            } else if (c == '\n' && d->rowStartsAt(0)) {
                // The quote was left open by a torn write and the next save's row follows.
                if (field.endsWith('\r'))
                    field.chop(1);
                setDefect(tr("引号没有闭合，行未写完整"));
                endField();
                return finish();
            } else {
                field += c;
            }
            continue;
        }
        if (c == ',') {
            endField();
        } else if (c == '\r' || c == '\n') {
            // Each row ends in CRLF; a lone LF is taken too, for a table saved by another program.
            if (c == '\r' && d->ensure(1) && d->buffer.at(d->at) == '\n')
                ++d->at;
            endField();
            return finish();
        } else if (c == '"' && field.isEmpty() && !afterQuote) {
            quoted = true;
        } else {
            if (afterQuote || c == '"')
                setDefect(tr("引号位置不对"));
            field += c;
        }
    }
    // The writer ends every row with a line break, so a row without one was cut short.
    if (overlong) {
        setDefect(QString());
    } else {
        const QString cut = quoted ? tr("引号没有闭合，行未写完整") : tr("行末没有换行，行未写完整");
        if (row.defect.isEmpty() || row.defect == tr("引号位置不对"))
            row.defect = cut;
        endField();
    }
    return finish();
}

QList<MeasurementCsv::Row> MeasurementCsv::decode(const QByteArray &bytes)
{
    QByteArray copy(bytes);
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    Reader reader(&buffer);
    QList<Row> rows;
    Row row;
    while (reader.next(&row))
        rows << row;
    return rows;
}
