#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// The language the program speaks: Chinese, its own, or English from the compiled-in catalogue.
// Chosen once at start-up (--lang, then the choice remembered from the workspace's menu, then the
// system's messages locale) and installed before the first widget exists; a change made from the
// menu takes effect at the next start.
class Language
{
    Q_DECLARE_TR_FUNCTIONS(Language)

public:
    enum Kind { Chinese, English };

    // "zh" or "en" (as --lang takes them and the settings keep them); false for anything else.
    static bool parse(const QString &code, Kind *kind);
    static QString code(Kind kind);

    // --lang first, then the remembered choice, then the first of the system's UI languages:
    // Chinese for zh*, and for C/POSIX or none at all (no preference: the program's own);
    // English for any other. A value that parse() refuses counts as not given.
    static Kind choose(const QString &option, const QString &remembered, const QStringList &uiLanguages);

    // The choice kept for the next start, as a code; empty when none was made.
    static QString remembered();
    static void remember(Kind kind);

    // Loads the program's catalogue and Qt's own (qtbase_*.qm from Qt's translations folder) for
    // kind into the running application, which owns them, in place of those it installed before.
    // Chinese needs no catalogue of the program's own. False when the program's catalogue cannot
    // be loaded.
    static bool install(Kind kind);
    // What install() last installed; Chinese before any.
    static Kind current();
};
