#pragma once

#include <QString>

class QTranslator;

// The program's own English catalogue, compiled in, and which language the program speaks now:
// the one place that knows where the catalogue lies, for the running program and for a process
// that starts without it (the decoding child, made before the program's static objects, so
// without its resources and without an application).
class ProgramCatalogue
{
public:
    // The code ("zh", "en") last installed into this program; "zh" until one is.
    static QString installedCode();
    static void setInstalledCode(const QString &code);

    // Loads the English catalogue into translator; false when it cannot be loaded.
    static bool loadEnglish(QTranslator *translator);

    // For a process started without the program's static objects: registers the catalogue's
    // resource, makes an application if there is none and installs the catalogue for code, so
    // that tr() answers in that language. Nothing is done for "zh", the program's own texts.
    // False when the catalogue cannot be loaded.
    static bool installAlone(const QString &code);
};
