#pragma once

#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <memory>

class PictureGraphicItem;

// What the decoders say while they read (warnings they recovered from, trace notes): information
// for diagnosis, off unless asked for, e.g. QT_LOGGING_RULES="tarnwick.decoder.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcDecoder)

// A path to a picture item, or the reason it cannot be one; no dialog, no scene. The item is shown
// at one fifth of the source's pixel size at the scene origin; placing it is the caller's.
class PictureLoader
{
public:
    struct Loaded
    {
        std::unique_ptr<PictureGraphicItem> item; // empty when refused or cancelled
        QString file; // absolute path
        QString refusal; // the user's reason, naming the file; empty when loaded
        bool cancelled = false; // the user stopped the read (Esc): refusal says so, no fault
    };

    // The file is read beside the event loop (ImageOpening), the busy cursor up, Esc cancelling;
    // beside() runs on this thread once the read has started, status(text) hears the status line
    // of a read that takes a while.
    static Loaded load(const QString &path, const std::function<void()> &beside = {},
                       const std::function<void(const QString &)> &status = {});
};
