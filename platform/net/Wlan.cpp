/*
 * Answers WLAN queries by running nmcli and parsing its terse output into interfaces, networks and
 * profile XML. WlanService() hands out the installed service, creating the nmcli one when there is
 * none; its methods pass argument lists to the ToolRunner, and the text that comes back goes
 * through Lines and SplitTerseLine. Results are not cached, so a query starts the tool afresh and,
 * with RunTool, blocks the calling thread until the tool ends or times out. The installed pointer
 * is shared by the whole process without a lock.
 */
#include "platform/net/Wlan.h"

#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace oz::net {

namespace {

const char kTool[] = "nmcli";

// Can block for about 21 seconds at worst: 5 to start, 15 to finish and 1 after a kill. output may
// hold text even when the result is false, since it is read before the exit code is checked.
bool RunTool(const QStringList& arguments, QByteArray& output)
{
    const QString tool = QStandardPaths::findExecutable(QString::fromLatin1(kTool));
    if (tool.isEmpty())
        return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The parsers compare fixed words such as "wifi", so the tool must not translate its output.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    process.start(tool, arguments);
    if (!process.waitForStarted(5000) || !process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QList<QByteArray> Lines(const QByteArray& output)
{
    QList<QByteArray> lines;
    for (QByteArray line : output.split('\n')) {
        while (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

void SecurityOf(const QString& security, WlanNetwork& network)
{
    const QString s = security.trimmed().toUpper();
    network.securityEnabled = !(s.isEmpty() || s == QLatin1String("--"));
    const bool enterprise = s.contains(QLatin1String("802.1X"));
    // WPA2 and WPA3 are tested first because both contain "WPA": "WPA1 WPA2" gives kAuthRsnaPsk
    // and "WPA2 802.1X" gives kAuthRsna. "WEP" falls through to kAuthOpen with securityEnabled
    // true.
    if (s.contains(QLatin1String("WPA2")) || s.contains(QLatin1String("WPA3")))
        network.authAlgorithm = enterprise ? kAuthRsna : kAuthRsnaPsk;
    else if (s.contains(QLatin1String("WPA")))
        network.authAlgorithm = enterprise ? kAuthWpa : kAuthWpaPsk;
    else
        network.authAlgorithm = kAuthOpen;
}

QString XmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

class CNetworkManagerWlan : public IWlanService
{
public:
    explicit CNetworkManagerWlan(ToolRunner run) : m_run(std::move(run)) {}

    bool Available() override
    {
        QByteArray out;
        return m_run({QStringLiteral("--version")}, out);
    }

    uint32_t OpenHandle(uint32_t clientVersion, uint32_t& negotiatedVersion) override
    {
        negotiatedVersion = 0;
        if (!Available())
            return kWlanNotSupported;
        negotiatedVersion = std::min<uint32_t>(clientVersion, 2);
        return kWlanOk;
    }

    uint32_t EnumInterfaces(std::vector<WlanInterface>& interfaces) override
    {
        interfaces.clear();
        QByteArray out;
        if (!m_run({QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("DEVICE,TYPE"), QStringLiteral("device"),
                    QStringLiteral("status")},
                   out))
            return kWlanFailure;
        for (const QByteArray& line : Lines(out)) {
            const QStringList f = SplitTerseLine(line);
            // The exact match leaves out other types such as "wifi-p2p". The device name serves as
            // both id and description, and GetAvailableNetworkList passes the id on as the ifname
            // argument.
            if (f.size() >= 2 && f[1] == QLatin1String("wifi"))
                interfaces.push_back({f[0], f[0]});
        }
        return kWlanOk;
    }

    // A listed network yields one entry per stored profile with its SSID, then one without a
    // profile: "*:Home:72:WPA2" with two profiles for Home gives three entries. Lines are not
    // merged by SSID. If the profiles cannot be read, the plain entries still come back with
    // kWlanOk.
    uint32_t GetAvailableNetworkList(const QString& interfaceId, std::vector<WlanNetwork>& networks) override
    {
        networks.clear();
        QByteArray out;
        if (!m_run({QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("IN-USE,SSID,SIGNAL,SECURITY"),
                    QStringLiteral("device"), QStringLiteral("wifi"), QStringLiteral("list"), QStringLiteral("ifname"),
                    interfaceId},
                   out))
            return kWlanFailure;
        const std::vector<Profile> profiles = Profiles(interfaceId);
        for (const QByteArray& line : Lines(out)) {
            const QStringList f = SplitTerseLine(line);
            // A hidden network has an empty SSID, which would match a profile whose own SSID could
            // not be read.
            if (f.size() < 4 || f[1].isEmpty())
                continue;
            WlanNetwork plain;
            plain.ssid = f[1].toUtf8().left(32);
            plain.signalQuality = uint32_t(std::clamp(f[2].toInt(), 0, 100));
            SecurityOf(f[3], plain);
            for (const Profile& p : profiles) {
                if (p.ssid != plain.ssid)
                    continue;
                WlanNetwork stored = plain;
                stored.profileName = p.name;
                stored.flags = kNetworkHasProfile | (p.active ? kNetworkConnected : 0);
                networks.push_back(stored);
            }
            networks.push_back(plain);
        }
        return kWlanOk;
    }

    // interfaceId plays no part, as the profile is looked up by name alone. A failed run, whatever
    // its cause, gives kWlanNotFound and leaves xml empty.
    uint32_t GetProfile(const QString& interfaceId, const QString& profileName, QString& xml) override
    {
        xml.clear();
        QByteArray out;
        if (profileName.isEmpty() ||
            !m_run({QStringLiteral("-t"), QStringLiteral("-f"),
                    QStringLiteral("802-11-wireless.ssid,802-11-wireless.mode,802-11-wireless-security.key-mgmt"),
                    QStringLiteral("connection"), QStringLiteral("show"), QStringLiteral("id"), profileName},
                   out))
            return kWlanNotFound;
        QString ssid, mode, keyManagement;
        for (const QByteArray& line : Lines(out)) {
            const QStringList f = SplitTerseLine(line);
            if (f.size() < 2)
                continue;
            if (f[0] == QLatin1String("802-11-wireless.ssid"))
                ssid = f[1];
            else if (f[0] == QLatin1String("802-11-wireless.mode"))
                mode = f[1];
            else if (f[0] == QLatin1String("802-11-wireless-security.key-mgmt"))
                keyManagement = f[1];
        }
        (void)interfaceId;
        // The open, unencrypted values stay when no key management is reported. "sae" shares the
        // WPA2PSK answer with "wpa-psk"; "none" is the tool's word for WEP, so there only the
        // encryption changes.
        QString authentication = QStringLiteral("open"), encryption = QStringLiteral("none");
        if (keyManagement == QLatin1String("wpa-psk") || keyManagement == QLatin1String("sae")) {
            authentication = QStringLiteral("WPA2PSK");
            encryption = QStringLiteral("AES");
        } else if (keyManagement == QLatin1String("wpa-eap")) {
            authentication = QStringLiteral("WPA2");
            encryption = QStringLiteral("AES");
        } else if (keyManagement == QLatin1String("none")) {
            encryption = QStringLiteral("WEP");
        }
        // The single arg() call fills the places in one pass, so a profile named "%2" is kept as
        // text; chained calls would replace it. The profile name and SSID are free text and need
        // escaping; the other values are fixed words.
        xml = QStringLiteral("<?xml version=\"1.0\"?>\r\n"
                             "<WLANProfile>\r\n"
                             "\t<name>%1</name>\r\n"
                             "\t<SSIDConfig>\r\n\t\t<SSID>\r\n\t\t\t<name>%2</name>\r\n\t\t</SSID>\r\n\t</SSIDConfig>\r\n"
                             "\t<connectionType>%3</connectionType>\r\n"
                             "\t<connectionMode>auto</connectionMode>\r\n"
                             "\t<MSM>\r\n\t\t<security>\r\n\t\t\t<authEncryption>\r\n"
                             "\t\t\t\t<authentication>%4</authentication>\r\n"
                             "\t\t\t\t<encryption>%5</encryption>\r\n"
                             "\t\t\t\t<useOneX>%6</useOneX>\r\n"
                             "\t\t\t</authEncryption>\r\n\t\t</security>\r\n\t</MSM>\r\n"
                             "</WLANProfile>\r\n")
                  .arg(XmlEscaped(profileName), XmlEscaped(ssid),
                       mode == QLatin1String("adhoc") ? QStringLiteral("IBSS") : QStringLiteral("ESS"), authentication,
                       encryption,
                       keyManagement == QLatin1String("wpa-eap") ? QStringLiteral("true") : QStringLiteral("false"));
        return kWlanOk;
    }

    QString ReasonCodeToString(uint32_t reason) override
    {
        return reason ? QStringLiteral("Reason %1").arg(reason) : QString();
    }

    void CloseHandle() override {}

private:
    // ssid stays empty when the profile's detail could not be read, and then matches no network.
    // active means in use on the interface asked for; a profile in use on another one has it
    // false.
    struct Profile
    {
        QString name;
        QByteArray ssid;
        bool active = false;
    };

    // Costs one run to list the profiles and one more for each wireless profile, whose SSID is
    // asked for separately: five wireless profiles take six runs.
    std::vector<Profile> Profiles(const QString& interfaceId)
    {
        std::vector<Profile> profiles;
        QByteArray out;
        if (!m_run({QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("NAME,TYPE,DEVICE"),
                    QStringLiteral("connection"), QStringLiteral("show")},
                   out))
            return profiles;
        for (const QByteArray& line : Lines(out)) {
            const QStringList f = SplitTerseLine(line);
            if (f.size() < 3 || f[1] != QLatin1String("802-11-wireless"))
                continue;
            Profile p{f[0], QByteArray(), f[2] == interfaceId};
            QByteArray detail;
            if (m_run({QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("802-11-wireless.ssid"),
                       QStringLiteral("connection"), QStringLiteral("show"), QStringLiteral("id"), p.name},
                      detail))
                for (const QByteArray& d : Lines(detail)) {
                    const QStringList g = SplitTerseLine(d);
                    if (g.size() >= 2 && g[0] == QLatin1String("802-11-wireless.ssid"))
                        p.ssid = g[1].toUtf8();
                }
            profiles.push_back(p);
        }
        return profiles;
    }

    ToolRunner m_run;
};

std::shared_ptr<IWlanService>& Installed()
{
    static std::shared_ptr<IWlanService> service;
    return service;
}

} // namespace

// Reads "Home\:5G:72" as "Home:5G" and "72". Bytes are gathered and decoded per field, so a
// multi-byte character stays whole. An empty line still gives one empty field, and a line may have
// fewer fields than asked for, so callers check the count before indexing.
QStringList SplitTerseLine(const QByteArray& line)
{
    QStringList fields;
    QByteArray field;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            field += line[++i];
        } else if (c == ':') {
            fields << QString::fromUtf8(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields << QString::fromUtf8(field);
    return fields;
}

QString WlanResultText(uint32_t code)
{
    switch (code) {
    case kWlanOk: return QStringLiteral("The operation completed successfully.");
    case kWlanNotFound: return QStringLiteral("Element not found.");
    case kWlanNotSupported: return QStringLiteral("The request is not supported.");
    default: return QStringLiteral("The network manager could not complete the operation.");
    }
}

// The reference stays valid only while a shared_ptr holds the service; once InstallWlanService
// replaces it, that depends on the caller keeping the returned pointer.
IWlanService& WlanService()
{
    auto& service = Installed();
    if (!service)
        service = MakeNetworkManagerWlanService(&RunTool);
    return *service;
}

// The result is null when no service existed yet. Passing it back restores the earlier state in
// either case, since null makes WlanService() build the default on its next call.
std::shared_ptr<IWlanService> InstallWlanService(std::shared_ptr<IWlanService> service)
{
    auto previous = Installed();
    Installed() = std::move(service);
    return previous;
}

std::shared_ptr<IWlanService> MakeNetworkManagerWlanService(ToolRunner run)
{
    return std::make_shared<CNetworkManagerWlan>(std::move(run));
}

NetworkCentre NetworkCentreProgram()
{
    return {QStringLiteral("nm-connection-editor"), {}};
}

} // namespace oz::net
