/*
 * Turns two Markdown sources, a title page and a body, into one A4 PDF with a title page, a
 * contents list and numbered body pages. The public class hands its settings and results to a
 * private object, and render() drives that object's helpers. The order of the steps matters:
 * references are checked in the raw text, the Markdown is parsed, pictures and captions go in,
 * styles follow, and the body is then paginated. The headings' page numbers can be read at that
 * point, and the contents list is built from them. Drawing to the file starts once the three
 * documents are laid out. Failures are collected as messages in a shared error list, and render()
 * returns false.
 */
#include "tools/manualpdf/ManualRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
#include <QList>
#include <QMap>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <algorithm>

namespace {

// Device resolution of the PDF; every length below in "px" is a pixel at this resolution unless
// it says 96 dpi, the unit in which QTextDocument measures images, borders and paddings.
constexpr int kResolution = 300;

// A4 is 210 x 297 mm, so these margins leave 168 x 267 mm to paint on. Taking off the 11 mm head
// and the 10 mm foot gives a text area of 168 x 246 mm.
constexpr qreal kMarginLeftMm = 22;
constexpr qreal kMarginRightMm = 20;
constexpr qreal kMarginTopMm = 16;
constexpr qreal kMarginBottomMm = 14;
constexpr qreal kHeaderMm = 11; // running head and its rule, above the text area
constexpr qreal kFooterMm = 10; // page number, below the text area

constexpr qreal kBodyPointSize = 10.5;
constexpr qreal kMaxPictureHeightShare = 0.6; // of the text area, so a picture and its text share a page

const QColor kHeadingColour(0x1f, 0x3a, 0x5f);
const QColor kRuleColour(0x9a, 0xa5, 0xb1);
const QColor kCaptionColour(0x4a, 0x4a, 0x4a);
const QColor kTableHeaderBackground(0xe4, 0xea, 0xf1);
const QColor kCodeBackground(0xf0, 0xf2, 0xf4);

QString defaultFamily(const QTextDocument *doc)
{
    return doc->defaultFont().family();
}

// One inch, 25.4 mm, becomes 300 px; the 11 mm head becomes about 130 px.
qreal mmToPx(qreal mm)
{
    return mm * kResolution / 25.4;
}

// A heading as found in the laid-out body. The list of them feeds both the contents table and the
// chapter name in the running head.
struct Heading
{
    int level;
    QString text;
    int page; // 0-based page of the body
};

} // namespace

// The source paths, font and language persist from one render() to the next, while pictures,
// errors and bodyPages are reset when a run starts.
class ManualRendererPrivate
{
public:
    QString titlePath;
    QString bodyPath;
    // render() refuses to start if this family is not installed.
    QString fontFamily = QStringLiteral("WenQuanYi Micro Hei");
    bool english = false;
    // Cleaned absolute paths without duplicates, those of the title page before those of the body.
    QStringList pictures;
    QStringList errors;
    // Stays 0 until the finished PDF has been committed.
    int bodyPages = 0;

    bool readSource(const QString &path, QString *markdown);
    void setUpDocument(QTextDocument *doc, QPaintDevice *device, const QFont &font) const;
    void styleHeadings(QTextDocument *doc, const QMap<int, qreal> &pointSizes,
                       bool breakBeforeChapters) const;
    void styleParagraphs(QTextDocument *doc, int lineHeightPercent) const;
    void styleTables(QTextDocument *doc) const;
    bool checkReferences(const QString &markdown, const QString &baseFolder);
    bool loadPictures(QTextDocument *doc, const QString &baseFolder, qreal textWidth96, qreal maxHeight96);
    void centreAll(QTextDocument *doc) const;
    QList<Heading> headings(QTextDocument *doc, qreal pageHeight) const;
    void buildContents(QTextDocument *toc, const QList<Heading> &list) const;
};

