/*
 * Collects rows and notes, and lays them out only when printed, since a column's width depends on
 * all its cells. print() may be called again, as it changes nothing in the table.
 */
#include "bench/BenchTable.h"

#include <algorithm>

BenchTable::BenchTable(QString title, QStringList header)
    : m_title(std::move(title))
    , m_header(std::move(header))
{
}

void BenchTable::addRow(QStringList cells)
{
    for (QString &c : cells)
        c = c.simplified(); // one line per row, whatever a message held
    // Short rows are filled up to the header's length. Longer ones keep their extra cells, but
    // print() shows only as many columns as the header has.
    while (cells.size() < m_header.size())
        cells.append(QString());
    m_rows.push_back(std::move(cells));
}

void BenchTable::addNote(const QString &note)
{
    m_notes.append(note);
}

void BenchTable::print(QTextStream &out) const
{
    std::vector<int> widths;
    for (const QString &h : m_header)
        widths.push_back(h.size());
    // The second bound skips cells beyond the header, which have no width entry.
    for (const QStringList &row : m_rows)
        for (int i = 0; i < row.size() && i < int(widths.size()); ++i)
            widths[size_t(i)] = std::max(widths[size_t(i)], int(row.at(i).size()));

    auto line = [&](const QStringList &cells) {
        out << '|';
        for (int i = 0; i < int(widths.size()); ++i)
            out << ' ' << cells.value(i).leftJustified(widths[size_t(i)]) << " |";
        out << '\n';
    };
    out << "### " << m_title << "\n\n";
    line(m_header);
    out << '|';
    // Two more dashes than the width match the space on each side of a cell: a column 5 wide gets
    // 7.
    for (int w : widths)
        out << QString(w + 2, QLatin1Char('-')) << '|';
    out << '\n';
    for (const QStringList &row : m_rows)
        line(row);
    if (!m_notes.isEmpty()) {
        out << '\n';
        for (const QString &n : m_notes)
            out << n << '\n';
    }
    out << '\n';
    out.flush();
}
