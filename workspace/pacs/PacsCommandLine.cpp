/*
 * Carries out one PACS verb from start to finish and turns its result into an exit code. The saved
 * settings are loaded, overridden by what the request names, and checked as a whole before a
 * client is built from them. Each verb then calls the client, directly or through the outbox, and
 * writes results to one stream and reasons to the other.
 */
#include "workspace/pacs/PacsCommandLine.h"

#include "workspace/pacs/PacsClient.h"
#include "workspace/pacs/PacsOutbox.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>

namespace {

// Always UTF-8, whatever the locale, and flushed at once so that a reader of the stream does not
// wait for the buffer.
void write(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Empty passes because either end of a range may be left out. A date that is not in the calendar,
// such as 20240230, does not.
bool isDate(const QString &text)
{
    return text.isEmpty() || QDate::fromString(text, QStringLiteral("yyyyMMdd")).isValid();
}

int failed(FILE *err, const PacsOutcome &outcome)
{
    write(err, outcome.reason + QLatin1Char('\n'));
    return 1;
}

} // namespace

// Quotes inside are doubled before the outer pair is added, or the outer pair would be doubled as
// well: a"b,c becomes "a""b,c".
QString PacsCommandLine::csvField(const QString &value)
{
    static const QRegularExpression special(QStringLiteral("[\",\r\n]"));
    if (!value.contains(special))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

int PacsCommandLine::run(const Request &request, FILE *out, FILE *err)
{
    // A copy for this run: the overrides below are not written back.
    PacsSettings settings = PacsSettings::loadFromProgramSettings();
    QString why;
    if (!request.address.isEmpty() && !settings.parseAddress(request.address, &why)) {
        write(err, why + QLatin1Char('\n'));
        return 2;
    }
    if (!request.ownAeTitle.isEmpty()) {
        if (!PacsSettings::isValidAeTitle(request.ownAeTitle)) {
            write(err,
                  tr("本机AE名称“%1”不合DICOM的规定（1到16个可打印ASCII字符）\n").arg(request.ownAeTitle));
            return 2;
        }
        settings.ownAeTitle = request.ownAeTitle;
    }
    // Checked after the overrides, so that it judges the connection this run will really use.
    const QString problem = settings.problem();
    if (!problem.isEmpty()) {
        write(err, problem + QLatin1Char('\n'));
        return 2;
    }
    PacsClient client(settings);

    switch (request.verb) {
    case Verb::Echo: {
        const PacsOutcome outcome = client.echo();
        if (!outcome.ok())
            return failed(err, outcome);
        write(out,
              tr("PACS %1@%2:%3 回应正常\n").arg(settings.peerAeTitle, settings.host).arg(settings.port));
        return 0;
    }
    case Verb::Find: {
        PacsStudyQuery query;
        query.patientId = request.patientId;
        query.patientName = request.patientName;
        query.modality = request.modality;
        // For 20240101-20240131 the dash is at 8, giving the two dates on either side. 20240101-
        // leaves the end open, and 20240101 alone sets both ends to that day. A lone dash needs
        // its own test, since two empty ends would each pass isDate.
        if (!request.dates.isEmpty()) {
            const int dash = request.dates.indexOf(QLatin1Char('-'));
            query.dateFrom = dash < 0 ? request.dates : request.dates.left(dash);
            query.dateTo = dash < 0 ? request.dates : request.dates.mid(dash + 1);
            if (request.dates.count(QLatin1Char('-')) > 1 || !isDate(query.dateFrom) || !isDate(query.dateTo)
                || request.dates == QLatin1String("-")) {
                write(err,
                      tr("日期须写成 起-止（yyyyMMdd-yyyyMMdd，可省去一端）或一天，而不是“%1”\n")
                              .arg(request.dates));
                return 2;
            }
        }
        QVector<PacsStudy> studies;
        const PacsOutcome outcome = client.findStudies(query, &studies);
        if (!outcome.ok())
            return failed(err, outcome);
        QString lines;
        for (const PacsStudy &s : studies) {
            // The order of the columns is what scripts rely on. A negative image count is written
            // as an empty field, which keeps it apart from a real 0.
            const QStringList fields {
                    s.studyInstanceUid, s.date,        s.patientId,
                    s.patientName,      s.description, s.images < 0 ? QString() : QString::number(s.images)};
            QStringList quoted;
            for (const QString &f : fields)
                quoted << csvField(f);
            lines += quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
        }
        write(out, lines);
        return 0;
    }
    case Verb::Get: {
        if (request.studyInstanceUid.isEmpty() || request.folder.isEmpty()) {
            write(err, tr("--pacs-get 要一个检查UID和一个文件夹\n"));
            return 2;
        }
        QStringList files;
        const PacsOutcome outcome
                = client.retrieve({{request.studyInstanceUid, {}, {}}}, request.folder, &files);
        QString lines;
        for (const QString &f : files)
            lines += QDir::toNativeSeparators(f) + QLatin1Char('\n');
        // Printed before the outcome is tested, so a script learns which images arrived even when
        // the retrieval broke off.
        write(out, lines);
        if (!outcome.ok())
            return failed(err, outcome);
        // A retrieval can succeed without bringing any image; scripts still get 1, as there is
        // nothing to work with.
        if (files.isEmpty()) {
            write(err, tr("PACS没有发来这个检查的图像\n"));
            return 1;
        }
        return 0;
    }
    case Verb::Send: {
        PacsOutbox outbox(request.configFolder + QStringLiteral("/outbox"));
        const PacsOutbox::Report report = outbox.send(client);
        // One file still waiting is enough for exit code 1, even if others were sent.
        if (!report.waiting.isEmpty()) {
            write(err, report.summary() + QLatin1Char('\n'));
            return 1;
        }
        write(out, report.summary() + QLatin1Char('\n'));
        return 0;
    }
    }
    // Reached only by a value outside the enumerators, as every case above returns.
    return 2;
}
