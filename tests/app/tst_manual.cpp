/*
 * Checks the two rendered manuals against the Markdown they come from, and drives the rendering
 * tool on small sources written to a temporary folder. initTestCase() loads both PDFs and both
 * Markdown texts once into maps keyed by language, and the data-driven tests fetch their pair by
 * the key that manuals() puts in each row. The tool tests go through runTool(), which reduces a
 * finished, crashed or hung process to one Run. The last two tests take messages out of the
 * Markdown tables, collect the program's texts from its sources or its translation file, and let
 * unmatched() compare them. PDFs are judged by searching their raw bytes, with no PDF parser, so
 * only what lies uncompressed in them is seen.
 */
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>

// The user manual that ships beside the program, and the build tool that renders it.
class tst_Manual : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other slots, and skips them all if it fails, so the tests
    // can take the maps as filled.
    void initTestCase();
    // Qt Test pairs a slot with its _data twin by name; each such twin hands over to manuals(), so
    // the test runs once per language.
    void shippedManualIsACompletePdf_data() { manuals(); }
    void shippedManualIsACompletePdf();
    void shippedManualHasAPagePerChapter_data() { manuals(); }
    void shippedManualHasAPagePerChapter();
    void shippedManualEmbedsTheCjkFont_data() { manuals(); }
    void shippedManualEmbedsTheCjkFont();
    void shippedManualEmbedsEveryPicture_data() { manuals(); }
    void shippedManualEmbedsEveryPicture();
    void toolLaysOutTitleContentsAndChapters();
    void toolRefusesBrokenSources_data();
    void toolRefusesBrokenSources();
    void listedMessagesAreTheProgramsOwn();
    void englishListedMessagesAreTheProgramsOwn();

private:
    // Outcome of one tool run. A value of 0 or more is the tool's own exit code; -1 means it did
    // not start or did not finish in time, and -2 that it crashed.
    struct Run
    {
        int exitCode = -1;
        // The tool's standard error, or a message from runTool() itself when the exit code is -1.
        QString errors;
    };
    Run runTool(const QStringList &args);
    static int pageCount(const QByteArray &pdf);
    static int imageCount(const QByteArray &pdf);
    static bool embedsCjkFont(const QByteArray &pdf);
    static QStringList pictureReferences(const QString &markdown);
    static QString readText(const QString &path);
    static QStringList listedMessages(const QString &markdown, const QStringList &headers);
    static QStringList programTexts(const QString &sourceDir);
    static QStringList englishTexts(const QString &sourceDir);
    // The manual's messages that no program text matches, where names stands for the words that
    // stand for a value (a file name, a size, n, x or y) and tail for a tail of further text.
    static QStringList unmatched(const QStringList &messages, const QStringList &texts, const QString &names,
                                 const QString &tail);
    // One row per manual beside the executable: Chinese, the program's own, and English.
    static void manuals();
    // All of the bytes: the QByteArray overload of fromLatin1 stops at the first NUL of a stream.
    static QString latin1(const QByteArray &bytes)
    {
        return QString::fromLatin1(bytes.constData(), bytes.size());
    }

    // Both maps use the keys "zh" and "en" from manuals(). They are read with value(), which gives
    // an empty entry for an unknown key, so a new row there needs a matching entry in
    // initTestCase().
    QMap<QString, QByteArray> m_pdf;
    QMap<QString, QString> m_manualSource;
};

void tst_Manual::manuals()
{
    QTest::addColumn<QString>("manual");
    QTest::newRow("Chinese") << QStringLiteral("zh");
    QTest::newRow("English") << QStringLiteral("en");
}

