// The network-manager WLAN service over scripted tool output: interfaces,
// networks with their stored profiles, the profile XML (never a key), and a
// missing tool.
#include "platform/net/Wlan.h"

#include <QMap>

#include <gtest/gtest.h>

using oz::net::WlanInterface;
using oz::net::WlanNetwork;

namespace {

// Answers each command line (arguments joined by blanks) with its scripted output.
oz::net::ToolRunner ScriptedTool(QMap<QString, QByteArray> answers, QStringList* asked = nullptr)
{
    // The answers are captured by value, so the runner can outlive the caller's map. The list
    // behind asked is only pointed to and must live as long as the runner.
    return [answers, asked](const QStringList& arguments, QByteArray& output) {
        const QString key = arguments.join(QLatin1Char(' '));
        if (asked)
            asked->append(key);
        // A command that is not scripted fails like a tool that can't be run, and output is left
        // alone. It has already been recorded in asked by then.
        if (!answers.contains(key))
            return false;
        output = answers.value(key);
        return true;
    };
}

// The keys must match the service's arguments exactly, order and field lists included; a changed
// query finds no answer and looks like a failing tool. In the tool's terse output a colon inside a
// value is written with a backslash, so the network Unit:7 also tests the unescaping.
QMap<QString, QByteArray> LabTool()
{
    return {
        {QStringLiteral("--version"), "nmcli tool, version 1.42\n"},
        {QStringLiteral("-t -f DEVICE,TYPE device status"), "eth0:ethernet\nwlan0:wifi\nlo:loopback\n"},
        {QStringLiteral("-t -f IN-USE,SSID,SIGNAL,SECURITY device wifi list ifname wlan0"),
         "*:Unit\\:7:82:WPA2\n :Guest:40:\n :Office:55:WPA1 WPA2 802.1X\n :Old:20:WPA1\n"},
        {QStringLiteral("-t -f NAME,TYPE,DEVICE connection show"),
         "Unit link:802-11-wireless:wlan0\nWired:802-3-ethernet:eth0\n"},
        {QStringLiteral("-t -f 802-11-wireless.ssid connection show id Unit link"), "802-11-wireless.ssid:Unit\\:7\n"},
        {QStringLiteral("-t -f 802-11-wireless.ssid,802-11-wireless.mode,802-11-wireless-security.key-mgmt "
                        "connection show id Unit link"),
         "802-11-wireless.ssid:Unit\\:7\n802-11-wireless.mode:infrastructure\n"
         "802-11-wireless-security.key-mgmt:wpa-psk\n"},
    };
}

} // namespace

