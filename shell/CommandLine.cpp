/*
 * Parses the command line and settles whether the run ends without a window. The parser is built
 * and run once on construction, and isSet() and value() read its result. runWithoutWindow() then
 * either returns -1, so that the window starts, or prints or delegates an answer and returns its
 * exit code, using reopenMisuse() for conflicts between options and runPacs() for the network
 * verbs. It creates a temporary application object of its own, so it has to be called before the
 * program constructs QApplication. If the language is not Chinese, the parser is built again on
 * the way, to get translated texts.
 */
#include "shell/CommandLine.h"

#include "shell/Language.h"

#include "workspace/basics/DurableFile.h"
#include "workspace/pacs/PacsCommandLine.h"
#include "workspace/record/MeasurementVerifier.h"
#include "workspace/record/ReopenRequest.h"
#include "workspace/stats/AgreementReport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QVector>

#include <cstdio>

namespace {

// The version the executable's version record carries (the project's version in CMake).
constexpr char kVersion[] = "0.0.0.0";

// One row of an option table. The texts are held untranslated, because the tables exist before a
// catalogue can be installed; the private class translates the program's own rows each time it
// builds a parser.
struct OptionRow
{
    const char *name;
    const char *valueName; // null for a switch; a word of the program's own is marked for translation
    const char *description;
};

// The program's own options, one row each.
const OptionRow kOptions[] = {
        {"verify", QT_TRANSLATE_NOOP("CommandLine", "测量记录表.csv"),
         QT_TRANSLATE_NOOP("CommandLine", "检查测量记录表的每一行，不打开窗口")},
        {"stats", QT_TRANSLATE_NOOP("CommandLine", "测量记录表.csv"),
         QT_TRANSLATE_NOOP("CommandLine", "计算阅片者内与阅片者间的一致性（百分点），不打开窗口")},
        {"json", nullptr, QT_TRANSLATE_NOOP("CommandLine", "与 --stats 一起：输出一个 JSON 对象")},
        {"pacs-echo", nullptr, QT_TRANSLATE_NOOP("CommandLine", "向PACS发送回应测试（C-ECHO），不打开窗口")},
        {"pacs-find", nullptr,
         QT_TRANSLATE_NOOP("CommandLine",
                           "在PACS中查找检查（按 --patient-id、--name 姓名（可用 * 和 ?）、--date、"
                           "--modality），每个检查一行CSV：检查UID、日期、病人编号、姓名、描述、图像数")},
        {"patient-id", "ID", QT_TRANSLATE_NOOP("CommandLine", "--pacs-find 的病人编号")},
        {"date", QT_TRANSLATE_NOOP("CommandLine", "起-止"),
         QT_TRANSLATE_NOOP("CommandLine", "--pacs-find 的检查日期：yyyyMMdd-yyyyMMdd，可省去一端")},
        {"modality", QT_TRANSLATE_NOOP("CommandLine", "类型"),
         QT_TRANSLATE_NOOP("CommandLine", "--pacs-find 的检查类型，如 DX、CR")},
        {"pacs-get", QT_TRANSLATE_NOOP("CommandLine", "检查UID"),
         QT_TRANSLATE_NOOP("CommandLine", "把这个检查的图像从PACS取到随后写出的文件夹")},
        {"pacs-send", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "把发件箱（config/outbox）里等待的文件发送到PACS")},
        {"pacs", QT_TRANSLATE_NOOP("CommandLine", "AET@主机:端口"),
         QT_TRANSLATE_NOOP("CommandLine", "这一次所用的PACS，不改设置")},
        {"aet", QT_TRANSLATE_NOOP("CommandLine", "AE名称"),
         QT_TRANSLATE_NOOP("CommandLine", "这一次所用的本机AE名称，不改设置")},
        {"reopen", QT_TRANSLATE_NOOP("CommandLine", "测量记录表.csv"),
         QT_TRANSLATE_NOOP("CommandLine",
                           "启动时重新打开该表中 --row 所指的一次测量，仅供查看；也可给出保存时写出的 DICOM "
                           "报告（.dcm），不需 --row")},
        {"row", "ID", QT_TRANSLATE_NOOP("CommandLine", "要重新打开的行：其 row_id，或 --verify 所示的行号")},
        {"blind", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "只恢复影像及其位置和显示，不恢复标志点、各点和比例")},
        {"reader", QT_TRANSLATE_NOOP("CommandLine", "名字"),
         QT_TRANSLATE_NOOP("CommandLine", "这一次运行的阅片者（测量记录表的 user 列），不改设置")},
        {"lang", "zh|en",
         QT_TRANSLATE_NOOP("CommandLine", "界面语言：zh 中文，en 英文（默认依次取菜单中所选、系统语言）")},
};

// The verbs that talk to the PACS, each alone on a line.
const char *const kPacsVerbs[] = {"pacs-echo", "pacs-find", "pacs-get", "pacs-send"};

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

