#pragma once
// The wireless networks the computer sees, in the shape of the platform's
// WLAN functions: open a client, list the WLAN interfaces, list the networks
// one interface sees (one entry per network and per stored profile of it),
// read a stored profile as XML, and the text of a reason code.
//
// The default service asks the system's network manager through its command
// line tool (nmcli, run with an argument list, never through a shell). Where
// the tool is missing, Available() is false and every operation fails, as the
// platform's functions do when their library is missing. Tests install a
// double with scripted networks (InstallWlanService).
//
// The profile XML holds the network's name, its SSID, the connection type and
// mode and the authentication and encryption kinds; it never holds a key.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace oz::net {

// Authentication algorithms, as the platform numbers them.
constexpr uint32_t kAuthOpen = 1, kAuthSharedKey = 2, kAuthWpa = 3, kAuthWpaPsk = 4, kAuthWpaNone = 5,
                   kAuthRsna = 6, kAuthRsnaPsk = 7, kAuthIhvStart = 0x80000000u, kAuthIhvEnd = 0xFFFFFFFFu;
// Flags of a network entry.
constexpr uint32_t kNetworkConnected = 0x1, kNetworkHasProfile = 0x2;
// Result codes.
constexpr uint32_t kWlanOk = 0, kWlanNotFound = 1168, kWlanNotSupported = 50, kWlanFailure = 1359;

struct WlanInterface
{
    QString id;
    QString description;
};

struct WlanNetwork
{
    QString profileName;      // empty when the entry has no stored profile
    QByteArray ssid;          // at most 32 bytes
    uint32_t signalQuality = 0;  // 0 to 100
    bool securityEnabled = false;
    uint32_t authAlgorithm = kAuthOpen;
    uint32_t flags = 0;
};

class IWlanService
{
public:
    virtual ~IWlanService() = default;
    // The platform's functions are there at all.
    virtual bool Available() = 0;
    // Opens a client: result code, the negotiated version.
    virtual uint32_t OpenHandle(uint32_t clientVersion, uint32_t& negotiatedVersion) = 0;
    virtual uint32_t EnumInterfaces(std::vector<WlanInterface>& interfaces) = 0;
    virtual uint32_t GetAvailableNetworkList(const QString& interfaceId, std::vector<WlanNetwork>& networks) = 0;
    virtual uint32_t GetProfile(const QString& interfaceId, const QString& profileName, QString& xml) = 0;
    // Empty for reason 0.
    virtual QString ReasonCodeToString(uint32_t reason) = 0;
    virtual void CloseHandle() = 0;
};

IWlanService& WlanService();
// Installs a service (null: the default again) and returns the one before.
std::shared_ptr<IWlanService> InstallWlanService(std::shared_ptr<IWlanService> service);

// The network-manager service, running the tool through run (program
// arguments in, standard output out; false when the tool cannot run).
using ToolRunner = std::function<bool(const QStringList& arguments, QByteArray& output)>;
std::shared_ptr<IWlanService> MakeNetworkManagerWlanService(ToolRunner run);

// The fields of one line of the tool's terse output (fields split at ':',
// "\:" and "\\" unescaped).
QStringList SplitTerseLine(const QByteArray& line);
// A system message text for a result code.
QString WlanResultText(uint32_t code);

// The system's network centre, which the user manages stored profiles in.
struct NetworkCentre
{
    QString program;
    QStringList arguments;
};
NetworkCentre NetworkCentreProgram();

} // namespace oz::net
