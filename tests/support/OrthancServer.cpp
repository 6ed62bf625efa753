#include "tests/support/OrthancServer.h"

#include "workspace/pacs/PacsClient.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

OrthancServer::OrthancServer() = default;

OrthancServer::~OrthancServer()
{
    stop();
}

// Binds a loopback socket to port 0, which makes the kernel choose a free port, and reads the
// choice back with getsockname. The socket never listens or connects, so the port can be bound
// again right after the close. Returns 0 when a call fails.
quint16 OrthancServer::freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

PacsSettings OrthancServer::settings() const
{
    PacsSettings s;
    s.ownAeTitle = QLatin1String(ClientAeTitle);
    s.peerAeTitle = QLatin1String(ServerAeTitle);
    s.host = QStringLiteral("127.0.0.1");
    s.port = m_port;
    s.connectTimeout = 5;
    s.answerTimeout = 10;
    s.ownPort = m_clientPort;
    // Each certificate is self-signed and so its own authority: the client trusts server.crt
    // directly, and start() gives the server client.crt to trust in return.
    if (m_tls) {
        s.tls = true;
        s.tlsTrustedCertificates = m_storage.filePath(QStringLiteral("server.crt"));
        s.tlsCertificate = m_storage.filePath(QStringLiteral("client.crt"));
        s.tlsPrivateKey = m_storage.filePath(QStringLiteral("client.key"));
    }
    return s;
}

bool OrthancServer::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

// Returns true at once when the server already runs. On failure the reason is written to why,
// which must not be null.
bool OrthancServer::start(QString *why)
{
    if (isRunning())
        return true;
    const QString binary = QStringLiteral("/usr/sbin/Orthanc");
    if (!QFile::exists(binary)) {
        *why = QStringLiteral("%1 is missing: scripts/setup installs Debian's orthanc").arg(binary);
        return false;
    }
    QFile templ(QStringLiteral(TARNWICK_ORTHANC_TEMPLATE));
    if (!m_storage.isValid() || !templ.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot read %1").arg(templ.fileName());
        return false;
    }
    // Ports once chosen are kept, so a server started again is found under the same settings.
    if (m_port == 0)
        m_port = freePort();
    if (m_clientPort == 0)
        m_clientPort = freePort();
    // "other" is the last pair the loop makes, so its certificate being there shows that the
    // earlier pairs are done and a restart can reuse them.
    if (m_tls && !QFile::exists(m_storage.filePath(QStringLiteral("other.crt")))) {
        for (const char *name : {"server", "client", "other"}) {
            QProcess openssl;
            openssl.setProcessChannelMode(QProcess::MergedChannels);
            // -x509 makes the certificate self-signed, and -nodes leaves the key without a
            // passphrase, which nobody could type in a test.
            openssl.start(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                           QStringLiteral("2"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=tarnwick-test-%1").arg(QLatin1String(name)),
                           QStringLiteral("-keyout"),
                           m_storage.filePath(QLatin1String(name) + QStringLiteral(".key")),
                           QStringLiteral("-out"),
                           m_storage.filePath(QLatin1String(name) + QStringLiteral(".crt"))});
            // The wait also fails when openssl cannot be started; errorString() covers that case,
            // the merged output the others.
            if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
                *why = QStringLiteral("openssl could not make a certificate: %1%2")
                               .arg(openssl.errorString(), QString::fromUtf8(openssl.readAll()));
                return false;
            }
        }
    }
    QString config = QString::fromUtf8(templ.readAll());
    config.replace(QLatin1String("@STORAGE@"), m_storage.filePath(QStringLiteral("db")))
            .replace(QLatin1String("@SERVER_AET@"), QLatin1String(ServerAeTitle))
            .replace(QLatin1String("@CLIENT_AET@"), QLatin1String(ClientAeTitle))
            .replace(QLatin1String("@DICOM_PORT@"), QString::number(m_port))
            .replace(QLatin1String("@CLIENT_PORT@"), QString::number(m_clientPort))
            .replace(QLatin1String("@TLS@"), QLatin1String(m_tls ? "true" : "false"))
            .replace(QLatin1String("@TLS_CERTIFICATE@"),
                     m_tls ? m_storage.filePath(QStringLiteral("server.crt")) : QString())
            .replace(QLatin1String("@TLS_PRIVATE_KEY@"),
                     m_tls ? m_storage.filePath(QStringLiteral("server.key")) : QString())
            .replace(QLatin1String("@TLS_TRUSTED@"),
                     m_tls ? m_storage.filePath(QStringLiteral("client.crt")) : QString());
    const QString configPath = m_storage.filePath(QStringLiteral("orthanc.json"));
    QFile out(configPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(config.toUtf8()) < 0) {
        *why = QStringLiteral("cannot write %1").arg(configPath);
        return false;
    }
    // Closing flushes the buffered text to disk before the server opens the file.
    out.close();

    // setpriv gives the server a signal for the end of the test process, so that not even a
    // crashed test leaves it running.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setWorkingDirectory(m_storage.path());
    // setpriv replaces itself with Orthanc, so m_process's id is the server's and the signals sent
    // later reach it.
    m_process.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--pdeathsig"), QStringLiteral("KILL"), binary, configPath});
    if (!m_process.waitForStarted(10000)) {
        *why = QStringLiteral("Orthanc did not start: %1").arg(m_process.errorString());
        return false;
    }
    // Its log says when the DICOM server listens; then an echo shows that it answers.
    QByteArray output;
    // The 20 seconds cover the whole wait for the log line, not each read.
    QDeadlineTimer deadline(20000);
    while (!output.contains("Orthanc has started") && !deadline.hasExpired() && isRunning()) {
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        // Collected rather than checked piece by piece, since the line may arrive split over two
        // reads; on failure the whole log goes into why.
        output += m_process.readAll();
    }
    if (isRunning() && output.contains("Orthanc has started")) {
        // Same ports and TLS files as the tests use, but with shorter time limits.
        PacsSettings quick = settings();
        quick.connectTimeout = 2;
        quick.answerTimeout = 5;
        const PacsOutcome echo = PacsClient(quick).echo();
        if (echo.ok())
            return true;
        output += "\necho: " + echo.reason.toUtf8();
    }
    *why = QStringLiteral("Orthanc on 127.0.0.1:%1 did not come up:\n%2")
                   .arg(m_port)
                   .arg(QString::fromUtf8(output));
    // Without this a server that failed to answer would keep running, and the next start() would
    // report success through isRunning().
    stop();
    return false;
}

// The certificate that neither side is told to trust. It exists only after a start with TLS.
QString OrthancServer::untrustedCertificate() const
{
    return m_storage.filePath(QStringLiteral("other.crt"));
}

// The kernel still completes TCP connections for a stopped process that listens, so a client can
// connect and then gets no answer.
void OrthancServer::pause()
{
    if (isRunning())
        ::kill(pid_t(m_process.processId()), SIGSTOP);
}

void OrthancServer::resume()
{
    if (isRunning())
        ::kill(pid_t(m_process.processId()), SIGCONT);
}

void OrthancServer::stop()
{
    // A paused server would not hear the request to stop.
    resume();
    if (!isRunning())
        return;
    // Asks for an orderly shutdown first; only a server still there after ten seconds is killed.
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        kill();
}

// Works on a paused server too, since SIGKILL needs no cooperation. This member hides the system
// call of the same name, hence the :: in pause() and resume().
void OrthancServer::kill()
{
    if (!isRunning())
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}