// Leaves *markdown untouched when the file cannot be opened. Bytes that are not valid UTF-8 become
// replacement characters and do not count as an error.
bool ManualRendererPrivate::readSource(const QString &path, QString *markdown)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errors << QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    *markdown = QString::fromUtf8(file.readAll());
    return true;
}

// Called on each of the three documents before it gets content, with the same PDF writer as
// device, so that they share one scale and font.
void ManualRendererPrivate::setUpDocument(QTextDocument *doc, QPaintDevice *device, const QFont &font) const
{
    // Laying out against the PDF device makes point sizes and 96-dpi lengths come out right on paper.
    doc->documentLayout()->setPaintDevice(device);
    doc->setDefaultFont(font);
    // The painter is moved to the text area before drawing, so Qt's default document margin would
    // only indent the text a second time.
    doc->setDocumentMargin(0);
    doc->setIndentWidth(24);
    doc->setUseDesignMetrics(true);
}

// Levels missing from pointSizes get one point more than the body text, 11.5. Links, italics and
// other properties of the characters survive, but size, weight and colour are replaced.
void ManualRendererPrivate::styleHeadings(QTextDocument *doc, const QMap<int, qreal> &pointSizes,
                                          bool breakBeforeChapters) const
{
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level <= 0)
            continue;
        QTextCursor cursor(block);
        // Starting from the block's own format keeps the heading level, which styleParagraphs(),
        // headings() and the document title look for later.
        QTextBlockFormat blockFormat = block.blockFormat();
        // A chapter heading has its larger gap below; lower levels have it above, so they sit
        // closer to the text they introduce.
        blockFormat.setTopMargin(level == 1 ? 6 : 14);
        blockFormat.setBottomMargin(level == 1 ? 14 : 6);
        blockFormat.setLineHeight(100, QTextBlockFormat::SingleHeight);
        // A chapter heading that opens the document has nothing before it to break from; later
        // ones start a new page, so two chapters do not share one.
        if (breakBeforeChapters && level == 1 && block != doc->begin())
            blockFormat.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        cursor.setBlockFormat(blockFormat);

        // The Markdown reader sizes headings relative to the body font, and that relative size
        // overrides any point size while it is present: replace it, fragment by fragment.
        auto headingFormat = [&](QTextCharFormat format) {
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            format.setFontPointSize(pointSizes.value(level, kBodyPointSize + 1));
            format.setFontWeight(QFont::Bold);
            format.setForeground(kHeadingColour);
            return format;
        };
        // Each fragment is reformatted from its own format, since a heading may mix plain, italic
        // and linked text that one common format would flatten.
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCursor range(doc);
            range.setPosition(fragment.position());
            range.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            range.setCharFormat(headingFormat(fragment.charFormat()));
        }
        // The block's own character format is not part of any fragment, and it is what an empty
        // heading has to go by.
        cursor.setBlockCharFormat(headingFormat(block.charFormat()));
    }
}