TEST(NetworkManagerWlan, ListsInterfacesNetworksAndProfiles)
{
    auto wlan = oz::net::MakeNetworkManagerWlanService(ScriptedTool(LabTool()));
    ASSERT_TRUE(wlan->Available());
    uint32_t version = 0;
    EXPECT_EQ(wlan->OpenHandle(1, version), oz::net::kWlanOk);
    // The version handed back is the one asked for.
    EXPECT_EQ(version, 1u);
    std::vector<WlanInterface> interfaces;
    ASSERT_EQ(wlan->EnumInterfaces(interfaces), oz::net::kWlanOk);
    // Of the three scripted devices only the one of type wifi counts as an interface.
    ASSERT_EQ(interfaces.size(), 1u);
    EXPECT_EQ(interfaces[0].id, QStringLiteral("wlan0"));

    std::vector<WlanNetwork> networks;
    ASSERT_EQ(wlan->GetAvailableNetworkList(QStringLiteral("wlan0"), networks), oz::net::kWlanOk);
    // The unit's network comes twice: with its stored (connected) profile and without.
    ASSERT_EQ(networks.size(), 5u);
    // The profile is called "Unit link" but its network is "Unit:7", so the two can be joined only
    // through the SSID stored in the profile, not through the names.
    EXPECT_EQ(networks[0].ssid, QByteArray("Unit:7"));
    EXPECT_EQ(networks[0].profileName, QStringLiteral("Unit link"));
    EXPECT_EQ(networks[0].flags, oz::net::kNetworkHasProfile | oz::net::kNetworkConnected);
    EXPECT_EQ(networks[1].ssid, QByteArray("Unit:7"));
    EXPECT_TRUE(networks[1].profileName.isEmpty());
    EXPECT_EQ(networks[1].flags, 0u);
    EXPECT_EQ(networks[0].signalQuality, 82u);

    struct Expect { const char* ssid; bool secured; uint32_t algorithm; };
    // An empty security field means an open network. WPA2 alone gives the pre-shared-key form of
    // RSNA, WPA1 alone that of WPA, and 802.1X beside WPA1 and WPA2 gives RSNA without a
    // pre-shared key.
    const Expect security[] = {{"Unit:7", true, oz::net::kAuthRsnaPsk},
                               {"Guest", false, oz::net::kAuthOpen},
                               {"Office", true, oz::net::kAuthRsna},
                               {"Old", true, oz::net::kAuthWpaPsk}};
    for (const Expect& e : security) {
        // The first match is taken, so for Unit:7 the entry with the stored profile is the one
        // checked.
        auto it = std::find_if(networks.begin(), networks.end(), [&](const WlanNetwork& n) { return n.ssid == e.ssid; });
        ASSERT_NE(it, networks.end()) << e.ssid;
        EXPECT_EQ(it->securityEnabled, e.secured) << e.ssid;
        EXPECT_EQ(it->authAlgorithm, e.algorithm) << e.ssid;
    }

    QString xml;
    ASSERT_EQ(wlan->GetProfile(QStringLiteral("wlan0"), QStringLiteral("Unit link"), xml), oz::net::kWlanOk);
    // The name in the XML is the network's SSID, not the name the profile was asked for by.
    EXPECT_TRUE(xml.contains(QStringLiteral("<name>Unit:7</name>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<authentication>WPA2PSK</authentication>")));
    // Neither element that could carry a key may appear in the XML.
    EXPECT_FALSE(xml.contains(QStringLiteral("keyMaterial")));
    EXPECT_FALSE(xml.contains(QStringLiteral("sharedKey")));
    EXPECT_EQ(wlan->GetProfile(QStringLiteral("wlan0"), QStringLiteral("Nobody"), xml), oz::net::kWlanNotFound);
    // The string still held the profile read before, so a failed look-up must clear it.
    EXPECT_TRUE(xml.isEmpty());
}

// With nothing scripted, each command fails. The version starts at 7 and the list with one entry,
// so the checks show that failing calls reset their outputs instead of leaving old values behind.
TEST(NetworkManagerWlan, MissingToolBehavesAsAMissingLibrary)
{
    auto wlan = oz::net::MakeNetworkManagerWlanService(ScriptedTool({}));
    EXPECT_FALSE(wlan->Available());
    uint32_t version = 7;
    EXPECT_NE(wlan->OpenHandle(1, version), oz::net::kWlanOk);
    EXPECT_EQ(version, 0u);
    std::vector<WlanInterface> interfaces{{QStringLiteral("x"), QString()}};
    EXPECT_NE(wlan->EnumInterfaces(interfaces), oz::net::kWlanOk);
    EXPECT_TRUE(interfaces.empty());
}

TEST(NetworkManagerWlan, TerseLinesUnescape)
{
    // The escaped colon stays in the first field and the doubled backslash becomes one in the
    // second. The two colons at the end leave two empty fields, which makes four in all.
    EXPECT_EQ(oz::net::SplitTerseLine("a\\:b:c\\\\d::"),
              (QStringList{QStringLiteral("a:b"), QStringLiteral("c\\d"), QString(), QString()}));
    // An empty line is one empty field, not an empty list.
    EXPECT_EQ(oz::net::SplitTerseLine(""), QStringList{QString()});
}
