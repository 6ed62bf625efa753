/*
 * Writes the agreement report as an A4 PDF. write() sets up the page and the font first, because
 * PageFlow reads its size from the writer's layout and its font family from the painter. Text and
 * tables then run down the page through PageFlow's cursor, which breaks pages as needed, and the
 * plots follow in half-page boxes. The output goes to a QSaveFile, so the file at path changes
 * only at the final commit.
 */
#include "workspace/stats/AgreementPdf.h"

#include "workspace/stats/AgreementPlot.h"
#include "workspace/stats/AgreementReport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("AgreementPdf", text);
}

constexpr int kResolution = 300; // dots per inch of the page's coordinates
// 300 / 96 gives 3.125, so a gap of 8 screen pixels becomes 25 device units.
constexpr double kUnit = kResolution / 96.0; // device units per screen pixel

// Lays text out down the page, a new page when the next line does not fit.
class PageFlow
{
public:
    // Only the size of the printable area is kept: the painter's origin already lies at the corner
    // of the margins, so the page starts at (0, 0).
    PageFlow(QPdfWriter *writer, QPainter *painter)
        : m_writer(writer)
        , m_painter(painter)
        , m_page(QPointF(0, 0), writer->pageLayout().paintRectPixels(kResolution).size())
    {
    }

    const QRectF &page() const { return m_page; }
    double y() const { return m_y; }

    // Room for height below; a new page when there is none.
    void need(double height)
    {
        // At the top of a page nothing is gained by breaking, so a block taller than the page is
        // drawn there instead of leaving a blank page behind it.
        if (m_y > 0 && m_y + height > m_page.height())
            newPage();
    }
    void newPage()
    {
        m_writer->newPage();
        m_y = 0;
    }
    void skip(double height) { m_y += height; }

    void line(const QString &text, double points, bool bold = false)
    {
        QFont font = m_painter->font();
        font.setPointSizeF(points);
        font.setBold(bold);
        m_painter->setFont(font);
        // Measured against the writer, so the text is laid out at the PDF's resolution and not the
        // screen's. The height of 1e6 leaves only the width to force wrapping.
        const QFontMetricsF metrics(font, m_writer);
        const QRectF box = metrics.boundingRect(QRectF(0, 0, m_page.width(), 1e6), Qt::TextWordWrap, text);
        need(box.height());
        m_painter->drawText(QRectF(0, m_y, m_page.width(), box.height()), Qt::TextWordWrap, text);
        m_y += box.height();
    }

    // A table: columns as wide as their widest cell, scaled down together when the page is narrower.
    void table(const AgreementReport::Section &section)
    {
        QFont font = m_painter->font();
        font.setPointSizeF(8);
        font.setBold(false);
        const QFontMetricsF metrics(font, m_writer);
        QVector<double> widths;
        for (const QStringList &row : section.rows) {
            for (int i = 0; i < row.size(); ++i) {
                // Rows may differ in length; the list grows to the longest.
                if (widths.size() <= i)
                    widths << 0;
                widths[i] = std::max(widths[i], metrics.horizontalAdvance(row.at(i)) + 6 * kUnit);
            }
        }
        double total = 0;
        for (double w : widths)
            total += w;
        // Columns totalling 3000 units on a 2000 unit page get a scale of 2/3, so a 600 unit
        // column becomes 400; a table that fits keeps its own widths.
        const double scale = total > m_page.width() ? m_page.width() / total : 1;
        const double height = metrics.height() * 1.35;
        for (int r = 0; r < section.rows.size(); ++r) {
            // Asked for row by row, so a long table breaks between rows.
            need(height);
            const bool head = section.headed && r == 0;
            QFont cell = font;
            cell.setBold(head);
            m_painter->setFont(cell);
            double x = 0;
            const QStringList &row = section.rows.at(r);
            for (int i = 0; i < row.size(); ++i) {
                const QRectF box(x, m_y, widths.at(i) * scale, height);
                m_painter->drawText(box.adjusted(2 * kUnit, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                    row.at(i));
                x += box.width();
            }
            // Keeps the rule's grey pen from colouring the text of the next row.
            m_painter->save();
            m_painter->setPen(QPen(head ? Qt::black : QColor(190, 190, 190), kUnit * (head ? 1 : 0.5)));
            m_painter->drawLine(QPointF(0, m_y + height), QPointF(x, m_y + height));
            m_painter->restore();
            m_y += height;
        }
        for (const QString &note : section.notes)
            line(note.trimmed(), 8);
    }

private:
    QPdfWriter *m_writer;
    QPainter *m_painter;
    QRectF m_page; // inside the margins
    double m_y = 0;
};

} // namespace

QString AgreementPdf::fontFamily()
{
    const QString manual = QStringLiteral("WenQuanYi Micro Hei");
    return QFontDatabase().families().contains(manual) ? manual : QFont().family();
}

bool AgreementPdf::write(const QString &path, const QString &tablePath, const ReadingTable::Table &table,
                         const ReaderAgreement::Result &result, QString *error)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = tr("无法写入 %1：%2").arg(QDir::toNativeSeparators(path), out.errorString());
        return false;
    }
    {
        // This scope ends before out.commit(): the painter and the writer have to finish and be
        // destroyed while out still takes their data.
        QPdfWriter writer(&out);
        writer.setResolution(kResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter));
        writer.setCreator(QStringLiteral("tarnwick"));
        writer.setTitle(tr("阅片者一致性报告"));
        QPainter painter(&writer);
        QFont font(fontFamily());
        font.setStyleStrategy(QFont::PreferAntialias);
        painter.setFont(font);
        PageFlow flow(&writer, &painter);

        flow.line(tr("阅片者一致性报告"), 16, true);
        flow.line(tr("生成于 %1")
                          .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
                  9);
        flow.skip(8 * kUnit);
        for (const QString &line : AgreementReport::summary(tablePath, table))
            flow.line(line.trimmed(), 9);
        for (const AgreementReport::Section &section : AgreementReport::sections(result)) {
            flow.skip(10 * kUnit);
            flow.line(section.title, 10, true);
            flow.skip(3 * kUnit);
            flow.table(section);
        }

        // The plots, two to a page, each as wide as the page.
        const double plotHeight = (flow.page().height() - 20 * kUnit) / 2;
        // Starts as full, so the first plot opens a new page. With three pairs the plots take two
        // pages: pairs one and two, then pair three and the repeats.
        int onPage = 2;
        auto plotBox = [&]() {
            if (onPage == 2) {
                flow.newPage();
                onPage = 0;
            }
            const QRectF box(0, onPage * (plotHeight + 20 * kUnit), flow.page().width(), plotHeight);
            ++onPage;
            return box;
        };
        for (const ReaderAgreement::Pair &pair : result.pairs)
            AgreementPlot::drawBlandAltman(&painter, plotBox(), pair, kUnit);
        AgreementPlot::drawRepeats(&painter, plotBox(), result.readers, kUnit);
        // Ended by hand to learn whether it worked; leaving here drops the QSaveFile uncommitted,
        // and the file at path stays as it was.
        if (!painter.end()) {
            *error = tr("无法写入 %1").arg(QDir::toNativeSeparators(path));
            return false;
        }
    }
    if (!out.commit()) {
        *error = tr("无法写入 %1：%2").arg(QDir::toNativeSeparators(path), out.errorString());
        return false;
    }
    return true;
}
