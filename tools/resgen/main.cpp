// resgen draws the committed images: the icons, indicators, logo and board of
// resources/darkstyle/ and the sample radiographs of samples/. It is built with the program but
// run only by scripts/generate-resources; the same build gives the same bytes on every run.

#include "tools/resgen/Board.h"
#include "tools/resgen/IcoFile.h"
#include "tools/resgen/Icons.h"
#include "tools/resgen/Radiograph.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>

#include <cstdio>
#include <functional>

namespace {

// Pairs a file name with a deferred drawing call, so building the table draws nothing and the loop
// that walks it needs no knowledge of the individual images.
struct Output
{
    const char *name;
    std::function<QImage()> draw;
};

// Writes one image and reports it, on stdout when it worked and on stderr with the writer's reason
// when it did not. Callers pass the false result straight up, so one failed file ends the run.
bool save(const QImage &image, const QString &path, const char *format, int quality = -1)
{
    QImageWriter writer(path, format);
    // The default of -1 leaves the quality to the format's own handler, which suits the lossless
    // PNGs; the JPEG samples pass an explicit value.
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image)) {
        std::fprintf(stderr, "resgen: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    // For a sample written into out, this prints out/sample-1-femur.jpg (2400x3000).
    std::printf("%s (%dx%d)\n", qPrintable(path), image.width(), image.height());
    return true;
}

// Draws and saves the PNGs one after another, then packs the icon file. It stops at the first
// failure and leaves the files already written in place, so a false result can mean a partly
// updated directory.
bool writeResources(const QDir &dir)
{
    using Icons::Look;
    // A further image needs only another row here. The lambdas capture nothing: size, state and
    // look are fixed in each call, and the file name alone ties a picture to its variant.
    const QVector<Output> pngs = {
            {"logo.png", [] { return Icons::logo(500); }},
            {"open.png", [] { return Icons::openFolder(32); }},
            {"save.png", [] { return Icons::saveDisk(32); }},
            {"ico_about.png", [] { return Icons::about(32); }},
            {"ico_help.png", [] { return Icons::help(32); }},
            {"btn_close_normal.png", [] { return Icons::closeButton(24, false); }},
            {"btn_close_hover.png", [] { return Icons::closeButton(24, true); }},
            {"btn_max_normal.png", [] { return Icons::maxButton(24, false); }},
            {"btn_max_hover.png", [] { return Icons::maxButton(24, true); }},
            {"btn_mix_normal.png", [] { return Icons::minButton(24, false); }},
            {"btn_mix_hover.png", [] { return Icons::minButton(24, true); }},
            {"btn_arrow_down_normal.png", [] { return Icons::arrowDown(16); }},
            // Filled indicators are 20 pixels, the empty box 24: both fill their canvas alike, so
            // the style sheet's 18-pixel indicator shows them at one size.
            {"icon_checkbox_checked.png", [] { return Icons::checkBox(20, Qt::Checked, Look::Normal); }},
            {"icon_checkbox_checked_pressed.png",
             [] { return Icons::checkBox(20, Qt::Checked, Look::Pressed); }},
            {"icon_checkbox_checked_disabled.png",
             [] { return Icons::checkBox(20, Qt::Checked, Look::Disabled); }},
            {"icon_checkbox_indeterminate.png",
             [] { return Icons::checkBox(20, Qt::PartiallyChecked, Look::Normal); }},
            {"icon_checkbox_indeterminate_pressed.png",
             [] { return Icons::checkBox(20, Qt::PartiallyChecked, Look::Pressed); }},
            {"icon_checkbox_indeterminate_disabled.png",
             [] { return Icons::checkBox(20, Qt::PartiallyChecked, Look::Disabled); }},
            {"icon_checkbox_unchecked.png", [] { return Icons::checkBox(24, Qt::Unchecked, Look::Normal); }},
            {"icon_checkbox_unchecked_pressed.png",
             [] { return Icons::checkBox(24, Qt::Unchecked, Look::Pressed); }},
            {"icon_checkbox_unchecked_disabled.png",
             [] { return Icons::checkBox(24, Qt::Unchecked, Look::Disabled); }},
            {"icon_radiobutton_checked.png", [] { return Icons::radioButton(20, true, Look::Normal); }},
            {"icon_radiobutton_checked_pressed.png",
             [] { return Icons::radioButton(20, true, Look::Pressed); }},
            {"icon_radiobutton_checked_disabled.png",
             [] { return Icons::radioButton(20, true, Look::Disabled); }},
            {"icon_radiobutton_unchecked.png", [] { return Icons::radioButton(20, false, Look::Normal); }},
            {"icon_radiobutton_unchecked_pressed.png",
             [] { return Icons::radioButton(20, false, Look::Pressed); }},
            {"icon_radiobutton_unchecked_disabled.png",
             [] { return Icons::radioButton(20, false, Look::Disabled); }},
            {"img_background.png", [] { return Board::measuringBoard(); }},
    };
    for (const Output &out : pngs) {
        // Held in a non-const local because the conversion below may replace it. Each picture is
        // released before the next is drawn.
        QImage image = out.draw();
        // Straight (not premultiplied) alpha is what PNG stores; converting here keeps the
        // writer from doing it with its own rounding.
        if (image.hasAlphaChannel())
            image = image.convertToFormat(QImage::Format_ARGB32);
        if (!save(image, dir.filePath(QString::fromLatin1(out.name)), "png"))
            return false;
    }

    QVector<QImage> sizes;
    // Each size is drawn afresh rather than scaled down from the largest. The success message
    // below repeats this list as text, so the two have to change together.
    for (const int s : {256, 64, 48, 32, 16})
        sizes.append(Icons::logo(s));
    QString error;
    const QString ico = dir.filePath(QStringLiteral("logo.ico"));
    // The icon goes through its own writer instead of save(), because it holds several images in
    // one file; the reason for a failure comes back through the error argument.
    if (!IcoFile::write(ico, sizes, &error)) {
        std::fprintf(stderr, "resgen: cannot write %s: %s\n", qPrintable(ico), qPrintable(error));
        return false;
    }
    std::printf("%s (256, 64, 48, 32, 16)\n", qPrintable(ico));
    return true;
}

// Renders and saves one radiograph per table row, with the same stop at the first failure as
// writeResources. The directory has to exist already; the run lambda in main sees to that.
bool writeSamples(const QDir &dir)
{
    // A plain enum value is enough here, with no stored function, since all the rows go through
    // the same render call.
    const struct
    {
        const char *name;
        Radiograph::Subject subject;
    } samples[] = {
            {"sample-1-femur.jpg", Radiograph::Subject::Femur},
            {"sample-2-tibia.jpg", Radiograph::Subject::Tibia},
            {"sample-3-knee.jpg", Radiograph::Subject::Knee},
    };
    for (const auto &s : samples) {
        // JPEG is lossy, so the quality is part of what determines the bytes: changing 88 changes
        // the sample files even when the rendering stays the same.
        if (!save(Radiograph::render(s.subject), dir.filePath(QString::fromLatin1(s.name)), "jpg", 88))
            return false;
    }
    return true;
}

} // namespace

