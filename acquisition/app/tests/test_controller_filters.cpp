// The filter list kept in the cabinet controller's memory pages, through the
// facade, its controller and the simulated cabinet.
#include "AppTestUtil.h"

#include "acquisition/app/AppHome.h"
#include "acquisition/app/FilterList.h"
#include "acquisition/app/Util.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/ControllerHost.h"
#include "acquisition/hardware/tests/RecordingHub.h"
#include "acquisition/hardware/USB_Controller.h"
#include "platform/settings/SettingsStore.h"
#include "simulator/cabinet/SimCabinet.h"
#include "simulator/cabinet/SimUsbBridge.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace {

// Stands in for the user while the controller connects: message boxes are answered with OK at
// once, and a switch of the controller's PID is refused.
class CQuietHost : public CControllerHost
{
public:
    int MessageBox(const QString&, const QString&, unsigned) override { return kIdOk; }
    bool SwitchControllerPid(const QString&) override { return false; }
};

// Joins a real CCarte to a simulated cabinet through a simulated USB bridge, so the filter list
// travels the same path as with a device. Nothing is connected until a test calls Connect with the
// firmware it wants.
class ControllerFilterTest : public ::testing::Test
{
protected:
    CAppTestFolders folders;
    CQuietHost host;
    std::shared_ptr<simcabinet::CSimUsbBridge> bridge;
    std::shared_ptr<usbbridge::CUsbBridge> previous;
    std::shared_ptr<simcabinet::CSimCabinet> sim;
    CRecordingHub hub; // a camera with an empty information block: board id 40
    std::unique_ptr<CCarte> cabinet;

    // The order matters: the bridge, the host and the attached cabinet must be in place before
    // CCarte is built, because its controller is expected to be there as soon as the constructor
    // returns.
    void Connect(simcabinet::SFirmware firmware)
    {
        bridge = std::make_shared<simcabinet::CSimUsbBridge>();
        previous = usbbridge::InstallBridge(bridge);
        SetControllerHost(&host);
        sim = std::make_shared<simcabinet::CSimCabinet>(firmware);
        bridge->Attach(sim);
        cabinet = std::make_unique<CCarte>(&hub);
        ASSERT_NE(cabinet->Board()->Controller(), nullptr);
        SetAppCabinet(cabinet.get());
    }
    void TearDown() override
    {
        // The application's cabinet pointer is cleared before the object it points to is
        // destroyed, and the host stays installed until the cabinet is gone.
        SetAppCabinet(nullptr);
        cabinet.reset();
        SetControllerHost(nullptr);
        // Without a call to Connect both pointers are null, and installing the previous bridge
        // would then put a null one in place of whatever is installed.
        if (bridge)
            usbbridge::InstallBridge(previous);
    }
};

TEST_F(ControllerFilterTest, BothFormsRoundTripThroughTheMemoryPages)
{
    Connect({5, 10, 'a'});
    ASSERT_TRUE(cabinet->HasLightingControl());
    ASSERT_EQ(cabinet->GetFilterSlotCount(), 6);
    EXPECT_FALSE(cabinet->IsFilterTableDefined());

    CListFilter former;
    former.BuildDefaultList(6);
    bool ok = false;
    former.WriteToController(ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(cabinet->IsFilterTableDefined());
    EXPECT_EQ(sim->pages[1][0], 0);
    // The sixth entry lies in page 6, its name starting at byte 1. The name must end with a zero
    // byte, since the QByteArray is built from a plain pointer and reads up to that byte.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(sim->pages[6].data() + 1)), QByteArray("Chemiluminescence"));
    CListFilter back;
    // The second argument chooses the form to read: true for the former one with names, false for
    // the one with filter ids, as in the second half of the test.
    back.ReadFromController(ok, true);
    ASSERT_TRUE(ok);
    ASSERT_EQ(back.GetCount(), 6);
    EXPECT_EQ(back.GetAt(0)->m_name, QStringLiteral("Ethidium Bromide (F590)"));
    EXPECT_EQ(back.GetAt(5)->m_position, 5);

    CListFilter ids;
    ids.SetIdForm(true);
    ids.BuildDefaultList(6);
    ids.WriteToController(ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(cabinet->IsFilterIndexDefined());
    // In the id form the sixth entry lies in page 16, apart from the pages of the former form:
    // position 5 in byte 0 and filter id 11 in byte 1, the same values that are read back below.
    EXPECT_EQ(sim->pages[16][0], 5);
    EXPECT_EQ(sim->pages[16][1], 11);
    CListFilter read;
    read.ReadFromController(ok, false);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(read.IsIdForm());
    ASSERT_EQ(read.GetCount(), 6);
    EXPECT_EQ(read.GetAt(0)->m_filterId, 1);
    EXPECT_EQ(read.GetAt(5)->m_filterId, 11);
}

TEST_F(ControllerFilterTest, HomeKeepsTheListInTheController)
{
    Connect({5, 10, 'a'});
    // The working folder has to exist, or the missing FilterList.lst checked below would prove
    // nothing: the home could have failed to write it instead of choosing the controller.
    QDir().mkpath(GetFixedFolder(FixedFolder::Program) + QStringLiteral("/working"));
    const QString ini = folders.Path() + QStringLiteral("/s.ini");
    {
        CAppHome home(std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(ini)));
        home.m_languages.SetSystemLanguages({0, 0, 0, 0});
        ASSERT_TRUE(home.StartUp());
        EXPECT_EQ(home.m_filters.GetCount(), 6);
        home.ShutDown();
    }
    EXPECT_TRUE(cabinet->IsFilterTableDefined());
    EXPECT_FALSE(QFileInfo::exists(CUtil::BuildWorkingPath(QStringLiteral("FilterList.lst"))));
    // The user renames position 2; the next start reads it back from the controller.
    ASSERT_TRUE(cabinet->WriteFilterSlot(3, 2, QStringLiteral("SYBR Green")));
    CAppHome home(std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(ini)));
    home.m_languages.SetSystemLanguages({0, 0, 0, 0});
    ASSERT_TRUE(home.StartUp());
    // Filter numbers count from 1 and positions from 0, so filter 3 is the entry written at
    // position 2.
    EXPECT_EQ(home.m_filters.GetFilterName(3), QStringLiteral("SYBR Green"));
}

TEST_F(ControllerFilterTest, OldFirmwareKeepsNoDefinitions)
{
    Connect({2, 71, 'a'});
    EXPECT_FALSE(cabinet->HasLightingControl());
    int position = 0;
    QString name;
    EXPECT_FALSE(cabinet->ReadFilterSlot(1, position, name));
    EXPECT_FALSE(cabinet->WriteFilterSlot(1, 0, QStringLiteral("x")));
    CListFilter list;
    // Starts as true so that the check shows ReadFromController clearing it, not just leaving it
    // alone.
    bool ok = true;
    list.ReadFromController(ok, true);
    EXPECT_FALSE(ok);
    EXPECT_EQ(list.GetCount(), 0);
}

} // namespace
