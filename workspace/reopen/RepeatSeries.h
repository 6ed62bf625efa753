#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QVector>

class RecordTable;

// A series of blinded repeat readings: the chosen rows' cases in a random order, each reopened
// with its pictures only, one after the other as the reader saves. The seed and the order are
// recorded (record()) so that the series can be told again; while it runs, the earlier results of
// its cases are hidden from the record list. No widgets: the reopener drives it.
class RepeatSeries
{
public:
    struct Case
    {
        QString rowId; // the row the case is reopened from (row_id, or its number)
        int rowNumber = 0;
        QString caseKey; // RecordTable::caseKey of that row
    };

    // The cases of the chosen rows (a case chosen twice counts once, at its first row) in the
    // order the seed gives; an empty series when none of the rows can be reopened.
    RepeatSeries(const QString &tablePath, const QVector<Case> &chosen, const QString &reader, quint32 seed,
                 const QDateTime &started);

    // A permutation of 0..count-1 from the seed alone, the same on every platform.
    static QVector<int> shuffledOrder(int count, quint32 seed);

    QString id() const { return m_id; } // a UUID without braces, the rows' series_id
    quint32 seed() const { return m_seed; }
    const QVector<Case> &order() const { return m_order; }
    int position() const { return m_position; } // the case being read, 0-based
    bool finished() const { return m_position >= m_order.size(); }
    const Case &current() const { return m_order.at(m_position); }
    // The current case was saved: on to the next one.
    void caseSaved(const QDateTime &at);

    // The cases whose earlier results stay hidden while the series runs; none once it is over.
    QSet<QString> hiddenCases() const;

    // What the series' own file records: id, table, reader, seed, the order, each case's save time.
    QJsonObject record() const;
    // The file beside the table, in its folder series/, named after the id.
    QString recordPath() const;
    // Writes record() there (replacing an earlier state); false with *error when it cannot.
    bool writeRecord(QString *error) const;

    // How many days ago the reader last read the case in the table, when fewer than 14 (the usual
    // gap between two sessions of a repeat study); -1 when not within them.
    static int daysSinceRecentReading(const RecordTable &table, const QString &reader, const QString &caseKey,
                                      const QDateTime &now);
    static constexpr int kUsualGapDays = 14;

private:
    QString m_id;
    QString m_table;
    QString m_reader;
    quint32 m_seed = 0;
    QDateTime m_started;
    QVector<Case> m_order;
    QVector<QDateTime> m_saved; // by position
    int m_position = 0;
};
