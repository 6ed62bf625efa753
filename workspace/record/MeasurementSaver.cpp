#include "workspace/record/MeasurementSaver.h"

#include "LogWriter.h"
#include "MeasurementCsv.h"
#include "MeasurementPicture.h"
#include "workspace/record/FileHash.h"
#include "workspace/session/WorkspaceSession.h"
#include "workspace/status/StatusTexts.h"

#include <QApplication>
#include <QCoreApplication>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("OpertaionFrame", text);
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

// Who saved a measurement: the login name as the session gives it.
QString loginName()
{
    for (const char *name : {"USER", "USERNAME", "LOGNAME"}) {
        const QString user = qEnvironmentVariable(name);
        if (!user.isEmpty())
            return user;
    }
    return QString();
}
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
    r.user = loginName();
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
    auto pickOf = [&](int picture, const QPointF &scenePos) {
        MeasurementRecord::Pick pick;
        pick.scene = scenePos;
        pick.grid = view.toGrid(scenePos);
        if (picture >= 0 && picture < int(pictures.size())) {
            pick.picture = picture + 1;
            pick.source = view.toSource(picture, scenePos);
        }
        return pick;
    };
    const Measurement &model = session.measurement();
    const QMap<int, Measurement::Landmark> &landmarks = model.landmarks();
    if (!landmarks.isEmpty())
        r.landmark1 = pickOf(landmarks.first().picture, landmarks.first().pos);
    if (landmarks.size() == 2)
        r.landmark2 = pickOf(landmarks.last().picture, landmarks.last().pos);
    if (const std::optional<Measurement::Point> p1 = model.p1())
        r.p1 = pickOf(p1->picture, p1->pos);
    if (const std::optional<Measurement::Point> p2 = model.p2())
        r.p2 = pickOf(p2->picture, p2->pos);
    if (const std::optional<Measurement::Crossing> crossing = model.crossing()) {
        r.p3 = MeasurementRecord::Crossing {crossing->p3, view.toGrid(crossing->p3)};
        r.ratio = crossing->ratio;
        r.t = crossing->t;
        r.crossingAngle = crossing->angle;
        r.warnings = StatusTexts::warningReasons(*crossing, view.sceneUnitsPerPixel);
    } else if (model.state() == Measurement::State::Closed) {
        r.warnings << StatusTexts::refusal(model.refusal());
    }
    return r;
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
    QString pictureError;
    const QImage annotated = MeasurementPicture::render(
            scene, record.ratio ? StatusTexts::ratio(*record.ratio) : QString(), record.warnings);
    const bool pictureSaved
            = MeasurementPicture::write(annotated, record.time, &record.picture, &pictureError);
    QString rowError;
    const bool rowSaved = MeasurementCsv::append(record, &rowError);

    if (logSaved && rowSaved && pictureSaved)
        return {1, tr("保存数据成功！")};
    QStringList saved;
    QStringList failed;
    (logSaved ? saved : failed) << tr("日志");
    (rowSaved ? saved : failed) << tr("测量记录表");
    (pictureSaved ? saved : failed) << tr("标注图片");
    QStringList reasons;
    for (const QString &reason : {logError, rowError, pictureError}) {
        if (!reason.isEmpty())
            reasons << reason;
    }
    if (saved.isEmpty())
        return {0, tr("测量数据未保存：%1").arg(reasons.join(tr("；")))};
    return {0,
            tr("测量数据未完整保存：已保存%1，未保存%2：%3")
                    .arg(saved.join(tr("、")), failed.join(tr("、")), reasons.join(tr("；")))};
}
