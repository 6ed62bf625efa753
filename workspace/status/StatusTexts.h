#pragma once

#include "workspace/session/Measurement.h"

#include <QPointF>
#include <QString>
#include <QStringList>

struct PictureDetails;

// The workspace's status texts, as pure functions of what they report: the ratio and its preview,
// the refusals, the warnings with their sensitivity, the note on a DICOM picture. Every text is
// the operation frame's own, in its translation context.
namespace StatusTexts {

QString ratio(double ratio);
QString preview(double ratio);
// Why a closed measurement gives no ratio. The refusals and the warnings' reasons are worded once,
// in MeasurementWarnings, for the status line and for the record's check alike.
QString refusal(Measurement::Refusal refusal);

// Why a ratio cannot be fully trusted when a screen pixel spans sceneUnitsPerPixel scene units,
// one reason apiece; *notes (when given) gets the short names shown beside P3.
QStringList warningReasons(const Measurement::Crossing &crossing, double sceneUnitsPerPixel,
                           QStringList *notes = nullptr);
// The status line's warning: the reasons with the ratio's sensitivity; empty without a reason.
QString warning(const Measurement::Crossing &crossing, double sceneUnitsPerPixel,
                QStringList *notes = nullptr);

// What the load tip adds for a DICOM picture: its pixel spacing and its source, its frames.
QString dicomNote(const PictureDetails &details);
QString loaded(int count, const PictureDetails &details);
QString tooManyPictures(int places);
QString needThreePictures();
// A double click on the handle: how many landmarks there are, where this one lies (grid).
QString landmarkAt(int count, QPointF grid);
QString coincidentLandmarks();
QString remeasured();
QString history(bool undone, const QString &step);
QString locked(bool locked);
QString noLandmarkToSave();
QString nothingToUndo();
QString loupeSwitched(bool on);

} // namespace StatusTexts
