// Builds the user manual's PDF at build time:
//   manualpdf --title <title.md> --output <manual.pdf> [--font <family>] [--lang zh|en] <manual.md>
// Exits non-zero, leaving no PDF, when a source or a picture it refers to is missing.
#include "tools/manualpdf/ManualRenderer.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // Fonts and text layout need a GUI application; the build runs it with the offscreen platform.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("manualpdf"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the Markdown user manual into an A4 PDF."));
    parser.addHelpOption();
    const QCommandLineOption titleOption(
            QStringLiteral("title"), QStringLiteral("Markdown of the title page."), QStringLiteral("file"));
    const QCommandLineOption outputOption(QStringLiteral("output"), QStringLiteral("PDF to write."),
                                          QStringLiteral("file"));
    const QCommandLineOption fontOption(QStringLiteral("font"),
                                        QStringLiteral("Font family to set and embed."),
                                        QStringLiteral("family"), QStringLiteral("WenQuanYi Micro Hei"));
    const QCommandLineOption languageOption(
            QStringLiteral("lang"),
            QStringLiteral("Language of the contents' title and the footer: zh or en."),
            QStringLiteral("code"), QStringLiteral("zh"));
    parser.addOption(titleOption);
    parser.addOption(languageOption);
    parser.addOption(outputOption);
    parser.addOption(fontOption);
    parser.addPositionalArgument(QStringLiteral("manual"), QStringLiteral("Markdown of the manual's body."));
    parser.process(app);

    QTextStream err(stderr);
    if (parser.positionalArguments().size() != 1 || !parser.isSet(titleOption)
        || !parser.isSet(outputOption)) {
        err << "manualpdf: need --title, --output and one manual source" << Qt::endl;
        return 2;
    }

    ManualRenderer renderer;
    renderer.setTitleSource(parser.value(titleOption));
    renderer.setBodySource(parser.positionalArguments().constFirst());
    renderer.setFontFamily(parser.value(fontOption));
    renderer.setLanguage(parser.value(languageOption));
    if (!renderer.render(parser.value(outputOption))) {
        for (const QString &error : renderer.errors())
            err << "manualpdf: " << error << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "manualpdf: " << parser.value(outputOption) << ": " << renderer.bodyPageCount()
                        << " pages of text, " << renderer.pictures().size() << " pictures" << Qt::endl;
    return 0;
}
