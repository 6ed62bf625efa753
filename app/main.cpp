#include "DarkStyle.h"
#include "MainGuide.h"
#include "MeasurementVerifier.h"

#include <QApplication>
#include <QTextCodec>

#include <cstring>

int main(int argc, char *argv[])
{
    // Checks a saved measurement table and ends; no window is made.
    if (argc > 1 && std::strcmp(argv[1], "--verify") == 0)
        return MeasurementVerifier::runCommandLine(argc, argv);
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
