// The lane definition page of the optical-density panels: the commands it
// sends its panel by kind, "Select all /None" as a selection change, the list
// accessors, and its looks per kind.
#include "analysis/od_colony/ODLaneDefDlg.h"
#include "platform/testing/SourceResources.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

using lanix::CODLaneDefDlg;
using oz::test::CWindowDriver;

namespace {

class OdLaneDefinitionPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(panel.CreateEx(0, QStringLiteral("Panel"), QString(), WS_POPUP, 0, 0, 800, 200, nullptr, 0));
    }
    void TearDown() override
    {
        page.reset();
    }
    // The page as the function panel makes it: page 1 of group 1.
    CODLaneDefDlg& Make(bool freeForm)
    {
        page = std::make_unique<CODLaneDefDlg>(1, freeForm, &panel);
        page->SetNotifyGroup(1);
        page->SetHelpId(freeForm ? 6000 : 3000);
        EXPECT_TRUE(page->Create(CODLaneDefDlg::IDD, &panel));
        panel.received.clear();
        return *page;
    }
    void Command(UINT id, UINT code)
    {
        CWnd* control = page->GetDlgItem(int(id));
        ASSERT_NE(control, nullptr) << id;
        page->SendMessage(WM_COMMAND, MAKEWPARAM(id, code), LPARAM(control->GetSafeHwnd()));
    }
    std::vector<int32_t> Selected() const
    {
        std::vector<int32_t> indexes(16);
        indexes.resize(size_t(page->GetSelectedEntries(16, indexes.data())));
        return indexes;
    }

    oz::test::CSourceResources resources{QStringLiteral("lanix")};
    oz::test::CServiceDoubles doubles;
    oz::test::WindowRecorder panel;
    std::unique_ptr<CODLaneDefDlg> page;
};

using Pair = std::pair<WPARAM, LPARAM>;

} // namespace

TEST_F(OdLaneDefinitionPageTest, CommandsReachThePanelByKind)
{
    for (const bool freeForm : {false, true}) {
        SCOPED_TRACE(freeForm);
        CODLaneDefDlg& p = Make(freeForm);
        EXPECT_EQ(p.GetKind(), freeForm ? 1 : 0);
        Command(CODLaneDefDlg::IDC_NEW_LANE, BN_CLICKED);
        Command(CODLaneDefDlg::IDC_LANES, LBN_SELCHANGE);
        Command(CODLaneDefDlg::IDC_RESET, BN_CLICKED);
        Command(CODLaneDefDlg::IDC_DELETE, BN_CLICKED);
        Command(CODLaneDefDlg::IDC_COPY, BN_CLICKED);
        Command(CODLaneDefDlg::IDC_RUN_TEMPLATE, BN_CLICKED);
        const LPARAM newLane = freeForm ? 0x10000 : 0;
        EXPECT_EQ(panel.Parameters(WM_USER + 20), (std::vector<Pair>{{0x10001, newLane},
                                                             {0x10001, 0x40004},
                                                             {0x10001, 0x50000},
                                                             {0x10001, 0x60000},
                                                             {0x10001, 0x70000},
                                                             {0x10001, 0x80000}}));
        Command(CODLaneDefDlg::IDC_NEXT, BN_CLICKED);
        EXPECT_EQ(panel.Parameters(WM_USER + 10), (std::vector<Pair>{{0, 0}}));
        EXPECT_EQ(p.GetDlgItem(CODLaneDefDlg::IDC_NEW_LANE)->GetWindowText(),
                  freeForm ? QStringLiteral("Draw form") : QStringLiteral("New lane"));
        EXPECT_TRUE(p.GetDlgItem(CODLaneDefDlg::IDC_SAVE)->GetWindowText().isEmpty());
    }
}

TEST_F(OdLaneDefinitionPageTest, SelectAllTogglesEveryLaneAndTellsThePanelAsAHandSelectionDoes)
{
    CODLaneDefDlg& p = Make(false);
    EXPECT_EQ(p.GetEntryCount(), 0);
    EXPECT_TRUE(Selected().empty());
    for (const char* name : {"Lane 1", "Lane 2", "Lane 3"})
        p.AddLaneEntry(QString::fromLatin1(name));
    EXPECT_EQ(p.GetEntryCount(), 3);
    p.SelectEntry(1, true);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{1}));
    Command(CODLaneDefDlg::IDC_SELECT_ALL, BN_CLICKED);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{0, 1, 2}));
    std::vector<int32_t> two(2);
    EXPECT_EQ(p.GetSelectedEntries(2, two.data()), 2) << "no more than the capacity";
    Command(CODLaneDefDlg::IDC_SELECT_ALL, BN_CLICKED);
    EXPECT_TRUE(Selected().empty());
    // Each press is a selection change of the list, so that "Delete " and
    // "Copy" act on what the list shows.
    EXPECT_EQ(panel.Parameters(WM_USER + 20),
              (std::vector<std::pair<WPARAM, LPARAM>>{{0x10001, 0x40004}, {0x10001, 0x40004}}));
    panel.received.clear();
    p.SelectEntry(2, true);
    p.SelectEntry(2, false);
    EXPECT_TRUE(Selected().empty());
    EXPECT_TRUE(panel.Parameters(WM_USER + 20).empty()) << "the panel's own selection is no notice";
    p.ClearEntries();
    EXPECT_EQ(p.GetEntryCount(), 0);
}

TEST_F(OdLaneDefinitionPageTest, RunTemplateHiddenUntilThePanelShowsItAndEachKindHasItsPicture)
{
    const char* out = std::getenv("OZ_SCREENSHOTS");
    for (const bool freeForm : {false, true}) {
        CODLaneDefDlg& p = Make(freeForm);
        CWnd* run = p.GetDlgItem(CODLaneDefDlg::IDC_RUN_TEMPLATE);
        EXPECT_FALSE(run->GetStyle() & WS_VISIBLE);
        p.ShowRunTemplate(true);
        EXPECT_TRUE(run->GetStyle() & WS_VISIBLE);
        p.AddLaneEntry(QStringLiteral("Lane 1"));
        p.AddLaneEntry(QStringLiteral("Lane 2"));
        ASSERT_TRUE(CWindowDriver::Prepare(&panel));
        p.ShowWindow(SW_SHOW);
        const QImage shot = CWindowDriver::Capture(&p);
        // The picture's top left corner: the dark gel, not the page's background.
        CRect pic;
        p.GetDlgItem(CODLaneDefDlg::IDC_PICTURE)->GetWindowRect(&pic);
        p.ScreenToClient(&pic);
        const QColor corner = shot.pixelColor(pic.left + 1, pic.top + 1);
        EXPECT_LT(corner.red(), 60);
        EXPECT_LT(corner.blue(), 80);
        if (out)
            CWindowDriver::SaveCapture(&p, QString::fromLocal8Bit(out) + (freeForm ? "/lanix_od_lanes_freeform.png"
                                                                                    : "/lanix_od_lanes_rectangles.png"));
    }
}
