#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// Finds the file a saved row names by the SHA-256 it saved: at its path, else (when it moved) in
// the table's folder or the folder it was in. Each file is hashed once per finder, however many
// pictures ask; the hashes may be taken on any one thread at a time.
class PictureFinder
{
public:
    struct Outcome
    {
        enum Kind {
            Found, // at its path, unchanged
            Moved, // not at its path; found by its hash at path
            Changed, // at its path with another hash: refused
            Missing, // nowhere to be found
        };
        Kind kind = Missing;
        QString path; // where it is (Found, Moved); the saved path otherwise
        QString message; // Chinese, naming the picture; empty for Found
    };

    // tableFolder: the folder of the table the row was read from.
    explicit PictureFinder(const QString &tableFolder = QString());

    // Lower-case hex of the file's SHA-256; empty when it cannot be read.
    QString hashOf(const QString &path);
    Outcome locate(int number, const QString &file, const QString &sha256);
    // Whether a file the user chose is the picture: true when its hash is sha256; otherwise
    // *message says so, naming the file.
    bool accepts(int number, const QString &chosen, const QString &sha256, QString *message);

private:
    QString m_tableFolder;
    QHash<QString, QString> m_hashes; // canonical path to hash
};