// Writes UTF-8 whatever the locale, and flushes at once so that the text is out before the caller
// returns its exit code.
void writeTo(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

// The line and the parser that has read it. Building a new one from the same arguments is how the
// options are read again after a catalogue is installed.
class CommandLinePrivate
{
public:
    explicit CommandLinePrivate(const QStringList &args)
        : arguments(args)
    {
        // Single-dash words are the toolkit's form (-style windows), not bundles of letters.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        // Before a catalogue is installed translate() gives back its source text, so a parser
        // built that early carries the Chinese wording.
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
            // The value name is what makes QCommandLineOption expect a value, so a switch must be
            // left without one.
            if (row.valueName)
                option.setValueName(QCoreApplication::translate("CommandLine", row.valueName));
            parser.addOption(option);
        }
        // The value names matter although these options are hidden: without one, "-style fusion"
        // would leave "fusion" behind as a positional argument, and runWithoutWindow() would
        // refuse it as stray.
        for (const OptionRow &row : kToolkitOptions) {
            QCommandLineOption option(QString::fromLatin1(row.name), QString());
            if (row.valueName)
                option.setValueName(QString::fromLatin1(row.valueName));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
        // parse() only records an error; process() would print it and end the program here, before
        // the exit codes of runWithoutWindow() could apply.
        parsed = parser.parse(arguments);
    }

    // The whole line with the program's name first, kept for rebuilding the parser and for passing
    // a table check on.
    QStringList arguments;
    QCommandLineParser parser;
    // False after an unknown option or a missing value, for instance. isSet() and value() then
    // report nothing, and runWithoutWindow() prints the parser's error text.
    bool parsed = false;
};

CommandLine::CommandLine(const QStringList &arguments)
    : d(std::make_unique<CommandLinePrivate>(arguments))
{
}

CommandLine::~CommandLine() = default;

// After a failed parse no option counts as set, so the checks built on this do not act on a
// half-read line.
bool CommandLine::isSet(const QString &name) const
{
    return d->parsed && d->parser.isSet(name);
}

// Empty both for an option that was not given and for one given with an empty value; callers that
// must tell them apart ask isSet() first.
QString CommandLine::value(const QString &name) const
{
    return d->parsed ? d->parser.value(name) : QString();
}

QString CommandLine::helpText() const
{
    return d->parser.helpText();
}

// Runs the checks in order and returns the message of the first that fails. After a failed parse
// it returns an empty string, since nothing counts as set; that error is reported from the parser
// instead. runWithoutWindow() calls it twice: once to decide whether to answer, and again for the
// wording once the language is installed.
QString CommandLine::reopenMisuse() const
{
    // Only the success of the parse counts here; the kind it yields is not used.
    Language::Kind kind;
    if (isSet(QStringLiteral("lang")) && !Language::parse(value(QStringLiteral("lang")), &kind))
        return QCoreApplication::translate("CommandLine", "--lang 只能是 zh 或 en：“%1”")
                .arg(value(QStringLiteral("lang")));
    const bool reopen = isSet(QStringLiteral("reopen"));
    if (reopen && isSet(QStringLiteral("verify")))
        return QCoreApplication::translate("CommandLine", "--reopen 与 --verify 不能同时使用");
    if (reopen && isSet(QStringLiteral("stats")))
        return QCoreApplication::translate("CommandLine", "--reopen 与 --stats 不能同时使用");
    // A report holds one measurement: it names no row.
    const bool report = reopen && ReopenRequest::isReport(value(QStringLiteral("reopen")));
    // The report case is settled before the row checks below, which apply to tables only: a report
    // with --row is refused here, and one without it passes them.
    if (report && isSet(QStringLiteral("row")))
        return QCoreApplication::translate("CommandLine",
                                           "--row 不能与 DICOM 报告一起使用：报告只有一次测量");
    if (reopen && !report && !isSet(QStringLiteral("row")))
        return QCoreApplication::translate("CommandLine", "--reopen 需要 --row 指明要重新打开的行");
    // A row of blanks counts as empty, so --row "  " is refused although the option is set.
    if (reopen && !report && value(QStringLiteral("row")).trimmed().isEmpty())
        return QCoreApplication::translate("CommandLine", "--row 不能为空");
    for (const char *name : {"row", "blind"}) {
        // Without --reopen, --row is looked at before --blind, so a line with both gets the
        // message about --row.
        if (!reopen && isSet(QString::fromLatin1(name)))
            return QCoreApplication::translate("CommandLine", "--%1 只能与 --reopen 一起使用")
                    .arg(QLatin1String(name));
    }
    if (isSet(QStringLiteral("reader")) && value(QStringLiteral("reader")).trimmed().isEmpty())
        return QCoreApplication::translate("CommandLine", "--reader 不能为空");
    // One table, one row: a second value would be silently dropped by the parser.
    for (const char *name : {"reopen", "row"}) {
        // This asks the parser for the full list rather than going through isSet(), so the test
        // for a failed parse is repeated here. "--reopen a.csv --reopen b.csv" gives a list of two
        // and is refused.
        if (d->parsed && d->parser.values(QString::fromLatin1(name)).size() > 1)
            return QCoreApplication::translate("CommandLine", "--%1 只能给一次").arg(QLatin1String(name));
    }
    return QString();
}

// Works in three stages. A line that begins with --verify goes straight to the table check.
// Otherwise, if nothing on the line calls for an answer, a --reopen is tested and -1 lets the
// window start, or 1 refuses. Everything else is answered under a temporary application object: 2
// for misuse, 0 for help and version, and the code of the called function for the rest.
int CommandLine::runWithoutWindow()
{
    // --verify first is the table check's own call, answered by it alone, as it always was.
    if (d->arguments.size() > 1 && d->arguments.at(1) == QLatin1String("--verify")) {
        // The arguments are turned back into bytes in the file name encoding, to make a
        // main()-style argv for the verifier.
        QVector<QByteArray> bytes;
        for (const QString &a : d->arguments)
            bytes << QFile::encodeName(a);
        // The pointers are taken only after the last append to bytes, which outlives the call, so
        // each stays valid. Taking them while the list still grows would tie them to strings that
        // may yet change.
        QVector<char *> argv;
        for (QByteArray &b : bytes)
            argv << b.data();
        // The closing null ends the array but is not part of the count passed on, which is the
        // size of bytes.
        argv << nullptr;
        return MeasurementVerifier::runCommandLine(int(bytes.size()), argv.data());
    }

    // Counted rather than merely noticed, so that runPacs() can refuse a line with two verbs:
    // --pacs-echo with --pacs-send gives 2.
    int pacsVerbs = 0;
    for (const char *verb : kPacsVerbs)
        pacsVerbs += isSet(QLatin1String(verb)) ? 1 : 0;
    // --pacs-get STUDY_UID DIR: the folder is the one argument of the line's own.
    const int allowedPositional = isSet(QStringLiteral("pacs-get")) ? 1 : 0;
    // "--pacs-get UID DIR" leaves one positional argument and passes; a second one is stray.
    // Without --pacs-get even one is, so a bare file name on the line is refused.
    const bool stray = d->parsed && d->parser.positionalArguments().size() > allowedPositional;
    const bool help = isSet(QStringLiteral("help"));
    const bool stats = isSet(QStringLiteral("stats"));
    const bool json = isSet(QStringLiteral("json"));
    // True when something has to be printed or run without a window, misuse included. The messages
    // are not written yet, because the language is installed only further down.
    const bool answer = !d->parsed || stray || help || isSet(QStringLiteral("version"))
            || isSet(QStringLiteral("verify")) || stats || json || pacsVerbs > 0 || !reopenMisuse().isEmpty();
    if (!answer) {
        if (!isSet(QStringLiteral("reopen")))
            return -1;
        // The row is checked before any window: a refusal needs no display and opens nothing.
        QString refusal;
        const QString path = value(QStringLiteral("reopen"));
        const bool blind = isSet(QStringLiteral("blind"));
        // A report needs no row, while a table is given the row as typed. Only success is kept
        // from either call; the reason for a failure comes back through refusal.
        const bool prepared = ReopenRequest::isReport(path)
                ? bool(ReopenRequest::prepareReport(path, blind, &refusal))
                : bool(ReopenRequest::prepare(path, value(QStringLiteral("row")), blind, &refusal));
        if (!prepared) {
            writeTo(stderr,
                    QCoreApplication::translate("CommandLine", "无法重新打开测量：%1").arg(refusal)
                            + QLatin1Char('\n'));
            return 1;
        }
        // The measurement can be reopened, so the window is to start; nothing is shown at this
        // point.
        return -1;
    }

    // The parser's help and version texts read the program's name from an application object;
    // one without a window or display is enough.
    QByteArray name = QFile::encodeName(d->arguments.value(0, QStringLiteral("tarnwick")));
    // QCoreApplication keeps a reference to argc and the argv pointer, so name, argc and argv are
    // declared before app and outlive it.
    int argc = 1;
    char *argv[] = {name.data(), nullptr};
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    // What is printed speaks the program's language too: the options are read again with the
    // catalogue in place, so that the help's descriptions come translated.
    Language::install(Language::choose(value(QStringLiteral("lang")), Language::remembered(),
                                       QLocale::system().uiLanguages()));
    // The source texts are Chinese, so only another language needs a new parser. The new object
    // copies the arguments before the assignment frees the old one that holds them. The flags read
    // above stay valid, as the same arguments parse the same way.
    if (Language::current() != Language::Chinese)
        d = std::make_unique<CommandLinePrivate>(d->arguments);
    // Asked again after the language is installed, so that the message is in the language of the
    // help printed below it.
    const QString misuse = reopenMisuse();

    // --json shapes what --stats prints and means nothing alone; one table check per run.
    const bool misused = d->parsed && !stray && !help
            && ((json && !stats) || (stats && isSet(QStringLiteral("verify"))));
    // A lone --json is not counted as misuse when --help is there too, so that line prints the
    // help and returns 0.
    if (!d->parsed || stray || misused || !misuse.isEmpty()) {
        // One cause is told, the first in this order: a line with both a stray argument and a lone
        // --json hears about the stray argument.
        QString why;
        if (!d->parsed)
            why = d->parser.errorText();
        else if (stray)
            why = QCoreApplication::translate("CommandLine", "多余的参数：%1")
                          .arg(d->parser.positionalArguments().join(QLatin1Char(' ')));
        else if (!misuse.isEmpty())
            why = misuse;
        else if (json && !stats)
            why = QCoreApplication::translate("CommandLine", "--json 只能与 --stats 一起使用");
        else
            why = QCoreApplication::translate("CommandLine", "--stats 与 --verify 不能同时使用");
        writeTo(stderr, why + QLatin1Char('\n') + helpText());
        return 2;
    }
    // Help comes before version, and both before any verb, so a line that asks for help along with
    // --stats reads no table.
    if (help) {
        writeTo(stdout, helpText());
        return 0;
    }
    if (isSet(QStringLiteral("version"))) {
        writeTo(stdout, QStringLiteral("tarnwick %1\n").arg(QString::fromLatin1(kVersion)));
        return 0;
    }
    // Tested before --stats and --verify, so a line mixing a PACS verb with either reaches
    // runPacs() and is refused there.
    if (pacsVerbs > 0)
        return runPacs(pacsVerbs);
    if (stats)
        return AgreementReport::runCommandLine(d->parser.value(QStringLiteral("stats")), json);
    // --verify after the toolkit's options: the check's own call without them.
    QByteArray program = QFile::encodeName(d->arguments.at(0));
    // The other answers have returned by now, so --verify is set. The three strings are named
    // locals because the verifier takes writable pointers, which must stay valid for the whole
    // call.
    QByteArray verify("--verify");
    QByteArray file = QFile::encodeName(d->parser.value(QStringLiteral("verify")));
    char *verifyArgv[] = {program.data(), verify.data(), file.data(), nullptr};
    return MeasurementVerifier::runCommandLine(3, verifyArgv);
}

int CommandLine::runPacs(int verbs) const
{
    // verbs counts the PACS verbs only, so --verify and --stats are tested apart: --pacs-echo with
    // --verify has a count of 1 and is still refused.
    if (verbs > 1 || isSet(QStringLiteral("verify")) || isSet(QStringLiteral("stats"))) {
        writeTo(stderr,
                QCoreApplication::translate(
                        "CommandLine", "--pacs-echo、--pacs-find、--pacs-get、--pacs-send 一次只能用一个\n")
                        + helpText());
        return 2;
    }
    // More than one positional argument was already refused as stray, so this catches the missing
    // folder.
    if (isSet(QStringLiteral("pacs-get")) && d->parser.positionalArguments().size() != 1) {
        writeTo(stderr,
                QCoreApplication::translate("CommandLine",
                                            "--pacs-get 检查UID 之后要写出存放图像的文件夹\n"));
        return 2;
    }
    PacsCommandLine::Request request;
    // Exactly one verb is set at this point, so when the first three tests fail it is the echo.
    request.verb = isSet(QStringLiteral("pacs-find")) ? PacsCommandLine::Verb::Find
            : isSet(QStringLiteral("pacs-get"))       ? PacsCommandLine::Verb::Get
            : isSet(QStringLiteral("pacs-send"))      ? PacsCommandLine::Verb::Send
                                                      : PacsCommandLine::Verb::Echo;
    // Options that were not given go into the request as empty strings.
    request.address = value(QStringLiteral("pacs"));
    request.ownAeTitle = value(QStringLiteral("aet"));
    request.patientId = value(QStringLiteral("patient-id"));
    // --name is also the window system's option; without a window it is the name to search.
    request.patientName = value(QStringLiteral("name"));
    request.dates = value(QStringLiteral("date"));
    request.modality = value(QStringLiteral("modality"));
    // The study UID is the value of the verb itself, so it is empty for the other verbs.
    request.studyInstanceUid = value(QStringLiteral("pacs-get"));
    // value(0) gives an empty string when the list is empty, as it is for the verbs that take no
    // folder.
    request.folder = d->parser.positionalArguments().value(0);
    request.configFolder = configFolderPath();
    return PacsCommandLine::run(request);
}
