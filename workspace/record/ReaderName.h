#pragma once

#include <QString>

// Who reads: the name every saved row carries in its `user` column. Kept in the program's
// settings once chosen; until then the login name. `--reader NAME` names the reader of one run
// without changing what is kept.
class ReaderName
{
public:
    // The name the next save writes: this run's, else the kept one, else the login name.
    static QString current();
    // Whether a name has been kept (the first start asks for one until it has).
    static bool isKept();
    // Keeps the name for this and later runs; a blank name is not kept. Also this run's name from
    // now on, since the user just chose it.
    static void keep(const QString &name);
    // This run's reader (--reader), in front of the kept name; empty clears it.
    static void setForThisRun(const QString &name);
    static bool isSetForThisRun();
    // The login name as the environment gives it; empty when it gives none.
    static QString loginName();
};
