// The wireless link dialog over a scripted WLAN service: the scan folds the
// entries of one network into one row, the security texts, the export's
// refusals, the profile written beside the chosen file, and the network
// centre on newer systems.
#include "acquisition/hardware/UnitEnv.h"
#include "acquisition/hardware/WifiDialog.h"
#include "platform/resources/Resources.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include <gtest/gtest.h>

using oz::net::WlanInterface;
using oz::net::WlanNetwork;

namespace {

// Runs the wireless dialog on an in-memory WLAN service whose networks, profile and result codes
// the tests set directly. The fixture installs that service and a scripted file dialog before the
// dialog is made, then puts the earlier ones back after it is gone. A scan command carries the
// scripted entries through the dialog's library into its list, and an export command works from
// the selected row. Results are read from the list, the recorded message boxes, file requests and
// started programs, and the files on disk. Since the fixture and the dialog share the service
// object, a test can change its data between two commands.
class ScriptedWlan : public oz::net::IWlanService
{
public:
    // One switch for both Available and OpenHandle, so the two cannot disagree.
    bool available = true;
    std::vector<WlanInterface> interfaces{{QStringLiteral("wlan0"), QStringLiteral("Wireless")}};
    std::vector<WlanNetwork> networks;
    QString profileXml = QStringLiteral("<WLANProfile><name>Unit link</name></WLANProfile>");
    uint32_t profileResult = oz::net::kWlanOk;
    // Names are noted before the result is decided, so refused requests are recorded too.
    QStringList profilesAsked;

    bool Available() override { return available; }
    uint32_t OpenHandle(uint32_t, uint32_t& negotiated) override
    {
        negotiated = 2;
        return available ? oz::net::kWlanOk : oz::net::kWlanNotSupported;
    }
    uint32_t EnumInterfaces(std::vector<WlanInterface>& out) override
    {
        out = interfaces;
        return oz::net::kWlanOk;
    }
    // The interface asked for is ignored: with more than one in the list, each would report these
    // same networks.
    uint32_t GetAvailableNetworkList(const QString&, std::vector<WlanNetwork>& out) override
    {
        out = networks;
        return oz::net::kWlanOk;
    }
    // On a scripted failure the XML is emptied as well, so no text from an earlier call can pass
    // for a profile.
    uint32_t GetProfile(const QString&, const QString& name, QString& xml) override
    {
        profilesAsked << name;
        xml = profileResult == oz::net::kWlanOk ? profileXml : QString();
        return profileResult;
    }
    QString ReasonCodeToString(uint32_t) override { return QString(); }
    void CloseHandle() override {}
};

// The profile name and the flags are independent here; a caller that wants a network with a
// profile must give both the name and kNetworkHasProfile.
WlanNetwork WifiEntry(const char* ssid, const char* profile, uint32_t flags, bool secured, uint32_t algorithm,
                      uint32_t signal = 50)
{
    WlanNetwork n;
    n.ssid = ssid;
    n.profileName = QString::fromLatin1(profile);
    n.flags = flags;
    n.securityEnabled = secured;
    n.authAlgorithm = algorithm;
    n.signalQuality = signal;
    return n;
}

class WifiDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* src = std::getenv("OZ_SOURCE_DIR");
        oz::res::SetResourcesFolder(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        previous = oz::net::InstallWlanService(wlan);
        previousDialogs = oz::InstallService(dialogs);
        oz::unit::ResetEnv();
        // ResetEnv has to come first, or it would undo this override. The lambda reads the member
        // at each call, so a test may still set newer after SetUp.
        oz::unit::Env().isVistaOrLater = [this] { return newer; };
        // Two entries share the name Unit, one bare and one with a profile, so four entries should
        // give three rows.
        wlan->networks = {
            WifiEntry("Unit", "", 0, true, oz::net::kAuthRsnaPsk, 80),
            WifiEntry("Unit", "Unit link", oz::net::kNetworkHasProfile | oz::net::kNetworkConnected, true,
                      oz::net::kAuthRsnaPsk, 80),
            WifiEntry("Guest", "", 0, false, oz::net::kAuthOpen, 30),
            WifiEntry("Lab", "Lab", oz::net::kNetworkHasProfile, true, oz::net::kAuthWpaPsk, 61),
        };
    }
    void TearDown() override
    {
        // The window and the dialog go while the scripted services are still installed; only then
        // are the previous ones put back.
        if (owned && owned->GetSafeHwnd())
            owned->DestroyWindow();
        owned.reset();
        oz::net::InstallWlanService(previous);
        oz::InstallService(previousDialogs);
        // Also drops the lambda that holds this fixture's pointer, before the fixture itself is
        // destroyed.
        oz::unit::ResetEnv();
        oz::res::SetResourcesFolder(QString());
    }
    // Makes the dialog (its WLAN library binds the service then) and opens
    // it modeless so that the test can drive it.
    void Open()
    {
        owned = std::make_unique<CWifiDialog>();
        // Set before Create, because the window takes its place from this point while opening.
        owned->m_openingPoint = CPoint(600, 500);
        ASSERT_TRUE(owned->Create(CWifiDialog::IDD, nullptr));
        owned->ShowWindow(SW_SHOW);
    }
    // The five columns are name, security, signal, profile defined or not, and connected or not.
    QStringList Row(int row)
    {
        QStringList texts;
        for (int c = 0; c < 5; ++c)
            texts << owned->GetList().GetItemText(row, c);
        return texts;
    }
    void SelectRow(int row) { owned->GetList().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED); }

    oz::test::CServiceDoubles doubles;
    std::shared_ptr<ScriptedWlan> wlan = std::make_shared<ScriptedWlan>();
    std::shared_ptr<oz::test::CScriptedCommonDialogs> dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    std::shared_ptr<oz::net::IWlanService> previous;
    std::shared_ptr<oz::ICommonDialogService> previousDialogs;
    bool newer = false;
    std::unique_ptr<CWifiDialog> owned;
};

} // namespace

