#pragma once

#include "workspace/stats/ReaderAgreement.h"

#include <QString>

#include <vector>

// The readings of a table of saved measurements, for reader agreement. A reading is a row with a
// ratio; its case is the set of its three pictures' SHA-256, its reader the `user` column. A row
// that another row revises (`revises` naming its `row_id`, or its row number for rows without
// one) is replaced by it. Rows that fail --verify's check of the row are left out and counted,
// as are readings whose case cannot be told (a picture without its SHA-256); a revision left out
// so replaces nothing. A table that cannot be read to its end gives no readings at all.
class ReadingTable
{
public:
    struct LeftOut
    {
        int row = 0; // as a spreadsheet numbers them: the header is row 1
        QString why;
    };

    struct Table
    {
        QString error; // why the table could not be read; empty when it could
        std::vector<ReaderAgreement::Reading> readings; // in the order they were taken
        int rowsRead = 0; // below the header
        int rowsUsed = 0; // the readings
        std::vector<LeftOut> leftOut;
        int withoutRatio = 0; // saved before P2, or with no crossing
        int replaced = 0; // by a later revision
    };

    static Table read(const QString &path);

    // One row as the revisions see it, in table order.
    struct Revision
    {
        QString id; // row_id, or the row number
        QString revises; // empty for a first save
    };
    // Whether each row stands: a row stands unless a row of the list revises it.
    static std::vector<bool> standing(const std::vector<Revision> &rows);
};
