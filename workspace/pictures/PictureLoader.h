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
        std::unique_ptr<PictureGraphicItem> item; // empty when refused
        QString file; // absolute path
        QString refusal; // the user's reason, naming the file; empty when loaded
    };

    // The file is read on a thread of its own while beside() runs on this one (without a thread to
    // be had, the one after the other), under the busy cursor.
    static Loaded load(const QString &path, const std::function<void()> &beside = {});
};
