/*
 * Resolves the reader's name from three sources in order: a process-wide variable for this run,
 * the user's INI settings, then the login variables of the environment. Names are trimmed before
 * they are stored, and a blank one counts as none.
 */
#include "workspace/record/ReaderName.h"

#include <QSettings>

namespace {

constexpr char kKey[] = "reader/name";

QSettings programSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velmaris"),
                     QStringLiteral("tarnwick"));
}

// This run's reader; a process has one.
QString &runReader()
{
    static QString name;
    return name;
}

} // namespace

QString ReaderName::current()
{
    if (!runReader().isEmpty())
        return runReader();
    const QString kept = programSettings().value(QLatin1String(kKey)).toString().trimmed();
    return kept.isEmpty() ? loginName() : kept;
}

bool ReaderName::isKept()
{
    return !programSettings().value(QLatin1String(kKey)).toString().trimmed().isEmpty();
}

void ReaderName::keep(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    QSettings settings = programSettings();
    settings.setValue(QLatin1String(kKey), trimmed);
    // Writes the file now, so that other running processes can read the new name.
    settings.sync();
    // A name set for this run would otherwise go on hiding the one just stored, since current()
    // looks at it first.
    if (!runReader().isEmpty())
        runReader() = trimmed;
}

void ReaderName::setForThisRun(const QString &name)
{
    runReader() = name.trimmed();
}

bool ReaderName::isSetForThisRun()
{
    return !runReader().isEmpty();
}

QString ReaderName::loginName()
{
    // The first variable that is set and not empty wins.
    for (const char *name : {"USER", "USERNAME", "LOGNAME"}) {
        const QString user = qEnvironmentVariable(name);
        if (!user.isEmpty())
            return user;
    }
    return QString();
}