void tst_Manual::initTestCase()
{
    const QString binDir = qEnvironmentVariable("TARNWICK_BIN_DIR");
    const QString sourceDir = qEnvironmentVariable("TARNWICK_SOURCE_DIR");
    QVERIFY2(!binDir.isEmpty() && !sourceDir.isEmpty(),
             "TARNWICK_BIN_DIR and TARNWICK_SOURCE_DIR must be set");
    // For each language, the PDF's name relative to the binary folder, then its Markdown source
    // relative to the source folder.
    const QList<std::pair<QString, std::pair<QString, QString>>> shipped {
            {QStringLiteral("zh"),
             {QStringLiteral("用户使用说明书.pdf"), QStringLiteral("docs/manual/manual.md")}},
            {QStringLiteral("en"),
             {QStringLiteral("User manual.pdf"), QStringLiteral("docs/manual/en/manual.md")}}};
    for (const auto &[language, files] : shipped) {
        QFile pdf(QDir(binDir).filePath(files.first));
        QVERIFY2(pdf.open(QIODevice::ReadOnly),
                 qPrintable(pdf.fileName() + QStringLiteral(": ") + pdf.errorString()));
        m_pdf.insert(language, pdf.readAll());
        m_manualSource.insert(language, readText(QDir(sourceDir).filePath(files.second)));
        // readText() returns an empty string for a file it cannot open, so this catches an
        // unreadable source as well as an empty one.
        QVERIFY(!m_manualSource.value(language).isEmpty());
    }
}

QString tst_Manual::readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

int tst_Manual::pageCount(const QByteArray &pdf)
{
    // Page objects only: the page tree's root is "/Type /Pages".
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![A-Za-z])"));
    // The lookahead in the pattern turns down "/Pages" because a letter follows "/Page", while
    // "/Type /Page/Parent" or a line end after the name still counts.
    int n = 0;
    // The next() in the loop header is what moves the iterator on; the match itself is not needed.
    for (auto it = page.globalMatch(latin1(pdf)); it.hasNext(); it.next())
        ++n;
    return n;
}

int tst_Manual::imageCount(const QByteArray &pdf)
{
    static const QRegularExpression image(QStringLiteral("/Subtype\\s*/Image\\b"));
    // A soft mask is stored in a PDF as an image object of its own, so a picture with transparency
    // can count twice. Callers compare exactly only for pictures without transparency.
    int n = 0;
    for (auto it = image.globalMatch(latin1(pdf)); it.hasNext(); it.next())
        ++n;
    return n;
}

QStringList tst_Manual::pictureReferences(const QString &markdown)
{
    // Captures the path up to the first blank or closing bracket, so a title after the path is
    // dropped: ![a](b.png "t") gives b.png. The caption may be empty.
    static const QRegularExpression reference(QStringLiteral("!\\[[^\\]]*\\]\\(\\s*([^)\\s]+)"));
    QStringList names;
    for (auto it = reference.globalMatch(markdown); it.hasNext();) {
        const QString name = it.next().captured(1);
        // A picture shown twice is listed once, since a PDF may store it once and refer to it from
        // both places.
        if (!names.contains(name))
            names << name;
    }
    return names;
}

