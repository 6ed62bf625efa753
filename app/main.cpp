#include "shell/CommandLine.h"
#include "shell/DarkStyle.h"
#include "shell/Language.h"
#include "shell/MainGuide.h"
#include "workspace/pictures/DicomImageReader.h"
#include "workspace/record/ReaderDialog.h"
#include "workspace/record/ReaderName.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTextCodec>
#include <QTimer>

int main(int argc, char *argv[])
{
    // Help, version, --verify and refusals end here, before any window or display.
    QString language;
    QString reopenTable;
    QString reopenRow;
    bool reopenBlind = false;
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QFile::decodeName(argv[i]);
        CommandLine commandLine(arguments);
        const int rc = commandLine.runWithoutWindow();
        if (rc >= 0)
            return rc;
        language = commandLine.value(QStringLiteral("lang"));
        reopenTable = commandLine.value(QStringLiteral("reopen"));
        reopenRow = commandLine.value(QStringLiteral("row"));
        reopenBlind = commandLine.isSet(QStringLiteral("blind"));
        ReaderName::setForThisRun(commandLine.value(QStringLiteral("reader")));
    }
#ifdef Q_OS_WIN
    // On Windows the local 8-bit codec is GBK for the whole program. Elsewhere Qt encodes file
    // names with the locale codec, so the system's own stays and GBK is named where it is needed.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("GBK"));
#endif
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication app(argc, argv);
    QApplication::setStyle(new DarkStyle);
    // Before the first widget, so that every text is made in the language chosen.
    Language::install(Language::choose(language, Language::remembered(), QLocale::system().uiLanguages()));
    // A window will show: the DICOM decoding child starts now, in the language just installed and
    // beside the window's construction, so that the first picture opened finds it waiting.
    DicomImageReader::startDecoder();

    int rc = 0;
    {
        MainGuide window(nullptr);
        window.showMaximized();
        // Once the window is up, so that it shows while the pictures are read and the tip window
        // finds it in place.
        // Who reads is asked once, beside the window: nothing waits for the answer.
        ReaderDialog::askAtFirstStart(&window);
        if (!reopenTable.isEmpty())
            QTimer::singleShot(0, &window,
                               [&]() { window.reopenRecord(reopenTable, reopenRow, reopenBlind); });
        rc = app.exec();
    }
    return rc;
}
