#include "shell/Language.h"

#include "workspace/basics/ProgramCatalogue.h"

#include <QLibraryInfo>
#include <QPointer>
#include <QSettings>
#include <QTranslator>
#include <QVector>

namespace {

Language::Kind installed = Language::Chinese;
// What install() put in; the application owns them, so one that is gone is skipped.
QVector<QPointer<QTranslator>> installedTranslators;

QSettings programSettings()
{
    // The same file as the PACS settings: the user's own, not the folder beside the executable.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velmaris"),
                     QStringLiteral("tarnwick"));
}

const char kSettingKey[] = "ui/language";

} // namespace

bool Language::parse(const QString &code, Kind *kind)
{
    const QString c = code.trimmed().toLower();
    if (c == QLatin1String("zh"))
        *kind = Chinese;
    else if (c == QLatin1String("en"))
        *kind = English;
    else
        return false;
    return true;
}

QString Language::code(Kind kind)
{
    return kind == English ? QStringLiteral("en") : QStringLiteral("zh");
}

Language::Kind Language::choose(const QString &option, const QString &rememberedCode,
                                const QStringList &uiLanguages)
{
    Kind kind = Chinese;
    if (parse(option, &kind) || parse(rememberedCode, &kind))
        return kind;
    const QString first = uiLanguages.value(0).toLower();
    if (first.isEmpty() || first == QLatin1String("c") || first.startsWith(QLatin1String("c."))
        || first.startsWith(QLatin1String("posix")) || first.startsWith(QLatin1String("zh")))
        return Chinese;
    return English;
}

QString Language::remembered()
{
    return programSettings().value(QLatin1String(kSettingKey)).toString();
}

void Language::remember(Kind kind)
{
    QSettings settings = programSettings();
    settings.setValue(QLatin1String(kSettingKey), code(kind));
    settings.sync();
}

bool Language::install(Kind kind)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    for (const QPointer<QTranslator> &old : qAsConst(installedTranslators)) {
        if (old) {
            QCoreApplication::removeTranslator(old);
            delete old;
        }
    }
    installedTranslators.clear();
    installed = kind;
    // The decoding children started from now on speak it too.
    ProgramCatalogue::setInstalledCode(code(kind));
    // Qt's own dialogs and buttons; a catalogue missing on this system leaves them as Qt wrote them.
    auto *qt = new QTranslator(app);
    const QString qtName = kind == English ? QStringLiteral("qtbase_en") : QStringLiteral("qtbase_zh_CN");
    if (qt->load(qtName, QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
        installedTranslators << qt;
    } else
        delete qt;
    if (kind == Chinese)
        return true;
    auto *own = new QTranslator(app);
    if (!ProgramCatalogue::loadEnglish(own)) {
        delete own;
        return false;
    }
    QCoreApplication::installTranslator(own);
    installedTranslators << own;
    return true;
}

Language::Kind Language::current()
{
    return installed;
}