// Gives paragraphs their leading and fenced code its shaded band. Headings are skipped, so
// styleHeadings() keeps the last word on them.
void ManualRendererPrivate::styleParagraphs(QTextDocument *doc, int lineHeightPercent) const
{
    // An invalid block counts as not code, so the tests on block.next() also end a fenced run at
    // the end of the document.
    auto isCode = [](const QTextBlock &block) {
        return block.isValid() && block.blockFormat().hasProperty(QTextFormat::BlockCodeFence);
    };
    QList<int> strayCodeLines; // the empty line the Markdown reader leaves behind a fenced block
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0)
            continue;
        QTextBlockFormat format = block.blockFormat();
        if (isCode(block)) {
            // An empty fenced line counts as stray when no fenced line follows it. One inside the
            // block has a fenced successor and is kept.
            if (block.text().isEmpty() && !isCode(block.next())) {
                // Prepending puts the last position first. With strays at 40 and 90 the list is
                // 90, 40, and deleting at 90 does not move the one at 40.
                strayCodeLines.prepend(block.position());
                continue;
            }
            // Fenced blocks hold data lines the user compares character by character: a shaded
            // band in the manual's own font, since the system's fixed font has no CJK glyphs.
            const bool lastLine = !isCode(block.next()) || block.next().text().isEmpty();
            format.setBackground(kCodeBackground);
            format.setLeftMargin(0);
            format.setTopMargin(0);
            // The stray line is still in the document at this point, so a line in front of an
            // empty one also counts as last and gets the gap below the band.
            format.setBottomMargin(lastLine ? 10 : 0);
            format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
            QTextCursor cursor(block);
            cursor.setBlockFormat(format);
            QTextCharFormat charFormat;
            charFormat.setFontFamily(defaultFamily(doc));
            charFormat.setFontFixedPitch(false);
            charFormat.setFontPointSize(kBodyPointSize);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            // Merging overrides just the family, pitch and size set above and leaves the line's
            // other character properties alone.
            cursor.mergeCharFormat(charFormat);
            continue;
        }
        // CJK text reads better with more leading than Latin defaults give; a picture's line keeps
        // the picture's own height.
        if (block.text().contains(QChar::ObjectReplacementCharacter))
            format.setLineHeight(100, QTextBlockFormat::SingleHeight);
        else
            format.setLineHeight(lineHeightPercent, QTextBlockFormat::ProportionalHeight);
        // List items and table cells keep the margin they have; a paragraph gap there would spread
        // lists and make table rows taller.
        if (!block.textList() && !QTextCursor(block).currentTable())
            format.setBottomMargin(8);
        QTextCursor(block).setBlockFormat(format);
    }
    for (int position : qAsConst(strayCodeLines)) {
        QTextCursor cursor(doc);
        cursor.setPosition(position);
        // At the start of the empty block the previous character is the paragraph separator, so
        // deleting it joins the block to the line before and the empty line disappears.
        cursor.deletePreviousChar();
    }
}

// Walks the tree of frames from the root, so tables nested in other frames or in cells are found
// too. Used for the body; the contents table keeps its own borderless format.
void ManualRendererPrivate::styleTables(QTextDocument *doc) const
{
    QList<QTextFrame *> frames {doc->rootFrame()};
    while (!frames.isEmpty()) {
        QTextFrame *frame = frames.takeFirst();
        // Children are queued before the cast, because a frame that is not a table, such as the
        // root, may still contain tables.
        frames << frame->childFrames();
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table)
            continue;
        QTextTableFormat format = table->format();
        format.setBorder(0);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
        format.setBorderCollapse(true);
        format.setCellSpacing(0);
        format.setCellPadding(4);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        // Marks the first row as a header, which Qt repeats when the table continues on another
        // page.
        format.setHeaderRowCount(1);
        format.setTopMargin(4);
        format.setBottomMargin(10);
        table->setFormat(format);
        // Horizontal rules only: a strong one above and below the header row, thin ones between rows.
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(row, column);
                QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                const bool header = row == 0;
                const bool last = row == table->rows() - 1;
                // In a table of three rows the bottom rules are 1.2, 0.6 and 1.2 wide: the last
                // row closes the table with a strong rule, like the header.
                cellFormat.setBottomBorder(header || last ? 1.2 : 0.6);
                cellFormat.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                cellFormat.setBottomBorderBrush(header || last ? kHeadingColour : kRuleColour);
                if (header) {
                    cellFormat.setTopBorder(1.2);
                    cellFormat.setTopBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                    cellFormat.setTopBorderBrush(kHeadingColour);
                    cellFormat.setBackground(kTableHeaderBackground);
                }
                cell.setFormat(cellFormat);
            }
        }
    }
}

