#include "shell/CommandLine.h"

#include "workspace/record/MeasurementVerifier.h"
#include "workspace/stats/AgreementReport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QVector>

#include <cstdio>

namespace {

// The version the executable's version record carries (the project's version in CMake).
constexpr char kVersion[] = "0.0.0.0";

struct OptionRow
{
    const char *name;
    const char *valueName; // null for a switch
    const char *description;
};

// The program's own options, one row each.
const OptionRow kOptions[] = {
        {"verify", "测量记录表.csv", QT_TRANSLATE_NOOP("CommandLine", "检查测量记录表的每一行，不打开窗口")},
        {"stats", "测量记录表.csv",
         QT_TRANSLATE_NOOP("CommandLine", "计算阅片者内与阅片者间的一致性（百分点），不打开窗口")},
        {"json", nullptr, QT_TRANSLATE_NOOP("CommandLine", "与 --stats 一起：输出一个 JSON 对象")},
};

// The toolkit's own options (QGuiApplication, QApplication, the xcb platform), which QApplication
// takes off the line itself; named here only so that they are not refused.
const OptionRow kToolkitOptions[] = {
        {"platform", "name", nullptr},
        {"platformpluginpath", "path", nullptr},
        {"platformtheme", "name", nullptr},
        {"plugin", "name", nullptr},
        {"qwindowgeometry", "geometry", nullptr},
        {"geometry", "geometry", nullptr},
        {"qwindowtitle", "title", nullptr},
        {"title", "title", nullptr},
        {"qwindowicon", "icon", nullptr},
        {"icon", "icon", nullptr},
        {"style", "style", nullptr},
        {"stylesheet", "file", nullptr},
        {"session", "id", nullptr},
        {"display", "display", nullptr},
        {"name", "name", nullptr},
        {"visual", "visual", nullptr},
        {"qmljsdebugger", "options", nullptr},
        {"reverse", nullptr, nullptr},
        {"widgetcount", nullptr, nullptr},
        {"nograb", nullptr, nullptr},
        {"dograb", nullptr, nullptr},
        {"sync", nullptr, nullptr},
        {"testability", nullptr, nullptr},
};

void writeTo(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

class CommandLinePrivate
{
public:
    explicit CommandLinePrivate(const QStringList &args)
        : arguments(args)
    {
        // Single-dash words are the toolkit's form (-style windows), not bundles of letters.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(
                QCoreApplication::translate("CommandLine", "Velmaris：骨科影像上的比例测量"));
        // Not addHelpOption(): its --help-all promises the toolkit's options, which this help leaves out.
        parser.addOption({{QStringLiteral("h"), QStringLiteral("help")},
                          QCoreApplication::translate("CommandLine", "显示这些选项")});
        parser.addOption({{QStringLiteral("v"), QStringLiteral("version")},
                          QCoreApplication::translate("CommandLine", "显示版本")});
        for (const OptionRow &row : kOptions) {
            QCommandLineOption option(QString::fromLatin1(row.name),
                                      QCoreApplication::translate("CommandLine", row.description));
            if (row.valueName)
                option.setValueName(QString::fromUtf8(row.valueName));
            parser.addOption(option);
        }
        for (const OptionRow &row : kToolkitOptions) {
            QCommandLineOption option(QString::fromLatin1(row.name), QString());
            if (row.valueName)
                option.setValueName(QString::fromLatin1(row.valueName));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
        parsed = parser.parse(arguments);
    }

    QStringList arguments;
    QCommandLineParser parser;
    bool parsed = false;
};

CommandLine::CommandLine(const QStringList &arguments)
    : d(std::make_unique<CommandLinePrivate>(arguments))
{
}

CommandLine::~CommandLine() = default;

bool CommandLine::isSet(const QString &name) const
{
    return d->parsed && d->parser.isSet(name);
}

QString CommandLine::value(const QString &name) const
{
    return d->parsed ? d->parser.value(name) : QString();
}

QString CommandLine::helpText() const
{
    return d->parser.helpText();
}

int CommandLine::runWithoutWindow()
{
    // --verify first is the table check's own call, answered by it alone, as it always was.
    if (d->arguments.size() > 1 && d->arguments.at(1) == QLatin1String("--verify")) {
        QVector<QByteArray> bytes;
        for (const QString &a : d->arguments)
            bytes << QFile::encodeName(a);
        QVector<char *> argv;
        for (QByteArray &b : bytes)
            argv << b.data();
        argv << nullptr;
        return MeasurementVerifier::runCommandLine(int(bytes.size()), argv.data());
    }

    const bool stray = d->parsed && !d->parser.positionalArguments().isEmpty();
    const bool help = isSet(QStringLiteral("help"));
    const bool stats = isSet(QStringLiteral("stats"));
    const bool json = isSet(QStringLiteral("json"));
    const bool answer = !d->parsed || stray || help || isSet(QStringLiteral("version"))
            || isSet(QStringLiteral("verify")) || stats || json;
    if (!answer)
        return -1;

    // The parser's help and version texts read the program's name from an application object;
    // one without a window or display is enough.
    QByteArray name = QFile::encodeName(d->arguments.value(0, QStringLiteral("tarnwick")));
    int argc = 1;
    char *argv[] = {name.data(), nullptr};
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));

    // --json shapes what --stats prints and means nothing alone; one table check per run.
    const bool misused = d->parsed && !stray && !help
            && ((json && !stats) || (stats && isSet(QStringLiteral("verify"))));
    if (!d->parsed || stray || misused) {
        QString why;
        if (!d->parsed)
            why = d->parser.errorText();
        else if (stray)
            why = QCoreApplication::translate("CommandLine", "多余的参数：%1")
                          .arg(d->parser.positionalArguments().join(QLatin1Char(' ')));
        else if (json && !stats)
            why = QCoreApplication::translate("CommandLine", "--json 只能与 --stats 一起使用");
        else
            why = QCoreApplication::translate("CommandLine", "--stats 与 --verify 不能同时使用");
        writeTo(stderr, why + QLatin1Char('\n') + helpText());
        return 2;
    }
    if (help) {
        writeTo(stdout, helpText());
        return 0;
    }
    if (isSet(QStringLiteral("version"))) {
        writeTo(stdout, QStringLiteral("tarnwick %1\n").arg(QString::fromLatin1(kVersion)));
        return 0;
    }
    if (stats)
        return AgreementReport::runCommandLine(d->parser.value(QStringLiteral("stats")), json);
    // --verify after the toolkit's options: the check's own call without them.
    QByteArray program = QFile::encodeName(d->arguments.at(0));
    QByteArray verify("--verify");
    QByteArray file = QFile::encodeName(d->parser.value(QStringLiteral("verify")));
    char *verifyArgv[] = {program.data(), verify.data(), file.data(), nullptr};
    return MeasurementVerifier::runCommandLine(3, verifyArgv);
}
