#include "workspace/record/MeasurementSaver.h"

#include "shell/LogWriter.h"
#include "workspace/dicomout/MeasurementDicom.h"
#include "workspace/record/FileHash.h"
#include "workspace/record/MeasurementCsv.h"
#include "workspace/record/MeasurementPicture.h"
#include "workspace/record/ReaderName.h"
#include "workspace/session/WorkspaceSession.h"
#include "workspace/status/MeasurementWarnings.h"
#include "workspace/status/StatusTexts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QUuid>

#include <array>
#include <utility>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("MeasurementSaver", text);
}

// Shows the busy cursor for as long as it lives, whichever way the save ends.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace

QString MeasurementSaver::logText(const WorkspaceSession &session)
{
    const std::vector<WorkspaceSession::Picture> &pictures = session.pictures();
    QString text = QStringLiteral(";");
    for (const Measurement::Landmark &landmark : session.measurement().landmarks()) {
        const WorkspaceSession::Geometry &g = pictures.at(size_t(landmark.picture)).geometry;
        // The handle's bounding rectangle starts half its diameter left of and above its centre.
        text += QStringLiteral("%1,%2,%3,%4,%5,%6,%7;")
                        .arg(g.pos.x())
                        .arg(g.pos.y())
                        .arg(g.rect.width())
                        .arg(g.rect.height())
                        .arg(g.angle)
                        .arg(-landmark.diameter / 2)
                        .arg(-landmark.diameter / 2);
    }
    if (pictures.size() == 3) {
        const WorkspaceSession::Geometry &g = pictures.at(1).geometry;
        text += QStringLiteral("%1,%2,%3,%4,%5")
                        .arg(g.pos.x())
                        .arg(g.pos.y())
                        .arg(g.rect.width())
                        .arg(g.rect.height())
                        .arg(g.angle);
    }
    return text;
}

MeasurementRecord MeasurementSaver::record(const WorkspaceSession &session, const View &view,
                                           const QDateTime &time)
{
    MeasurementRecord r;
    r.time = time;
    r.user = ReaderName::current();
    const std::vector<WorkspaceSession::Picture> &pictures = session.pictures();
    for (int n = 0; n < int(pictures.size()) && n < int(r.pictures.size()); ++n) {
        const WorkspaceSession::Picture &in = pictures.at(size_t(n));
        MeasurementRecord::Picture picture;
        picture.file = in.file;
        // Hashed at the save rather than at the load, which stays as fast as the decoder.
        picture.sha256 = sha256OfFile(picture.file);
        picture.widthPx = in.sourceSize.width();
        picture.heightPx = in.sourceSize.height();
        picture.pos = in.geometry.pos;
        picture.size = in.geometry.rect.size();
        picture.angle = in.geometry.angle;
        picture.display = in.display;
        picture.pixelSpacing = in.pixelSpacing;
        picture.spacingTag = in.spacingTag;
        r.pictures[n] = picture;
    }
    // The picture drawn under the point as the row is written, not the one it was picked on:
    // pictures move after a pick, and a row never names a source pixel outside its picture.
    auto pickOf = [&](const QPointF &scenePos) {
        MeasurementRecord::Pick pick;
        pick.scene = scenePos;
        pick.grid = view.toGrid(scenePos);
        const int picture = view.pictureAt(scenePos);
        if (picture >= 0 && picture < int(pictures.size())) {
            const QSize px = pictures.at(size_t(picture)).sourceSize;
            const QPointF source = view.toSource(picture, scenePos);
            pick.picture = picture + 1;
            // On the outline the mapping may round a hair past the source's edge.
            pick.source = QPointF(qBound(0.0, source.x(), double(px.width())),
                                  qBound(0.0, source.y(), double(px.height())));
        }
        return pick;
    };
    const Measurement &model = session.measurement();
    const QMap<int, Measurement::Landmark> &landmarks = model.landmarks();
    if (!landmarks.isEmpty())
        r.landmark1 = pickOf(landmarks.first().pos);
    if (landmarks.size() == 2)
        r.landmark2 = pickOf(landmarks.last().pos);
    if (const std::optional<Measurement::Point> p1 = model.p1())
        r.p1 = pickOf(p1->pos);
    if (const std::optional<Measurement::Point> p2 = model.p2())
        r.p2 = pickOf(p2->pos);
    if (const std::optional<Measurement::Crossing> crossing = model.crossing()) {
        r.p3 = MeasurementRecord::Crossing {crossing->p3, view.toGrid(crossing->p3)};
        r.ratio = crossing->ratio;
        r.t = crossing->t;
        r.crossingAngle = crossing->angle;
        // The table's own words in every language: the row is data, checked again by --verify.
        r.warnings = MeasurementWarnings::reasons(*crossing, crossing->warnings(view.sceneUnitsPerPixel),
                                                  nullptr, MeasurementWarnings::Recorded);
        // The zoom the warnings were judged at, so that the row's check can judge them again.
        r.sceneUnitsPerPixel = view.sceneUnitsPerPixel;
    } else if (model.state() == Measurement::State::Closed) {
        r.warnings << MeasurementWarnings::refusal(model.refusal(), MeasurementWarnings::Recorded);
    }
    return r;
}