// Qt's Markdown reader silently drops a picture without alternative text, so the source itself is
// searched as well: no reference may be dropped or point to a missing file.
bool ManualRendererPrivate::checkReferences(const QString &markdown, const QString &baseFolder)
{
    // Group 1 is the alternative text, group 2 the target, with or without angle brackets; a
    // quoted title is skipped. For ![Chest](img/a.png "View") they are "Chest" and "img/a.png".
    static const QRegularExpression reference(
            QStringLiteral(R"re(!\[([^\]]*)\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\))re"));
    // A failure is noted and the search goes on, so one run reports the problems of the whole
    // source; a single picture can give two messages.
    bool ok = true;
    for (auto it = reference.globalMatch(markdown); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(2);
        if (match.captured(1).trimmed().isEmpty()) {
            errors << QStringLiteral("picture %1 has no caption (alternative text) and would be left out")
                              .arg(name);
            ok = false;
        }
        const QUrl url(name);
        // Relative names start from the folder of the Markdown file, not the working directory:
        // ../img/a.png in /m/text becomes /m/img/a.png. loadPictures() resolves names the same
        // way, and the two must stay in step.
        const QString path = QDir::cleanPath(
                QDir(baseFolder).absoluteFilePath(url.isLocalFile() ? url.toLocalFile() : name));
        if (!QFileInfo(path).isFile()) {
            errors << QStringLiteral("picture missing: %1 (referred to as %2)").arg(path, name);
            ok = false;
        }
    }
    return ok;
}

// Collects the picture positions first and edits the document afterwards, since inserting captions
// while walking the blocks would disturb the walk. The size limits are in 96-dpi units. A failed
// picture is skipped and the rest still processed, but the result is false.
bool ManualRendererPrivate::loadPictures(QTextDocument *doc, const QString &baseFolder, qreal textWidth96,
                                         qreal maxHeight96)
{
    struct Use
    {
        int position;
        QTextImageFormat format;
    };
    QList<Use> uses;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                uses.append({fragment.position(), fragment.charFormat().toImageFormat()});
        }
    }

    bool ok = true;
    // Decoded pictures by resolved path, so a file used several times in one document is decoded
    // once.
    QMap<QString, QImage> loaded;
    QStringList resolved; // in document order, once the loop below is done
    // From the end, so that captions inserted behind a picture do not shift the ones still to do.
    for (auto use = uses.rbegin(); use != uses.rend(); ++use) {
        const QString name = use->format.name();
        const QUrl url(name);
        // A one-letter scheme is taken for a drive letter, as in C:/a.png, and goes on as a path.
        if (!url.scheme().isEmpty() && !url.isLocalFile() && url.scheme().size() > 1) {
            errors << QStringLiteral("picture %1: only local files can be embedded").arg(name);
            ok = false;
            continue;
        }
        const QString path = QDir::cleanPath(
                QDir(baseFolder).absoluteFilePath(url.isLocalFile() ? url.toLocalFile() : name));
        // value() gives a null image for an unknown path, so null means not decoded yet. Failures
        // are not stored, and a broken file used twice is reported twice.
        QImage image = loaded.value(path);
        if (image.isNull()) {
            if (!QFileInfo(path).isFile()) {
                errors << QStringLiteral("picture missing: %1 (referred to as %2)").arg(path, name);
                ok = false;
                continue;
            }
            QImageReader reader(path);
            image = reader.read();
            if (image.isNull()) {
                errors << QStringLiteral("picture %1 does not decode: %2").arg(path, reader.errorString());
                ok = false;
                continue;
            }
            loaded.insert(path, image);
        }
        // The loop runs backwards, so prepending restores document order.
        resolved.prepend(path);
        // Registered under the name as written in the Markdown, not the resolved path, because the
        // image format refers to the picture by that name.
        doc->addResource(QTextDocument::ImageResource, QUrl(name), image);

        // Screenshots are wider than the page: fit them to the text width, never enlarge them.
        qreal width = std::min<qreal>(image.width(), textWidth96);
        qreal height = width * image.height() / image.width();
        // The body allows about 635 x 558 units. A 1920 x 1080 picture becomes 635 x 357 and
        // passes; a 1000 x 2000 one becomes 635 x 1270 and is reduced again to 279 x 558, keeping
        // its proportions.
        if (height > maxHeight96) {
            width *= maxHeight96 / height;
            height = maxHeight96;
        }
        QTextImageFormat format = use->format;
        format.setWidth(width);
        format.setHeight(height);
        const QString caption = format.property(QTextFormat::ImageAltText).toString();

        QTextCursor cursor(doc);
        cursor.setPosition(use->position);
        // A picture takes up exactly one character in the document, so this selection covers it
        // and nothing else.
        cursor.setPosition(use->position + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);

        // A picture stands in its own centred paragraph; its alternative text becomes the caption.
        const QTextBlock block = doc->findBlock(use->position);
        // One character left after trimming means the paragraph holds the picture alone. A picture
        // within a sentence leaves its paragraph's alignment unchanged.
        if (block.text().trimmed().size() == 1) {
            QTextBlockFormat centred = block.blockFormat();
            centred.setAlignment(Qt::AlignHCenter);
            centred.setTopMargin(4);
            centred.setBottomMargin(caption.isEmpty() ? 10 : 2);
            QTextCursor(block).setBlockFormat(centred);
        }
        if (!caption.isEmpty()) {
            QTextCursor after(doc);
            // This is the end of the paragraph's text, before its separator, so the caption
            // becomes the next paragraph even for a picture in mid-sentence. With two pictures in
            // one paragraph the second caption goes in first and the first is then put ahead of
            // it, so they end up in order.
            after.setPosition(block.position() + block.length() - 1);
            QTextBlockFormat captionBlock;
            captionBlock.setAlignment(Qt::AlignHCenter);
            captionBlock.setBottomMargin(12);
            captionBlock.setNonBreakableLines(true);
            QTextCharFormat captionChar;
            captionChar.setFontPointSize(kBodyPointSize - 1.5);
            captionChar.setForeground(kCaptionColour);
            after.insertBlock(captionBlock, captionChar);
            after.insertText(caption, captionChar);
        }
    }
    // Runs once for the title page and once for the body, so a picture used in both is listed at
    // its first place.
    for (const QString &path : qAsConst(resolved)) {
        if (!pictures.contains(path))
            pictures.append(path);
    }
    return ok;
}

