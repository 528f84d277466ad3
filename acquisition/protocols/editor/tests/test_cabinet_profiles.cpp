// The protocol editor on each simulated cabinet: the real camera facade over
// the simulated controller decides which pages and controls show; every page
// is captured when OZ_CAPTURE_DIR names a folder.
#include "EditorTestEnv.h"
#include "SimCabinetEnv.h"
#include "acquisition/protocols/editor/DlgEditProtocol.h"
#include "platform/testing/WindowDriver.h"

#include <gtest/gtest.h>

namespace {

bool Visible(CWnd& parent, int id)
{
    CWnd* w = parent.GetDlgItem(id);
    return w && (w->GetStyle() & WS_VISIBLE);
}

} // namespace

TEST(EditorOnSimulatedCabinets, PagesAndControlsFollowEachCabinet)
{
    CEditorScope env;
    const QString captures = QString::fromLocal8Bit(qgetenv("OZ_CAPTURE_DIR"));
    for (const simcabinet::SCabinetProfile& profile : simcabinet::CabinetProfiles()) {
        SCOPED_TRACE(profile.name);
        CProfileCabinet cabinet(profile);
        CCarte& carte = *cabinet.carte;
        ASSERT_TRUE(carte.IsCameraReady());
        ASSERT_EQ(carte.GetCameraType(), profile.cameraType);
        ASSERT_EQ(carte.ConnectController(), profile.controller);
        const bool board = profile.controller && profile.lightBoard != 0;
        ASSERT_EQ(carte.HasLightBoard(), board);
        const int slots = !profile.controller ? 1 : profile.wheelKind == 1 ? 4 : profile.wheelKind == 2 ? 6 : 1;
        ASSERT_EQ(carte.GetFilterSlotCount(), slots);
        const int type = profile.cameraType;

        CAcqProtocol protocol;
        protocol.SetAcquisitionKind(0);
        CDlgEditProtocol dlg(&protocol, nullptr);
        ASSERT_TRUE(dlg.Create(CDlgEditProtocol::IDD, nullptr));
        dlg.ShowWindow(SW_SHOW);
        EXPECT_TRUE(Visible(dlg, CDlgEditProtocol::IDC_PAGE_SIMPLIFIED));
        EXPECT_FALSE(Visible(dlg, CDlgEditProtocol::IDC_PAGE_EXPOSURE));
        dlg.ShowAdvancedExposure(true);
        EXPECT_TRUE(Visible(dlg, CDlgEditProtocol::IDC_PAGE_EXPOSURE));
        EXPECT_TRUE(Visible(dlg, CDlgEditProtocol::IDC_PAGE_LIVE));

        CWnd& exposure = dlg.Exposure();
        const bool filterRow = board && slots >= 4;
        EXPECT_EQ(Visible(exposure, 1148), filterRow);
        EXPECT_EQ(Visible(exposure, 1146), board);
        EXPECT_EQ(Visible(exposure, 1149), type != 13);
        EXPECT_EQ(Visible(exposure, 1151), type == 13);
        EXPECT_EQ(Visible(exposure, 1140), type == 12);
        EXPECT_EQ(Visible(exposure, 1150), profile.controller || type == 13);
        EXPECT_EQ(exposure.GetDlgItem(1118)->GetWindowText(),
                  type == 13 ? QStringLiteral("Brightness") : QStringLiteral("Aperture"));
        // The bar's own rows never show in the editor.
        for (int id : {1108, 1109, 1414, 1416, 1457, 1458})
            EXPECT_FALSE(Visible(exposure, id)) << id;
        EXPECT_EQ(Visible(dlg.Simplified(), 1148), filterRow);
        EXPECT_EQ(Visible(dlg.Simplified(), 1146), board);
        EXPECT_EQ(Visible(dlg.Simplified(), 1151), type == 13);
        EXPECT_EQ(Visible(dlg.Live(), 1148), slots >= 4);
        EXPECT_EQ(Visible(dlg.Display(), 1178), type == 12 && !profile.controller);

        if (!captures.isEmpty()) {
            for (int page = 0; page < 7; ++page) {
                dlg.ShowPage(page);
                oz::test::CWindowDriver::SaveCapture(
                    &dlg, QStringLiteral("%1/profile-%2-page%3.png").arg(captures, QString::fromLatin1(profile.name)).arg(page));
            }
        }
        dlg.DestroyWindow();
    }
}
