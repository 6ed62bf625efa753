#include "workspace/basics/ProgramCatalogue.h"

#include <QCoreApplication>
#include <QMutex>
#include <QTranslator>

namespace {

QMutex &codeMutex()
{
    static QMutex mutex;
    return mutex;
}

// Read by the threads that start decoding children, set by the language's install.
QString &codeHeld()
{
    static QString code = QStringLiteral("zh");
    return code;
}

} // namespace

QString ProgramCatalogue::installedCode()
{
    const QMutexLocker lock(&codeMutex());
    return codeHeld();
}

void ProgramCatalogue::setInstalledCode(const QString &code)
{
    const QMutexLocker lock(&codeMutex());
    codeHeld() = code;
}

bool ProgramCatalogue::loadEnglish(QTranslator *translator)
{
    return translator->load(QStringLiteral(":/translations/tarnwick_en.qm"));
}

bool ProgramCatalogue::installAlone(const QString &code)
{
    if (code != QLatin1String("en"))
        return true;
    // rcc's registration runs among the program's static objects, which such a process never makes.
    Q_INIT_RESOURCE(translations);
    // Kept to the process's end, as the application would keep them; the process ends by _exit.
    static int argc = 1;
    static char name[] = "tarnwick";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        static QCoreApplication application(argc, argv);
    }
    static QTranslator translator;
    if (!loadEnglish(&translator))
        return false;
    QCoreApplication::installTranslator(&translator);
    return true;
}
