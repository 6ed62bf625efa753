#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <vector>

// A table printed as Markdown with padded columns, readable in a terminal and pasteable into
// docs/performance.md as it stands.
class BenchTable
{
public:
    BenchTable(QString title, QStringList header);

    void addRow(QStringList cells);
    void addNote(const QString &note);
    void print(QTextStream &out) const;

private:
    QString m_title;
    QStringList m_header;
    std::vector<QStringList> m_rows;
    QStringList m_notes;
};
