#pragma once

#include "workspace/pacs/PacsSettings.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Debian's Orthanc for a test, on 127.0.0.1 on a free DICOM port, from the configuration kept
// beside the tests (orthanc.json, filled in with the port, the AE titles and a storage folder of
// its own). It knows this program's AE title as its one modality and lets no other in. Stopped
// by stop() or at destruction, so also when a test fails; killed with the test process too.
// For a C-MOVE it sends to this program's AE title on a second free port, settings().ownPort.
class OrthancServer
{
public:
    static constexpr const char *ServerAeTitle = "ORTHANC";
    static constexpr const char *ClientAeTitle = "TARNWICK";

    OrthancServer();
    ~OrthancServer();

    // Starts it and waits until it answers a C-ECHO; false with the reason and its output. The
    // port and the storage stay those of the first start, so a restart finds what was stored.
    bool start(QString *why);
    // Before the first start: DICOM over TLS only, with a certificate and key made for the
    // server and one for this program, each trusting the other's; untrustedCertificate() is a
    // third that neither trusts.
    void useTls() { m_tls = true; }
    QString untrustedCertificate() const;
    // Asks it to stop and waits for its end.
    void stop();
    // Ends it at once, as a crash or a pulled cable would for the client.
    void kill();
    bool isRunning() const;
    // Stops it answering without closing a connection (SIGSTOP), as a hung server does, and
    // lets it go on (SIGCONT).
    void pause();
    void resume();

    quint16 port() const { return m_port; }
    // This program's settings for the server.
    PacsSettings settings() const;

    // A free TCP port on 127.0.0.1.
    static quint16 freePort();

private:
    QTemporaryDir m_storage;
    QProcess m_process;
    quint16 m_port = 0;
    quint16 m_clientPort = 0; // where it sends the images of a C-MOVE
    bool m_tls = false;
};