QStringList MeasurementSaver::savedContent(MeasurementRecord record)
{
    record.rowId.clear();
    record.time = QDateTime();
    record.picture.clear();
    return MeasurementCsv::fields(record);
}

QString MeasurementSaver::offPicturesNote(const MeasurementRecord &record)
{
    QStringList names;
    const std::array<std::pair<const std::optional<MeasurementRecord::Pick> *, QString>, 4> picks {{
            {&record.landmark1, tr("支点1")},
            {&record.landmark2, tr("支点2")},
            {&record.p1, QStringLiteral("P1")},
            {&record.p2, QStringLiteral("P2")},
    }};
    for (const auto &pick : picks) {
        if (*pick.first && (*pick.first)->picture == 0)
            names << pick.second;
    }
    if (names.isEmpty())
        return QString();
    return tr("注意：%1不在任何影像上，记录中未填其影像与源图像素。").arg(names.join(tr("、")));
}

MeasurementSaver::Outcome MeasurementSaver::save(const WorkspaceSession &session, const View &view,
                                                 QGraphicsScene *scene)
{
    if (session.measurement().landmarks().isEmpty())
        return {0, StatusTexts::noLandmarkToSave()};
    QString logError;
    const bool logSaved = writeLog(logText(session), "", 4, &logError);
    // Rendering and writing the picture at its full size takes a moment.
    BusyCursor busy;

    // The row and the picture carry one time, so the row names the picture saved with it.
    MeasurementRecord record = MeasurementSaver::record(session, view, logClockNow());
    // Every row is named, so that a later revision can say which row it revises; a save of a
    // reopened measurement is a revision of the row it was reopened from.
    record.rowId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    record.revises = m_revises;
    record.seriesId = m_series;
    const QString offPictures = offPicturesNote(record);
    // The same measurement saved again would count twice as a repeat reading: the log line above
    // is written as for every save, the table and the pictures get nothing.
    const QStringList content = savedContent(record);
    if (!m_lastSavedContent.isEmpty() && content == m_lastSavedContent) {
        const QString unchanged
                = tr("该测量自%1保存后未改变，未重复写入测量记录表和标注图片。")
                          .arg(m_lastSavedTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        if (logSaved)
            return {1, tr("保存数据成功！") + unchanged + offPictures};
        return {0, tr("测量数据未保存：%1").arg(logError) + unchanged};
    }
    // DICOM, step 1: the pictures' identities and the JPEGs' captures' UIDs, which the row records;
    // nothing is written yet. Only a measurement with a ratio has a report to reference them.
    std::optional<MeasurementDicom::Case> dicom;
    if (record.ratio)
        dicom = MeasurementDicom::prepare(&record);
    QString pictureError;
    // The picture is for people to read: in the program's language, as the status line said it.
    QStringList shownWarnings;
    if (const std::optional<Measurement::Crossing> crossing = session.measurement().crossing())
        shownWarnings = StatusTexts::warningReasons(*crossing, view.sceneUnitsPerPixel);
    else if (session.measurement().state() == Measurement::State::Closed)
        shownWarnings << StatusTexts::refusal(session.measurement().refusal());
    const QImage annotated = MeasurementPicture::render(
            scene, record.ratio ? StatusTexts::ratio(*record.ratio) : QString(), shownWarnings);
    const bool pictureSaved
            = MeasurementPicture::write(annotated, record.time, &record.picture, &pictureError);
    QString rowError;
    const bool rowSaved = MeasurementCsv::append(record, &rowError);
    // DICOM, step 2: the captures and the report, after the row so that they never cost it, and
    // only with it: a report without its row would be sent twice when the user saves again.
    MeasurementDicom::Written written;
    if (dicom && rowSaved)
        written = MeasurementDicom::write(record, *dicom, QString(), m_revisedReport);
    else if (dicom)
        written.reportError = tr("测量记录表未保存，未写入 DICOM 报告");
    const QString &reportError = written.reportError;
    const QString &dicomError = written.captureError;
    // Said only of a report that was written.
    const QString patientNote
            = dicom && reportError.isEmpty() ? MeasurementDicom::patientNote(dicom->subject) : QString();

    if (rowSaved && pictureSaved) {
        m_lastSavedContent = content;
        m_lastSavedTime = record.time;
    }
    // The next save of a revision revises this one: the rows of a measurement form one chain.
    if (rowSaved && !m_revises.isEmpty()) {
        m_revises = record.rowId;
        m_revisedReport.clear(); // the next one is found beside this save's picture
    }
    QString report;
    QStringList captures;
    if (!written.reportName.isEmpty()) {
        report = MeasurementPicture::defaultFolder() + QLatin1Char('/') + written.reportName;
        for (const SecondaryCapture::Prepared &capture : dicom->captures) {
            if (!capture.instance.file.isEmpty() && QFileInfo::exists(capture.instance.file))
                captures << capture.instance.file;
        }
    }
    auto withRow = [rowSaved](Outcome outcome) {
        outcome.rowSaved = rowSaved;
        return outcome;
    };
    if (logSaved && rowSaved && pictureSaved && reportError.isEmpty() && dicomError.isEmpty())
        return withRow({1, tr("保存数据成功！") + offPictures + patientNote, report, captures});
    QStringList saved;
    QStringList failed;
    (logSaved ? saved : failed) << tr("日志");
    (rowSaved ? saved : failed) << tr("测量记录表");
    (pictureSaved ? saved : failed) << tr("标注图片");
    if (dicom) {
        (reportError.isEmpty() ? saved : failed) << tr("DICOM 报告");
        if (!dicomError.isEmpty())
            failed << tr("DICOM 影像引用");
    }
    QStringList reasons;
    for (const QString &reason : {logError, rowError, pictureError, reportError, dicomError}) {
        if (!reason.isEmpty())
            reasons << reason;
    }
    if (saved.isEmpty())
        return {0, tr("测量数据未保存：%1").arg(reasons.join(tr("；")))};
    return withRow({0,
                    tr("测量数据未完整保存：已保存%1，未保存%2：%3")
                                    .arg(saved.join(tr("、")), failed.join(tr("、")), reasons.join(tr("；")))
                            + offPictures
                            + (offPictures.isEmpty() && !patientNote.isEmpty() ? tr("。") : QString())
                            + patientNote,
                    report, captures});
}

void MeasurementSaver::startRevising(const QString &rowId, const QString &report)
{
    m_revises = rowId;
    m_revisedReport = report;
    m_lastSavedContent.clear();
    m_lastSavedTime = QDateTime();
}

QString MeasurementSaver::revises() const
{
    return m_revises;
}

void MeasurementSaver::setSeries(const QString &seriesId)
{
    m_series = seriesId;
}

QString MeasurementSaver::series() const
{
    return m_series;
}