// Used for the title page after its pictures are loaded, so the captions inserted there are
// centred as well.
void ManualRendererPrivate::centreAll(QTextDocument *doc) const
{
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        format.setAlignment(Qt::AlignHCenter);
        QTextCursor(block).setBlockFormat(format);
    }
}

// Needs a document whose styles and page size are final, and pageHeight must be the height of that
// page size; a later change could move headings to other pages.
QList<Heading> ManualRendererPrivate::headings(QTextDocument *doc, qreal pageHeight) const
{
    QList<Heading> list;
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level <= 0)
            continue;
        // The layout stacks pages in one tall column. With pages about 2905 px high, a heading at
        // 6000 lies at 2.07 pages, which truncates to index 2, the page printed as 3.
        const qreal top = layout->blockBoundingRect(block).top();
        list.append({level, block.text().trimmed(), int(top / pageHeight)});
    }
    return list;
}

// Fills an empty document with a title and a two-column table of the level 1 and 2 headings. The
// title is marked as a heading so that styleHeadings() can size it.
void ManualRendererPrivate::buildContents(QTextDocument *toc, const QList<Heading> &list) const
{
    QTextCursor cursor(toc);
    QTextBlockFormat titleBlock;
    titleBlock.setHeadingLevel(1);
    titleBlock.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(titleBlock);
    cursor.insertText(english ? QStringLiteral("Contents") : QStringLiteral("目　录"));
    // A plain block format ends the title, so the table that follows is not placed in a heading
    // block.
    cursor.insertBlock(QTextBlockFormat());

    int rows = 0;
    // The table is created at its final size, so the rows are counted beforehand.
    for (const Heading &h : list)
        rows += h.level <= 2 ? 1 : 0;
    if (rows == 0)
        return;
    QTextTableFormat tableFormat;
    tableFormat.setBorder(0);
    tableFormat.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    tableFormat.setCellPadding(1);
    tableFormat.setCellSpacing(0);
    tableFormat.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    tableFormat.setColumnWidthConstraints(
            {QTextLength(QTextLength::PercentageLength, 90), QTextLength(QTextLength::PercentageLength, 10)});
    QTextTable *table = cursor.insertTable(rows, 2, tableFormat);
    int row = 0;
    for (const Heading &h : list) {
        // Must select the same headings as the count above, or the row number would run past the
        // table or leave rows empty.
        if (h.level > 2)
            continue;
        QTextCharFormat charFormat;
        charFormat.setFontWeight(h.level == 1 ? QFont::Bold : QFont::Normal);
        charFormat.setFontPointSize(h.level == 1 ? kBodyPointSize : kBodyPointSize - 0.5);
        QTextBlockFormat left;
        left.setIndent(h.level - 1);
        QTextCursor cell = table->cellAt(row, 0).firstCursorPosition();
        cell.setBlockFormat(left);
        cell.insertText(h.text, charFormat);
        QTextBlockFormat right;
        right.setAlignment(Qt::AlignRight);
        cell = table->cellAt(row, 1).firstCursorPosition();
        cell.setBlockFormat(right);
        // Body numbering starts at 1 and leaves out the title and contents pages, so the length of
        // the contents list cannot change the numbers printed in it.
        cell.insertText(QString::number(h.page + 1), charFormat);
        ++row;
    }
}