tst_Manual::Run tst_Manual::runTool(const QStringList &args)
{
    Run run;
    QProcess tool;
    tool.start(QStringLiteral(TARNWICK_MANUALPDF), args);
    if (!tool.waitForStarted(10000)) {
        run.errors = tool.errorString();
        return run;
    }
    // A hung tool is killed and then waited for, so that the process is gone before the QProcess
    // is destroyed.
    if (!tool.waitForFinished(60000)) {
        tool.kill();
        tool.waitForFinished();
        run.errors = QStringLiteral("manualpdf did not finish");
        return run;
    }
    // exitCode() means nothing after a crash, hence the separate -2. Being negative, it passes
    // neither the test for 0 nor the test for a refusal, which asks for more than 0.
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -2;
    run.errors = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

void tst_Manual::shippedManualIsACompletePdf()
{
    QFETCH(QString, manual);
    const QByteArray pdf = m_pdf.value(manual);
    QVERIFY2(pdf.startsWith("%PDF-"), pdf.left(16).constData());
    // A PDF cut short while being written lacks its trailer; only line ends may follow it.
    QVERIFY2(pdf.trimmed().endsWith("%%EOF"), pdf.right(32).constData());
    // The blank between a PDF key and a name value is optional, so both spellings are accepted.
    QVERIFY(pdf.contains("/Type /Catalog") || pdf.contains("/Type/Catalog"));
}

void tst_Manual::shippedManualHasAPagePerChapter()
{
    QFETCH(QString, manual);
    const QByteArray pdf = m_pdf.value(manual);
    const QString source = m_manualSource.value(manual);
    // Every chapter starts on a new page, behind the title page and at least one contents page.
    static const QRegularExpression chapter(QStringLiteral("^# "), QRegularExpression::MultilineOption);
    // Only top-level headings count: in "## 1.1" the second character is another #, not the blank
    // the pattern wants.
    int chapters = 0;
    for (auto it = chapter.globalMatch(source); it.hasNext(); it.next())
        ++chapters;
    // Without this floor, a source whose headings were no longer recognised would give 0 chapters,
    // and the page check below would pass with 2 pages.
    QVERIFY2(chapters >= 10, qPrintable(QStringLiteral("only %1 chapters in manual.md").arg(chapters)));
    const int pages = pageCount(pdf);
    // Ten chapters need at least 12 pages. It is a lower bound because a chapter or the contents
    // may run over several pages.
    QVERIFY2(pages >= chapters + 2,
             qPrintable(QStringLiteral("%1 pages for %2 chapters").arg(pages).arg(chapters)));
}

bool tst_Manual::embedsCjkFont(const QByteArray &pdf)
{
    // Embedded font programs: FontFile (Type 1), FontFile2 (TrueType), FontFile3 (CFF/OpenType).
    static const QRegularExpression fontFile(QStringLiteral("/FontFile[23]?\\b"));
    // A subset keeps its PostScript name behind a six-letter tag, e.g. /ABCDEF+WenQuanYiMicroHei.
    static const QRegularExpression cjkName(
            QStringLiteral("/FontName\\s*/([A-Z]{6}\\+)?WenQuanYiMicroHei\\b"));
    const QString text = latin1(pdf);
    // Both are needed: a PDF can name a font in its descriptor without carrying the font program.
    return fontFile.match(text).hasMatch() && cjkName.match(text).hasMatch();
}

void tst_Manual::shippedManualEmbedsTheCjkFont()
{
    QFETCH(QString, manual);
    QVERIFY2(embedsCjkFont(m_pdf.value(manual)), "no embedded WenQuanYi Micro Hei font program");
}

void tst_Manual::shippedManualEmbedsEveryPicture()
{
    QFETCH(QString, manual);
    const QByteArray pdf = m_pdf.value(manual);
    const QStringList pictures = pictureReferences(m_manualSource.value(manual));
    // Guards against a pattern that finds nothing, which would make the loop and the count below
    // pass trivially.
    QVERIFY2(pictures.size() >= 5, qPrintable(pictures.join(QLatin1Char(' '))));
    // Picture paths in the Markdown are relative to the folder of their own manual.md, which
    // differs by language.
    const QDir manualDir(QDir(qEnvironmentVariable("TARNWICK_SOURCE_DIR"))
                                 .filePath(manual == QLatin1String("en") ? QStringLiteral("docs/manual/en")
                                                                         : QStringLiteral("docs/manual")));
    for (const QString &name : pictures)
        QVERIFY2(QFile::exists(manualDir.filePath(name)), qPrintable(name));
    // At least as many rather than equal, since masks are counted as images too.
    QVERIFY2(imageCount(pdf) >= pictures.size(),
             qPrintable(
                     QStringLiteral("%1 images for %2 pictures").arg(imageCount(pdf)).arg(pictures.size())));
}

void tst_Manual::toolLaysOutTitleContentsAndChapters()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A JPEG has no alpha channel and so brings no mask along; that allows the exact image count
    // of 1 further down.
    QVERIFY(TestSupport::writeJpeg(dir.filePath(QStringLiteral("shot.jpg")), 1600, 900));
    QFile title(dir.filePath(QStringLiteral("title.md")));
    QVERIFY(title.open(QIODevice::WriteOnly));
    title.write(QStringLiteral("# 测试手册\n\n版本 1\n").toUtf8());
    // Closing writes out the buffered text; the tool is another process and would otherwise find
    // an incomplete file.
    title.close();
    QFile body(dir.filePath(QStringLiteral("body.md")));
    QVERIFY(body.open(QIODevice::WriteOnly));
    // Two chapters, one picture and one table. The picture's path is relative and runTool() sets
    // no working directory, so the tool has to look for it beside the source.
    body.write(QStringLiteral("# 1 第一章\n\n正文。\n\n![图 1　截图](shot.jpg)\n\n# 2 第二章\n\n| 列 | 值 "
                              "|\n|---|---|\n| 甲 | 1 |\n")
                       .toUtf8());
    body.close();
    const QString output = dir.filePath(QStringLiteral("out.pdf"));

    // No --font is passed, so the embedded font checked at the end is the one the tool picks by
    // default.
    const Run run = runTool({QStringLiteral("--title"), title.fileName(), QStringLiteral("--output"), output,
                             body.fileName()});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QFile pdf(output);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    // Title page, one contents page, and each of the two chapters on its own page.
    QCOMPARE(pageCount(bytes), 4);
    QCOMPARE(imageCount(bytes), 1);
    QVERIFY(embedsCjkFont(bytes));
}

