#pragma once

#include "workspace/pictures/MedicalImageReader.h"

#include <QCoreApplication>
#include <QString>

#include <atomic>
#include <functional>

// Reads a picture file for the workspace without holding up the window: the read runs on a thread
// of its own while this thread's event loop goes on, so the window repaints; the busy cursor shows
// from the start and a status line after statusDelayMs; Esc cancels. Input to the program's
// windows is held back meanwhile (Esc apart), so the workspace stays as it was until the read
// has ended; a cancelled read gives Error::Cancelled and changes nothing.
class ImageOpening
{
    Q_DECLARE_TR_FUNCTIONS(ImageOpening)

public:
    using Reader
            = std::function<MedicalImageReader::Result(const QString &path, const std::atomic<bool> *cancel)>;

    static constexpr int statusDelayMs = 400;

    // Reads path; beside() runs on this thread once the read has started; status(text) hears the
    // status line when the read lasts beyond statusDelayMs.
    static MedicalImageReader::Result read(const QString &path, const std::function<void()> &beside,
                                           const std::function<void(const QString &)> &status);

    // The reader read() uses: MedicalImageReader::read unless a caller that reads otherwise (a
    // test that needs a read to last) sets its own; an empty one restores it.
    static void setReader(const Reader &reader);

    // How long a read lasts before the status line says so (statusDelayMs unless set); a negative
    // delay never says it. Tests that count tips set that, since a slow machine would add one.
    static void setStatusDelay(int milliseconds);
};
