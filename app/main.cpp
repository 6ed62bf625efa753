#include "shell/CommandLine.h"
#include "shell/DarkStyle.h"
#include "shell/MainGuide.h"

#include <QApplication>
#include <QFile>
#include <QTextCodec>

int main(int argc, char *argv[])
{
    // Help, version, --verify and refusals end here, before any window or display.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QFile::decodeName(argv[i]);
        CommandLine commandLine(arguments);
        const int rc = commandLine.runWithoutWindow();
        if (rc >= 0)
            return rc;
    }
#ifdef Q_OS_WIN
    // On Windows the local 8-bit codec is GBK for the whole program. Elsewhere Qt encodes file
    // names with the locale codec, so the system's own stays and GBK is named where it is needed.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("GBK"));
#endif
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication app(argc, argv);
    QApplication::setStyle(new DarkStyle);

    int rc = 0;
    {
        MainGuide window(nullptr);
        window.showMaximized();
        rc = app.exec();
    }
    return rc;
}