void tst_Manual::toolRefusesBrokenSources_data()
{
    // Each row breaks one thing and leaves the rest valid, so the expected text, a part of the
    // tool's standard error, shows that the refusal came for that reason.
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("writeTitle");
    QTest::addColumn<QString>("font");
    QTest::addColumn<QString>("expectedError");

    const QString font = QStringLiteral("WenQuanYi Micro Hei");
    QTest::newRow("missing picture") << QStringLiteral("# 1 章\n\n![图 1](absent.png)\n") << true << font
                                     << QStringLiteral("picture missing");
    QTest::newRow("missing picture in a table")
            << QStringLiteral("# 1 章\n\n| a |\n|---|\n| ![图](absent.png) |\n") << true << font
            << QStringLiteral("picture missing");
    // Qt's Markdown reader would drop such a picture without a word.
    QTest::newRow("picture without caption")
            << QStringLiteral("# 1 章\n\n![](good.jpg)\n") << true << font << QStringLiteral("no caption");
    QTest::newRow("picture that does not decode") << QStringLiteral("# 1 章\n\n![图 1](broken.png)\n") << true
                                                  << font << QStringLiteral("does not decode");
    // With writeTitle false the test still passes the path of title.md, but no file is there.
    QTest::newRow("missing title source")
            << QStringLiteral("# 1 章\n") << false << font << QStringLiteral("cannot read");
    QTest::newRow("font not installed")
            << QStringLiteral("# 1 章\n") << true << QStringLiteral("No Such Family Tarnwick")
            << QStringLiteral("not installed");
}