// With security off the text is FALSE whatever the algorithm, as the first case shows with RSNA
// PSK. The leading spaces belong to the expected texts, and a number without a text, such as 8,
// gives an empty string.
TEST(WifiSecurity, TextsOfTheAuthenticationAlgorithms)
{
    struct Case { bool enabled; uint32_t algorithm; const char* text; };
    const Case cases[] = {{false, oz::net::kAuthRsnaPsk, "FALSE"}, {true, 1, " Open"},      {true, 2, " shared key"},
                          {true, 3, " Wpa"},      {true, 4, " wpa psk"},  {true, 5, " Wpa none"},
                          {true, 6, " RSNA"},     {true, 7, " RSNA PSK"}, {true, 0x80000000u, "IHV Start"},
                          {true, 0xFFFFFFFFu, "IHV end"}, {true, 8, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(CWlanLibrary::SecurityText(c.enabled, c.algorithm), QString::fromLatin1(c.text)) << c.algorithm;
}

TEST_F(WifiDialogTest, ScanFoldsEntriesOfOneNetworkIntoOneRow)
{
    Open();
    CWifiDialog& dialog = *owned;
    // Opened centred on the point, its bottom edge on it.
    CRect r;
    dialog.GetWindowRect(&r);
    EXPECT_EQ(r.bottom, 500);
    // One pixel of tolerance, since a window of odd width cannot be centred exactly on a whole
    // pixel.
    EXPECT_LE(std::abs((r.left + r.right) / 2 - 600), 1);
    EXPECT_EQ(dialog.GetList().GetColumnCount(), 5);

    // Export before any scan finds no selected row.
    dialog.SendMessage(WM_COMMAND, CWifiDialog::IDC_EXPORT);
    EXPECT_EQ(doubles.boxes->Count(749), 1);

    dialog.SendMessage(WM_COMMAND, CWifiDialog::IDC_SCAN);
    ASSERT_EQ(dialog.GetList().GetItemCount(), 3);
    // Defined comes from the second Unit entry, as the first has no flags. The connected flag of
    // that second entry does not reach the row, which still reads Not connected.
    EXPECT_EQ(Row(0), (QStringList{QStringLiteral("Unit"), QStringLiteral(" RSNA PSK"), QStringLiteral("80"),
                                   QStringLiteral("Defined"), QStringLiteral("Not connected")}));
    EXPECT_EQ(Row(1), (QStringList{QStringLiteral("Guest"), QStringLiteral("FALSE"), QStringLiteral("30"),
                                   QStringLiteral("Not defined"), QStringLiteral("Not connected")}));
    EXPECT_EQ(Row(2)[1], QStringLiteral(" wpa psk"));
    // The index counts the service's entries, not the list's rows: Unit gives 1, its second entry
    // with the profile, and Guest gives 2 although it stands in row 1. An unknown name gives -1.
    EXPECT_EQ(dialog.GetLibrary().FindNetworkIndex(QStringLiteral("Unit")), 1);
    EXPECT_EQ(dialog.GetLibrary().FindNetworkIndex(QStringLiteral("Guest")), 2);
    EXPECT_EQ(dialog.GetLibrary().FindNetworkIndex(QStringLiteral("None")), -1);
    if (std::getenv("OZ_SAVE_CAPTURES"))
        oz::test::CWindowDriver::SaveCapture(&dialog, QDir(QString::fromLocal8Bit(std::getenv("OZ_SAVE_CAPTURES")))
                                                          .filePath(QStringLiteral("wifi_dialog.png")));

    // A second scan starts afresh.
    wlan->networks.resize(1);
    // Only the first Unit entry is left, so a row kept from the first scan would show up in the
    // count. The new list starts with nothing selected.
    dialog.SendMessage(WM_COMMAND, CWifiDialog::IDC_SCAN);
    EXPECT_EQ(dialog.GetList().GetItemCount(), 1);
    EXPECT_EQ(dialog.GetSelectedRow(), -1);
}

TEST_F(WifiDialogTest, ExportWritesTheProfileBesideTheChosenFile)
{
    QTemporaryDir dir;
    // The connected network with a profile (its row folded "Defined").
    wlan->networks[0].flags = oz::net::kNetworkConnected;
    Open();
    CWifiDialog& dialog = *owned;
    dialog.SendMessage(WM_COMMAND, CWifiDialog::IDC_SCAN);

    SelectRow(1);   // Guest: no profile
    dialog.SendMessage(WM_COMMAND, CWifiDialog::IDC_EXPORT);
    EXPECT_EQ(doubles.boxes->Count(748), 1);
    SelectRow(2);   // Lab: a profile, not connected
    dialog.SendMessage(WM_COMMAND, CWifiDialog::IDC_EXPORT);
    EXPECT_EQ(doubles.boxes->Count(746), 1);
    // Both refusals come before the file dialog is shown, so no request may have reached it.
    EXPECT_TRUE(dialogs->fileRequests.empty());

    SelectRow(0);
    // The answer has to be queued first, because the file dialog runs inside the SendMessage
    // below.
    dialogs->ChooseFile(dir.filePath(QStringLiteral("mine.xml")));
    dialog.SendMessage(WM_COMMAND, CWifiDialog::IDC_EXPORT);
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_FALSE(dialogs->fileRequests[0].open);
    EXPECT_EQ(dialogs->fileRequests[0].fileName, QStringLiteral("WifiProfile.XML"));
    // The service is asked by profile name, Unit link, and not by the network name Unit shown in
    // the row.
    EXPECT_EQ(wlan->profilesAsked, QStringList{QStringLiteral("Unit link")});
    // Only the folder of the chosen path counts: picking mine.xml writes WifiProfile.XML next to
    // it.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("mine.xml"))));
    QFile written(dir.filePath(QStringLiteral("WifiProfile.XML")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), wlan->profileXml.toLatin1());

    // A profile that cannot be read: the error box, and no file.
    written.close();
    // The file of the first export must be gone, or the check below could not show that the failed
    // one wrote nothing. It is closed beforehand because Windows does not delete a file that is
    // open.
    QFile::remove(written.fileName());
    wlan->profileResult = oz::net::kWlanNotFound;
    dialogs->ChooseFile(dir.filePath(QStringLiteral("mine.xml")));
    dialog.SendMessage(WM_COMMAND, CWifiDialog::IDC_EXPORT);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("WifiProfile.XML"))));
    ASSERT_FALSE(doubles.boxes->shown.empty());
    // The error text begins with the result code in brackets, 1168 for kWlanNotFound.
    EXPECT_TRUE(doubles.boxes->shown.back().text.startsWith(QStringLiteral("(1168) ")));
}

