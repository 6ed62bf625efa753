/*
 * Judges, stores and parses the connection values of a PACS. load() and save() share the same keys
 * under one settings group, and the program-settings pair runs them on the user's ini file. load()
 * takes over what is stored without refusing it, so a caller asks problem() before connecting.
 * parseAddress() instead checks first and changes the object only when the whole text fits.
 */
#include "workspace/pacs/PacsSettings.h"

#include <QFileInfo>
#include <QSettings>

namespace {

// QSettings can be neither copied nor moved; returning it by value relies on C++17 building it
// directly in the caller's variable.
QSettings programSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velmaris"),
                     QStringLiteral("tarnwick"));
}

} // namespace

bool PacsSettings::isSet() const
{
    return !peerAeTitle.isEmpty() && !host.isEmpty();
}

// The checks run in order and the first that fails is the one told. The host is only tested for
// being filled in, not looked up.
QString PacsSettings::problem() const
{
    if (!isSet())
        return tr("未设置PACS：请在“PACS 设置…”中填写PACS的AE名称、地址和端口");
    if (!isValidAeTitle(ownAeTitle))
        return tr("本机AE名称“%1”不合DICOM的规定（1到16个可打印ASCII字符）").arg(ownAeTitle);
    if (!isValidAeTitle(peerAeTitle))
        return tr("PACS的AE名称“%1”不合DICOM的规定（1到16个可打印ASCII字符）").arg(peerAeTitle);
    if (port == 0)
        return tr("PACS的端口不能为0");
    if (retrieveByMove && ownPort == 0)
        return tr("以C-MOVE取回时本机的接收端口不能为0");
    // An empty path is no file either, so TLS without trusted certificates is refused here. Only
    // the file's existence is tested, not its content.
    if (tls && !QFileInfo(tlsTrustedCertificates).isFile())
        return tr("TLS要一个所信任的证书文件（PEM）");
    // The own certificate is optional: while its path is empty the key's path is not looked at,
    // but once it is set both files must exist.
    if (tls && !tlsCertificate.isEmpty()
        && (!QFileInfo(tlsCertificate).isFile() || !QFileInfo(tlsPrivateKey).isFile()))
        return tr("TLS的本机证书和私钥须是两个存在的文件（PEM）");
    if (tls && retrieveByMove)
        return tr("以C-MOVE取回不能用TLS");
    if (connectTimeout < 1 || answerTimeout < 1)
        return tr("等待时间至少为1秒");
    return QString();
}

// A missing key keeps the member's default, such as port 104.
PacsSettings PacsSettings::load(QSettings &settings)
{
    PacsSettings s;
    settings.beginGroup(QStringLiteral("pacs"));
    s.ownAeTitle = settings.value(QStringLiteral("ownAeTitle"), s.ownAeTitle).toString();
    s.peerAeTitle = settings.value(QStringLiteral("peerAeTitle"), s.peerAeTitle).toString();
    s.host = settings.value(QStringLiteral("host"), s.host).toString();
    // Read wider than 16 bits so that a stored 70000 becomes 0, which problem() refuses, instead
    // of wrapping round to 4464.
    const uint port = settings.value(QStringLiteral("port"), s.port).toUInt();
    s.port = port <= 65535 ? quint16(port) : 0;
    s.connectTimeout = settings.value(QStringLiteral("connectTimeout"), s.connectTimeout).toInt();
    s.answerTimeout = settings.value(QStringLiteral("answerTimeout"), s.answerTimeout).toInt();
    s.retrieveByMove = settings.value(QStringLiteral("retrieveByMove"), s.retrieveByMove).toBool();
    const uint ownPort = settings.value(QStringLiteral("ownPort"), s.ownPort).toUInt();
    s.ownPort = ownPort <= 65535 ? quint16(ownPort) : 0;
    s.tls = settings.value(QStringLiteral("tls"), s.tls).toBool();
    s.tlsTrustedCertificates = settings.value(QStringLiteral("tlsTrustedCertificates")).toString();
    s.tlsCertificate = settings.value(QStringLiteral("tlsCertificate")).toString();
    s.tlsPrivateKey = settings.value(QStringLiteral("tlsPrivateKey")).toString();
    settings.endGroup();
    return s;
}

void PacsSettings::save(QSettings &settings) const
{
    settings.beginGroup(QStringLiteral("pacs"));
    settings.setValue(QStringLiteral("ownAeTitle"), ownAeTitle);
    settings.setValue(QStringLiteral("peerAeTitle"), peerAeTitle);
    settings.setValue(QStringLiteral("host"), host);
    settings.setValue(QStringLiteral("port"), uint(port));
    settings.setValue(QStringLiteral("connectTimeout"), connectTimeout);
    settings.setValue(QStringLiteral("answerTimeout"), answerTimeout);
    settings.setValue(QStringLiteral("retrieveByMove"), retrieveByMove);
    settings.setValue(QStringLiteral("ownPort"), uint(ownPort));
    settings.setValue(QStringLiteral("tls"), tls);
    settings.setValue(QStringLiteral("tlsTrustedCertificates"), tlsTrustedCertificates);
    settings.setValue(QStringLiteral("tlsCertificate"), tlsCertificate);
    settings.setValue(QStringLiteral("tlsPrivateKey"), tlsPrivateKey);
    settings.endGroup();
}

PacsSettings PacsSettings::loadFromProgramSettings()
{
    QSettings settings = programSettings();
    return load(settings);
}

// The local QSettings writes its pending changes to the file as it is destroyed on return.
void PacsSettings::saveToProgramSettings() const
{
    QSettings settings = programSettings();
    save(settings);
}

// Splits at the first @ and the last colon, so a host may hold colons itself: AET@::1:104 gives
// the title AET, the host ::1 and the port 104.
bool PacsSettings::parseAddress(const QString &text, QString *why)
{
    const int at = text.indexOf(QLatin1Char('@'));
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const uint number = colon > at ? text.mid(colon + 1).toUInt(&portOk) : 0;
    const QString title = at > 0 ? text.left(at) : QString();
    const QString address = colon > at ? text.mid(at + 1, colon - at - 1) : QString();
    // An @ at position 0 means an empty title, and a colon right behind the @ an empty host, as in
    // AET@:104. portOk stays false when no colon follows the @.
    if (at <= 0 || colon <= at + 1 || !portOk || number == 0 || number > 65535 || !isValidAeTitle(title)) {
        if (why)
            *why = tr("PACS须写成 AE名称@地址:端口（例如 ORTHANC@127.0.0.1:4242），而不是“%1”").arg(text);
        return false;
    }
    // Assigned only after every test has passed, so a refused text leaves the earlier server in
    // place.
    peerAeTitle = title;
    host = address;
    port = quint16(number);
    return true;
}

bool PacsSettings::isValidAeTitle(const QString &title)
{
    if (title.isEmpty() || title.size() > 16 || title.trimmed().isEmpty())
        return false;
    for (const QChar c : title) {
        // The range runs from the space to the tilde, so inner spaces pass. The backslash is left
        // out because DICOM uses it to separate values.
        if (c.unicode() < 0x20 || c.unicode() > 0x7e || c == QLatin1Char('\\'))
            return false;
    }
    return true;
}
