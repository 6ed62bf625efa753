#pragma once

#include <QCoreApplication>
#include <QString>

class QSettings;

// Where the PACS is and how long to wait for it: this program's AE title, the server's AE title,
// host, port and time-outs. A plain value; load() and save() keep it in the program's settings
// under "pacs/", and parseAddress() reads the one-run form AET@HOST:PORT of the command line.
class PacsSettings
{
    Q_DECLARE_TR_FUNCTIONS(PacsSettings)

public:
    QString ownAeTitle = QStringLiteral("TARNWICK");
    QString peerAeTitle;
    QString host;
    quint16 port = 104;
    // Seconds to wait for the connection, and for each answer once connected.
    int connectTimeout = 10;
    int answerTimeout = 30;
    // For servers without C-GET: retrieve by C-MOVE, the server sending the images to this
    // program's own port, on which it must know this program's AE title.
    bool retrieveByMove = false;
    quint16 ownPort = 11112;
    // DICOM over TLS: the certificates this program trusts (PEM), and its own certificate and
    // key (PEM, unencrypted) for a server that asks for one.
    bool tls = false;
    QString tlsTrustedCertificates;
    QString tlsCertificate;
    QString tlsPrivateKey;

    // A server is named: its AE title and host are set.
    bool isSet() const;

    // Empty when the values can be used; otherwise a Chinese text saying what is wrong.
    QString problem() const;

    static PacsSettings load(QSettings &settings);
    void save(QSettings &settings) const;
    // The program's own settings (the ini file of the user's settings folder).
    static PacsSettings loadFromProgramSettings();
    void saveToProgramSettings() const;

    // Reads AET@HOST:PORT into peerAeTitle, host and port; false (and *why) when it is not that.
    bool parseAddress(const QString &text, QString *why);

    // An AE title as DICOM allows it: 1 to 16 characters of printable ASCII but the backslash,
    // not only spaces.
    static bool isValidAeTitle(const QString &title);
};