TEST_F(WifiDialogTest, NewerSystemsShowInstructionsAndOpenTheNetworkCentre)
{
    // Export takes another path here: it shows the instructions and starts the network centre,
    // without asking for a file or reading a profile.
    newer = true;
    Open();
    CWifiDialog& dialog = *owned;
    dialog.SendMessage(WM_COMMAND, CWifiDialog::IDC_SCAN);
    SelectRow(0);
    dialog.SendMessage(WM_COMMAND, CWifiDialog::IDC_EXPORT);
    CWnd* instructions = dialog.GetDlgItem(CWifiDialog::IDC_INSTRUCTIONS);
    ASSERT_NE(instructions, nullptr);
    EXPECT_TRUE(instructions->IsWindowVisible());
    EXPECT_TRUE(instructions->GetWindowText().startsWith(QStringLiteral("1 - Click on Manage Wireles network\r\n")));
    ASSERT_EQ(doubles.starter->started.size(), 1u);
    EXPECT_EQ(doubles.starter->started[0].program, oz::net::NetworkCentreProgram().program);
    EXPECT_TRUE(dialogs->fileRequests.empty());
    EXPECT_TRUE(wlan->profilesAsked.isEmpty());
}

TEST_F(WifiDialogTest, MissingWlanFunctionsLeaveTheListEmpty)
{
    // Has to be set before the dialog is constructed, since its library binds to the service at
    // that moment.
    wlan->available = false;
    CWifiDialog unavailable;
    unavailable.m_openingPoint = CPoint(400, 400);
    ASSERT_TRUE(unavailable.Create(CWifiDialog::IDD, nullptr));
    EXPECT_FALSE(unavailable.GetLibrary().IsLoaded());
    unavailable.SendMessage(WM_COMMAND, CWifiDialog::IDC_SCAN);
    EXPECT_EQ(unavailable.GetList().GetItemCount(), 0);
    unavailable.SendMessage(WM_COMMAND, CWifiDialog::IDC_EXPORT);
    // The empty list leaves no row to select, so export ends in the same box as an export before
    // any scan.
    EXPECT_EQ(doubles.boxes->Count(749), 1);
    // This dialog is a local and not the fixture's owned one, so TearDown would not close its
    // window.
    unavailable.DestroyWindow();
}