// Exit codes tell the caller what happened: 0 when the requested sets were written, 1 when a
// directory or file could not be, 2 when neither option was given.
int main(int argc, char *argv[])
{
    // Fonts (the board's labels) need a GUI application; the offscreen platform is enough.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
            QStringLiteral("Draws the committed resource images and sample radiographs."));
    parser.addHelpOption();
    const QCommandLineOption resources(QStringLiteral("resources"),
                                       QStringLiteral("Write the style images and logo.ico into <dir>."),
                                       QStringLiteral("dir"));
    const QCommandLineOption samples(QStringLiteral("samples"),
                                     QStringLiteral("Write the sample radiographs into <dir>."),
                                     QStringLiteral("dir"));
    parser.addOption(resources);
    parser.addOption(samples);
    // Ends the program itself for --help or an unknown option, so the code below sees only a
    // command line that parsed.
    parser.process(app);
    if (!parser.isSet(resources) && !parser.isSet(samples)) {
        std::fprintf(stderr, "resgen: give --resources and/or --samples\n");
        return 2;
    }

    // Handles one option from start to finish. An option that was not given counts as success,
    // which lets the caller chain both calls and treat false purely as a real failure.
    const auto run = [&](const QCommandLineOption &option, bool (*writer)(const QDir &)) {
        if (!parser.isSet(option))
            return true;
        const QDir dir(parser.value(option));
        // mkpath also creates missing parents and succeeds when the directory is already there, so
        // repeated runs into the same place work.
        if (!QDir().mkpath(dir.path())) {
            std::fprintf(stderr, "resgen: cannot create %s\n", qPrintable(dir.path()));
            return false;
        }
        return writer(dir);
    };
    // The resources come first, and the short circuit skips the samples if they fail.
    if (!run(resources, writeResources) || !run(samples, writeSamples))
        return 1;
    return 0;
}
