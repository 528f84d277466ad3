// The post-processing side of the function pane: each tool button posts
// its function code, a click on a tool tip acts as on the button under it,
// the tools' state shows on the buttons.
#include "acquisition/document/CapturePanels.h"
#include "acquisition/ui/SuperTooltip.h"
#include "platform/resources/Resources.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/TableFiles.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

TEST(PostProcessPanel, ButtonsAndToolTipClicksPostTheirCodes)
{
    const char* src = std::getenv("OZ_SOURCE_DIR");
    oz::res::SetResourcesFolder(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources"));
    oz::res::SetResourceProgram(QStringLiteral("ozmira"));
    oz::SetTextsFolder(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources/texts"));
    oz::test::WindowRecorder pane;
    ASSERT_TRUE(pane.CreateEx(0, QString(), QStringLiteral("pane"), WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 240, 640),
                              nullptr, 0));
    CDlgPostProcess side(&pane);
    ASSERT_TRUE(side.Create(&pane));
    side.ShowWindow(SW_SHOW);
    constexpr UINT kPanelFunction = WM_USER + 50;
    const auto posted = [&pane] {
        oz::test::CWindowDriver::ProcessEvents(0);
        std::vector<int> codes = pane.Positions(kPanelFunction);
        pane.received.clear();
        return codes;
    };

    using P = CDlgPostProcess;
    for (UINT id : {P::IDC_MERGE_MARKER, P::IDC_PASTE_MARKER, P::IDC_MULTIPLEX, P::IDC_BIOLUMINESCENCE,
                    P::IDC_SUBTRACT_IMAGE, P::IDC_SUBTRACT_BACKGROUND, P::IDC_FLAT_FIELD, P::IDC_ARTIFACTS, P::IDC_TITLE,
                    P::IDC_MULTIPLE})
        side.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    EXPECT_EQ(posted(), (std::vector<int>{12, 18, 13, 14, 16, 15, 21, 22})) << "the title and headers post nothing";
    EXPECT_FALSE(side.GetDlgItem(P::IDC_UNMIXING)->IsWindowVisible()) << "spectral unmixing is hidden";

    // A tool tip's click: the button under the screen point, none elsewhere.
    CRect bio;
    side.GetDlgItem(P::IDC_BIOLUMINESCENCE)->GetWindowRect(&bio);
    side.SendMessage(P::WM_TOOLTIP_CLICK, WPARAM(bio.CenterPoint().x), LPARAM(bio.CenterPoint().y));
    side.SendMessage(P::WM_TOOLTIP_CLICK, WPARAM(bio.right + 500), LPARAM(bio.top));
    EXPECT_EQ(posted(), std::vector<int>{14});

    // Every tool but spectral unmixing has its tip.
    ASSERT_NE(side.GetTooltips(), nullptr);
    EXPECT_TRUE(side.GetTooltips()->HasTool(side.GetDlgItem(P::IDC_ARTIFACTS)));
    EXPECT_TRUE(side.GetTooltips()->HasTool(side.GetDlgItem(P::IDC_MERGE_MARKER)));
    EXPECT_FALSE(side.GetTooltips()->HasTool(side.GetDlgItem(P::IDC_UNMIXING)));

    // The tools read as one list: one caption size for all, and every caption
    // clear of the arrow.
    std::vector<int> heights;
    for (UINT id : {P::IDC_MERGE_MARKER, P::IDC_PASTE_MARKER, P::IDC_MULTIPLEX, P::IDC_BIOLUMINESCENCE,
                    P::IDC_SUBTRACT_IMAGE, P::IDC_SUBTRACT_BACKGROUND, P::IDC_FLAT_FIELD, P::IDC_ARTIFACTS}) {
        auto* button = dynamic_cast<CButtonST*>(side.GetDlgItem(int(id)));
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->GetOwnFont(), nullptr);
        heights.push_back(std::abs(button->GetOwnFont()->GetLogFont().lfHeight));
    }
    EXPECT_EQ(std::count(heights.begin(), heights.end(), heights.front()), std::ptrdiff_t(heights.size()))
        << "captions of different sizes";

    side.SetToolButtonState(P::IDC_MULTIPLEX, true);
    EXPECT_TRUE(side.IsToolButtonOn(P::IDC_MULTIPLEX));
    side.SetToolButtonState(P::IDC_MULTIPLEX, false);
    EXPECT_FALSE(side.IsToolButtonOn(P::IDC_MULTIPLEX));
    if (const char* out = std::getenv("OZ_CAPTURE_DIR"))
        oz::test::CWindowDriver::SaveCapture(&side, QString::fromLocal8Bit(out) + QStringLiteral("/post_process_side.png"));
    side.DestroyWindow();
    pane.DestroyWindow();
    oz::res::SetResourcesFolder(QString());
}

// The group headers' pictures stay clear of the tools under them: a click
// just inside the top edge of each tool acts that tool, wherever its header's
// picture is.
TEST(PostProcessPanel, HeaderPicturesLeaveTheToolsUnderThemWholeToTheClick)
{
    const char* src = std::getenv("OZ_SOURCE_DIR");
    oz::res::SetResourcesFolder(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources"));
    oz::res::SetResourceProgram(QStringLiteral("ozmira"));
    oz::SetTextsFolder(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources/texts"));
    oz::test::WindowRecorder pane;
    ASSERT_TRUE(pane.CreateEx(0, QString(), QStringLiteral("pane"), WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 240, 640),
                              nullptr, 0));
    CDlgPostProcess side(&pane);
    ASSERT_TRUE(side.Create(&pane));
    side.ShowWindow(SW_SHOW);
    ASSERT_TRUE(oz::test::CWindowDriver::Prepare(&pane));
    constexpr UINT kPanelFunction = WM_USER + 50;
    using P = CDlgPostProcess;
    const struct
    {
        UINT tool;
        int code;
    } firstOfGroup[] = {{P::IDC_MERGE_MARKER, 12}, {P::IDC_SUBTRACT_BACKGROUND, 15}};
    for (const auto& c : firstOfGroup) {
        SCOPED_TRACE(c.code);
        CRect tool;
        side.GetDlgItem(int(c.tool))->GetWindowRect(&tool);
        side.ScreenToClient(&tool);
        for (UINT icon : {P::IDC_MULTIPLE_ICON, P::IDC_SINGLE_ICON}) {
            CRect picture;
            side.GetDlgItem(int(icon))->GetWindowRect(&picture);
            side.ScreenToClient(&picture);
            CRect both;
            EXPECT_FALSE(both.IntersectRect(picture, tool)) << "a header's picture over the tool";
        }
        pane.received.clear();
        oz::test::CWindowDriver::Click(&side, CPoint(tool.left + 12, tool.top + 2));
        oz::test::CWindowDriver::ProcessEvents(0);
        EXPECT_EQ(pane.Positions(kPanelFunction), std::vector<int>{c.code}) << "the click at the tool's top edge";
    }
    if (const char* out = std::getenv("OZ_CAPTURE_DIR"))
        oz::test::CWindowDriver::SaveCapture(&side, QString::fromLocal8Bit(out) + QStringLiteral("/post_process_headers.png"));
    side.DestroyWindow();
    pane.DestroyWindow();
    oz::res::SetResourcesFolder(QString());
}