void tst_Manual::toolRefusesBrokenSources()
{
    QFETCH(QString, body);
    QFETCH(bool, writeTitle);
    QFETCH(QString, font);
    QFETCH(QString, expectedError);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Present in every row, so that the picture without caption is refused for its caption and not
    // for a missing file.
    QVERIFY(TestSupport::writeJpeg(dir.filePath(QStringLiteral("good.jpg")), 64, 48));
    QFile broken(dir.filePath(QStringLiteral("broken.png")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // The file exists under a picture's name but holds plain text, which separates "does not
    // decode" from "picture missing".
    broken.write("this is not a PNG file");
    broken.close();
    const QString titlePath = dir.filePath(QStringLiteral("title.md"));
    if (writeTitle) {
        // The file object lives only in this block; its destructor closes the file and so writes
        // it out before the tool starts.
        QFile title(titlePath);
        QVERIFY(title.open(QIODevice::WriteOnly));
        title.write(QStringLiteral("# 标题\n").toUtf8());
    }
    QFile source(dir.filePath(QStringLiteral("body.md")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write(body.toUtf8());
    source.close();
    const QString output = dir.filePath(QStringLiteral("out.pdf"));

    const Run run = runTool({QStringLiteral("--title"), titlePath, QStringLiteral("--output"), output,
                             QStringLiteral("--font"), font, source.fileName()});
    // Strictly above 0: a tool that crashed (-2), hung or never started (-1) has not refused the
    // source.
    QVERIFY2(run.exitCode > 0, qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.errors)));
    QVERIFY2(run.errors.contains(expectedError), qPrintable(run.errors));
    QVERIFY2(!QFile::exists(output), "a PDF was left behind");
}

// The message columns of the manual's tables: the cells under a header cell named in headers.
QStringList tst_Manual::listedMessages(const QString &markdown, const QStringList &headers)
{
    QStringList messages;
    // State of the line scan: -1 outside a table, so the next row is a header; -2 inside a table
    // without a wanted column; 0 or more, the index of the message column.
    int column = -1;
    for (const QString &row : markdown.split(QLatin1Char('\n'))) {
        if (!row.startsWith(QLatin1Char('|'))) {
            // Any line that does not begin with a bar ends the table, so two tables need such a
            // line between them for the second header to be read.
            column = -1;
            continue;
        }
        // Drops the outer bars before splitting, so the indexes count real cells: "| Code |
        // Message |" gives two cells and the message column is 1.
        const QStringList cells = row.mid(1, row.lastIndexOf(QLatin1Char('|')) - 1).split(QLatin1Char('|'));
        if (column < 0) {
            // The loop does not stop at a hit, so if several header cells are wanted the last one
            // counts.
            for (int i = 0; i < cells.size(); ++i) {
                const QString head = cells.at(i).trimmed();
                if (headers.contains(head))
                    column = i;
            }
            // Staying at -1 would make the next body row be taken for a header.
            if (column < 0)
                column = -2; // a table without messages
            continue;
        }
        // value() gives an empty string for a row with too few cells, which the next check then
        // skips along with empty cells.
        const QString cell = column >= 0 ? cells.value(column).trimmed() : QString();
        if (!cell.isEmpty() && !cell.startsWith(QLatin1String("---")))
            messages << cell;
    }
    return messages;
}

// Every text the program passes through tr() or translate(): adjacent literals joined, the
// escapes of the sources undone.
QStringList tst_Manual::programTexts(const QString &sourceDir)
{
    // Group 1 takes the whole run of adjacent literals after tr( or, for translate(), after the
    // context literal and its comma. The word boundary keeps names that merely end in tr out. For
    // tr("a" "b") the run is both literals, which the second pattern takes apart and the loop
    // joins to ab.
    static const QRegularExpression call(QStringLiteral(
            "\\b(?:tr\\(|translate\\(\\s*\"[^\"]*\"\\s*,)\\s*((?:\"(?:[^\"\\\\]|\\\\.)*\"\\s*)+)"));
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    QStringList texts;
    // Only these folders are searched, so the literals in the tests cannot vouch for a message.
    for (const char *folder : {"app", "shell", "workspace", "items"}) {
        QDirIterator it(QDir(sourceDir).filePath(QLatin1String(folder)),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = readText(it.next());
            for (auto calls = call.globalMatch(source); calls.hasNext();) {
                QString text;
                const QString pieces = calls.next().captured(1);
                for (auto parts = literal.globalMatch(pieces); parts.hasNext();)
                    text += parts.next().captured(1);
                // Only escaped quotes and backslashes are turned back; an escape such as \n stays
                // as the two characters written in the source.
                text.replace(QLatin1String("\\\""), QLatin1String("\""))
                        .replace(QLatin1String("\\\\"), QLatin1String("\\"));
                texts << text;
            }
        }
    }
    return texts;
}

// Every finished English translation of translations/tarnwick_en.ts.
QStringList tst_Manual::englishTexts(const QString &sourceDir)
{
    QFile ts(QDir(sourceDir).filePath(QStringLiteral("translations/tarnwick_en.ts")));
    QStringList texts;
    // A missing file gives an empty list, which the caller notices by looking for a text it knows.
    if (!ts.open(QIODevice::ReadOnly))
        return texts;
    QXmlStreamReader xml(&ts);
    // atEnd() is also true after a parse error, so a damaged file ends the loop with the texts
    // read so far.
    while (!xml.atEnd()) {
        // readElementText() raises an error on a child element, so the translations have to be
        // plain text for the reading to go on.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("translation"))
            texts << xml.readElementText();
    }
    return texts;
}

QStringList tst_Manual::unmatched(const QStringList &messages, const QStringList &texts, const QString &names,
                                  const QString &tail)
{
    // Finds the places where a message varies: one of the names, a digit run, or n, x or y with no
    // Latin letter beside it, so the n in "in" is left alone.
    const QRegularExpression value(names + QStringLiteral("|(?<![A-Za-z])[nxy](?![A-Za-z])|\\d+"));
    QStringList missing;
    for (const QString &message : messages) {
        QString pattern;
        int from = 0;
        // Builds a pattern for the program's text: fixed parts are escaped, and each value becomes
        // a Qt place marker such as %1. "Image 3 of n" accepts "Image %1 of %2", since 3 turns
        // into (?:3|%\d+) and n into (?:%\d+).
        for (auto it = value.globalMatch(message); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // A number in the manual may be fixed in the program's text or filled in at run time,
            // so digits match themselves or a place marker; a name matches a place marker only.
            const QString number
                    = m.captured().front().isDigit() ? m.captured() + QLatin1Char('|') : QString();
            pattern += QRegularExpression::escape(message.mid(from, m.capturedStart() - from))
                    + QStringLiteral("(?:%1%\\d+)").arg(number);
            from = m.capturedEnd();
        }
        pattern += QRegularExpression::escape(message.mid(from));
        // The tail was escaped along with the text around it, so it has to be searched for in its
        // escaped form. It is replaced wherever it occurs, not just at the end.
        pattern.replace(QRegularExpression::escape(tail), QStringLiteral(".*"));
        // Anchored at both ends, because otherwise a shortened message would match as part of a
        // longer text.
        const QRegularExpression quoted(QRegularExpression::anchoredPattern(pattern));
        // With no texts at all every message is reported, but with no messages the result is empty
        // and looks like success; the callers therefore check the number of messages first.
        if (std::none_of(texts.begin(), texts.end(),
                         [&](const QString &t) { return quoted.match(t).hasMatch(); }))
            missing << message;
    }
    return missing;
}

// The manual quotes the status messages as the program shows them. Where a message varies it
// writes 文件名, 宽, 高, n, x or y for a value, or the number the program always shows there, and
// …… for a tail of further text; everything else must be the program's own text exactly.
void tst_Manual::listedMessagesAreTheProgramsOwn()
{
    const QStringList messages = listedMessages(m_manualSource.value(QStringLiteral("zh")),
                                                {QStringLiteral("信息"), QStringLiteral("状态栏信息")});
    // The tables of refused files, of refusals at P2 and the full list of chapter 10.
    QVERIFY2(messages.size() >= 20, qPrintable(messages.join(QLatin1Char('/'))));
    // The texts in the sources are Chinese, so the Chinese manual is compared with the literals
    // themselves.
    const QStringList texts = programTexts(qEnvironmentVariable("TARNWICK_SOURCE_DIR"));
    // One text known to exist shows that the folders were found and the pattern still works,
    // before every message is reported as missing.
    QVERIFY2(texts.contains(QStringLiteral("保存数据成功！")),
             "the program's texts were not found in the sources");
    const QStringList missing
            = unmatched(messages, texts, QStringLiteral("文件名|宽|高"), QStringLiteral("……"));
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("not among the program's texts: ")
                        + missing.join(QStringLiteral(" | "))));
}