ManualRenderer::ManualRenderer()
    : d(std::make_unique<ManualRendererPrivate>())
{
}

// Defined here, where the private class is complete, because destroying the object needs its full
// definition.
ManualRenderer::~ManualRenderer() = default;

void ManualRenderer::setTitleSource(const QString &path)
{
    d->titlePath = path;
}

void ManualRenderer::setBodySource(const QString &path)
{
    d->bodyPath = path;
}

void ManualRenderer::setFontFamily(const QString &family)
{
    d->fontFamily = family;
}

// Exactly "en" selects the English labels; other values give the Chinese ones. The sources
// themselves are not affected.
void ManualRenderer::setLanguage(const QString &language)
{
    d->english = language == QLatin1String("en");
}

// Returns 0 before the first render() and after one that failed.
int ManualRenderer::bodyPageCount() const
{
    return d->bodyPages;
}

QStringList ManualRenderer::pictures() const
{
    return d->pictures;
}

QStringList ManualRenderer::errors() const
{
    return d->errors;
}

// Can be called again with the same or changed settings. An existing file at outputPath is
// replaced only by the final commit; on failure errors() holds the reasons.
bool ManualRenderer::render(const QString &outputPath)
{
    d->errors.clear();
    d->pictures.clear();
    d->bodyPages = 0;

    // Qt quietly substitutes another font for a missing family, which would change the look and
    // the page breaks without a message.
    if (!QFontDatabase().families().contains(d->fontFamily)) {
        d->errors << QStringLiteral("font family \"%1\" is not installed").arg(d->fontFamily);
        return false;
    }
    QString titleMarkdown;
    QString bodyMarkdown;
    if (!d->readSource(d->titlePath, &titleMarkdown) || !d->readSource(d->bodyPath, &bodyMarkdown))
        return false;
    const QString titleFolder = QFileInfo(d->titlePath).absolutePath();
    const QString bodyFolder = QFileInfo(d->bodyPath).absolutePath();
    // Kept in a variable so that the body is checked even when the title page has failed, and both
    // sets of problems are reported together.
    const bool titleRefsOk = d->checkReferences(titleMarkdown, titleFolder);
    if (!d->checkReferences(bodyMarkdown, bodyFolder) || !titleRefsOk)
        return false;

    // Declared before the writer, and the writer before the documents and the painter, so each
    // outlives the objects that use it. The file is not opened until layout has succeeded.
    QSaveFile out(outputPath);
    QPdfWriter writer(&out);
    writer.setResolution(kResolution);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMarginLeftMm, kMarginTopMm, kMarginRightMm, kMarginBottomMm),
                                     QPageLayout::Millimeter));
    writer.setCreator(QStringLiteral("manualpdf"));

    // Painter coordinates start at the top-left corner inside the margins.
    const QRectF paintRect(QPointF(0, 0), writer.pageLayout().paintRectPixels(kResolution).size());
    const QRectF bodyRect(0, mmToPx(kHeaderMm), paintRect.width(),
                          paintRect.height() - mmToPx(kHeaderMm) - mmToPx(kFooterMm));
    // Turns PDF pixels into the units of picture sizes: a text width of 1984 px becomes about 635.
    const qreal to96 = 96.0 / kResolution;

    QFont font(d->fontFamily);
    font.setPointSizeF(kBodyPointSize);
    font.setStyleStrategy(QFont::PreferAntialias);

    QTextDocument title;
    d->setUpDocument(&title, &writer, font);
    title.setMarkdown(titleMarkdown);
    if (!d->loadPictures(&title, titleFolder, bodyRect.width() * to96, bodyRect.height() * to96 * 0.3))
        return false;
    d->styleHeadings(&title, {{1, 30}, {2, 16}, {3, 13}}, false);
    d->centreAll(&title);
    // A width without a page height leaves the title as one continuous piece, whose total height
    // is used below to place it.
    title.setTextWidth(bodyRect.width());

    QTextDocument body;
    d->setUpDocument(&body, &writer, font);
    body.setMarkdown(bodyMarkdown);
    if (!d->loadPictures(&body, bodyFolder, bodyRect.width() * to96,
                         bodyRect.height() * to96 * kMaxPictureHeightShare))
        return false;
    d->styleHeadings(&body, {{1, 18}, {2, 14}, {3, 12}}, true);
    d->styleParagraphs(&body, 140);
    d->styleTables(&body);
    // Comes after the pictures and styles because they determine the heights, and before
    // headings(), which reads the pages that result.
    body.setPageSize(bodyRect.size());

    const QList<Heading> headings = d->headings(&body, bodyRect.height());
    QTextDocument toc;
    d->setUpDocument(&toc, &writer, font);
    d->buildContents(&toc, headings);
    d->styleHeadings(&toc, {{1, 18}}, false);
    d->styleParagraphs(&toc, 105);
    toc.setPageSize(bodyRect.size());

    // Level 1 headings of the title page joined with spaces: "User" and "Manual" give "User
    // Manual". It serves as the PDF's title and the left side of the running head.
    QString documentTitle;
    for (QTextBlock block = title.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 1)
            documentTitle
                    += (documentTitle.isEmpty() ? QString() : QStringLiteral(" ")) + block.text().trimmed();
    }
    writer.setTitle(documentTitle);

    if (!out.open(QIODevice::WriteOnly)) {
        d->errors << QStringLiteral("cannot write %1: %2").arg(outputPath, out.errorString());
        return false;
    }
    QPainter painter;
    if (!painter.begin(&writer)) {
        d->errors << QStringLiteral("cannot start the PDF %1").arg(outputPath);
        // Discards the temporary file and leaves whatever was at outputPath as it was.
        out.cancelWriting();
        return false;
    }

    QFont smallFont(font);
    smallFont.setPointSizeF(kBodyPointSize - 2);
    const QPen rulePen(kRuleColour, mmToPx(0.2));

    // Draws one page of a paginated document into the text area, with the running head and,
    // when pageLabel is not empty, the page number.
    auto drawPage = [&](QTextDocument *doc, int page, const QString &head, const QString &pageLabel) {
        // Limits the shift and clip to the document's text; the head and foot below are placed
        // from the corner of the paint area.
        painter.save();
        painter.translate(bodyRect.topLeft());
        const QRectF clip(0, page * bodyRect.height(), bodyRect.width(), bodyRect.height());
        painter.setClipRect(QRectF(QPointF(0, 0), bodyRect.size()));
        // Moves the wanted slice of the column up into the text area: page index 2 starts about
        // 5811 px down. The clip set before this shift stays in place and hides the neighbouring
        // pages.
        painter.translate(0, -clip.top());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        // Text without a colour of its own takes the palette's, which could otherwise follow the
        // desktop theme.
        context.palette.setColor(QPalette::Text, Qt::black);
        doc->documentLayout()->draw(&painter, context);
        painter.restore();

        painter.setFont(smallFont);
        painter.setPen(kCaptionColour);
        // The head text ends 7 mm down and the rule lies at 8.2 mm, which leaves 2.8 mm before the
        // text area at 11 mm.
        const qreal headBase = mmToPx(kHeaderMm) - mmToPx(4);
        const QRectF headRect(0, 0, paintRect.width(), headBase);
        painter.drawText(headRect, Qt::AlignLeft | Qt::AlignBottom, documentTitle);
        painter.drawText(headRect, Qt::AlignRight | Qt::AlignBottom, head);
        painter.setPen(rulePen);
        painter.drawLine(QPointF(0, headBase + mmToPx(1.2)),
                         QPointF(paintRect.width(), headBase + mmToPx(1.2)));
        if (!pageLabel.isEmpty()) {
            painter.setPen(kCaptionColour);
            const QRectF footRect(0, paintRect.height() - mmToPx(kFooterMm) + mmToPx(3), paintRect.width(),
                                  mmToPx(kFooterMm) - mmToPx(3));
            painter.drawText(footRect, Qt::AlignHCenter | Qt::AlignBottom, pageLabel);
        }
    };

    // Title page: the title block a little above the middle, without head or number.
    {
        const qreal height = title.size().height();
        painter.save();
        // Centres the block at 38% of the height, about 101 mm down: one 60 mm high starts near 71
        // mm. The lower bound of 0 keeps a tall block from starting above the paint area.
        painter.translate(0, std::max<qreal>(0, paintRect.height() * 0.38 - height / 2));
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, Qt::black);
        title.documentLayout()->draw(&painter, context);
        painter.restore();
        painter.setPen(QPen(kHeadingColour, mmToPx(0.6)));
        const qreal ruleY = paintRect.height() * 0.38 + height / 2 + mmToPx(8);
        painter.drawLine(QPointF(paintRect.width() * 0.25, ruleY), QPointF(paintRect.width() * 0.75, ruleY));
    }

    for (int page = 0; page < toc.pageCount(); ++page) {
        // Beginning the painter has already opened the first page for the title, so a new page is
        // requested before each page from here on.
        writer.newPage();
        drawPage(&toc, page, d->english ? QStringLiteral("Contents") : QStringLiteral("目录"), QString());
    }

    const int pages = body.pageCount();
    for (int page = 0; page < pages; ++page) {
        writer.newPage();
        QString chapter;
        // The headings are in document order, so the last chapter starting on or before this page
        // wins. Pages ahead of the first chapter get an empty head.
        for (const Heading &h : headings) {
            if (h.level == 1 && h.page <= page)
                chapter = h.text;
        }
        const QString footer
                = d->english ? QStringLiteral("Page %1 of %2") : QStringLiteral("第 %1 页  共 %2 页");
        drawPage(&body, page, chapter, footer.arg(page + 1).arg(pages));
    }

    // Ending the painter writes the rest of the PDF, so it has to come before commit(), which
    // moves the finished temporary file to outputPath.
    if (!painter.end() || !out.commit()) {
        d->errors << QStringLiteral("cannot write %1: %2").arg(outputPath, out.errorString());
        return false;
    }
    d->bodyPages = pages;
    return true;
}