// The English manual quotes the English texts alike, with FILE, W, H, n, x and y for values and …
// for a tail; the notes beside P3 are checked too.
void tst_Manual::englishListedMessagesAreTheProgramsOwn()
{
    const QStringList messages
            = listedMessages(m_manualSource.value(QStringLiteral("en")),
                             {QStringLiteral("Message"), QStringLiteral("Note beside P3")});
    // On failure the message lists what was found, which shows whether a table or a column heading
    // was lost.
    QVERIFY2(messages.size() >= 40, qPrintable(messages.join(QLatin1Char('/'))));
    // The English texts come from the translation file, whose entries carry the same %1 markers as
    // the literals, so unmatched() serves both languages.
    const QStringList texts = englishTexts(qEnvironmentVariable("TARNWICK_SOURCE_DIR"));
    QVERIFY2(texts.contains(QStringLiteral("Data saved!")), "the English texts were not found");
    const QStringList missing = unmatched(messages, texts, QStringLiteral("FILE|W|H"), QStringLiteral("…"));
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("not among the program's English texts: ")
                        + missing.join(QStringLiteral(" | "))));
}

// The class is declared in a .cpp file, so the moc output has to be included below, after the
// class it refers to.
TARNWICK_TEST_MAIN(tst_Manual)
#include "tst_manual.moc"
