// The band-detection profile page: its lane entries, the reports of each
// choice in a molecular-weight analysis (none in other analyses), the label
// clicks, the hidden display controls and the report drawn into its view.
#include "acquisition/image/BaseDib.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/mw/tests/MwTestSupport.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/DlgBandDetection.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/SourceResources.h"
#include "platform/testing/WindowDriver.h"

#include <QDir>

#include <vector>

#include <gtest/gtest.h>

using lanix::CAnalyse;
using lanix::CDlgBandDetection;

namespace {

using Notice = std::pair<WPARAM, LPARAM>;

class BandDetectionPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.CreateEx(0, QStringLiteral("Host"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 700, 760,
                                  nullptr, 0));
        ASSERT_TRUE(owner.CreateEx(0, QStringLiteral("Owner"), QString(), WS_POPUP, 0, 0, 10, 10, nullptr, 0));
        doc.m_bAutoDelete = FALSE;
        doc.NewAnalyse();
    }
    void TearDown() override { page.reset(); }
    CDlgBandDetection& Make(int16_t type, int lanes)
    {
        doc.GetAnalyse()->type = type;
        page.reset();
        page = std::make_unique<CDlgBandDetection>(&doc, &owner);
        EXPECT_TRUE(page->CreatePage(&host));
        page->MoveWindow(0, 0, 680, 740);
        page->ShowWindow(SW_SHOW);
        for (int i = 1; i <= lanes; ++i)
            page->AddLaneEntry(i, QStringLiteral("L%1").arg(i));
        owner.received.clear();
        return *page;
    }
    void Click(UINT id)
    {
        CWnd* control = page->GetDlgItem(int(id));
        ASSERT_NE(control, nullptr) << id;
        page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(control->GetSafeHwnd()));
    }
    std::vector<int> Actions() const
    {
        std::vector<int> out;
        for (const Notice& n : owner.Parameters(WM_USER + 20)) {
            EXPECT_EQ(n.first, WPARAM(0x10000u + page->GetPageNumber()));
            EXPECT_EQ(n.second & 0xFFFF, 3);
            out.push_back(int(uint32_t(n.second) >> 16));
        }
        return out;
    }

    oz::test::CSourceResources resources{QStringLiteral("lanix")};
    oz::test::CServiceDoubles doubles;
    CWnd host;
    oz::test::WindowRecorder owner;
    lanix::CImageDoc doc;
    std::unique_ptr<CDlgBandDetection> page;
};

} // namespace

TEST_F(BandDetectionPageTest, LaneEntriesAndSelection)
{
    Make(CAnalyse::MolecularWeight, 5);
    CListBox* list = dynamic_cast<CListBox*>(page->GetDlgItem(int(CDlgBandDetection::IDC_LANES)));
    ASSERT_NE(list, nullptr);
    QString text;
    list->GetText(0, text);
    EXPECT_EQ(text, QStringLiteral("   L1 ")) << "three blanks, the name, one blank";
    page->SelectLane(1, true);
    page->SelectLane(3, true);
    EXPECT_TRUE(page->IsLaneSelected(1));
    EXPECT_TRUE(page->IsLaneSelected(3));
    EXPECT_FALSE(page->IsLaneSelected(2));
    EXPECT_EQ(Actions(), (std::vector<int>{33, 33}));
    EXPECT_EQ(page->GetLaneCount(), 5);
}

TEST_F(BandDetectionPageTest, EachChoiceReportsItsAction)
{
    using D = CDlgBandDetection;
    Make(CAnalyse::MolecularWeight, 3);
    page->SetShowProfile(false);
    Click(D::IDC_SELECT_ALL);
    Click(D::IDC_UNSELECT_ALL);
    Click(D::IDC_LABEL_VERTICAL);
    EXPECT_EQ(page->IsDlgButtonChecked(int(D::IDC_VERTICAL)), BST_CHECKED);
    Click(D::IDC_LABEL_HORIZONTAL);
    EXPECT_EQ(page->IsDlgButtonChecked(int(D::IDC_HORIZONTAL)), BST_CHECKED);
    Click(D::IDC_LABEL_STACKED);   // disabled while the profile is off
    EXPECT_FALSE(page->IsStacked());
    Click(D::IDC_LABEL_PROFILE);
    EXPECT_TRUE(page->IsShowProfile());
    Click(D::IDC_LABEL_STACKED);
    EXPECT_TRUE(page->IsStacked());
    Click(D::IDC_LABEL_IMAGE);
    EXPECT_TRUE(page->IsShowImage());
    EXPECT_EQ(Actions(), (std::vector<int>{34, 37, 38, 39, 40, 42, 41}));
}

TEST_F(BandDetectionPageTest, OtherAnalysesReportNothing)
{
    Make(CAnalyse::OpticalDensity, 3);
    Click(CDlgBandDetection::IDC_SELECT_ALL);
    Click(CDlgBandDetection::IDC_UNSELECT_ALL);
    page->SelectAllLanes(true);
    EXPECT_TRUE(owner.received.empty());
}

TEST_F(BandDetectionPageTest, DisplayControlsStayHiddenAndTheLowerGroupFollowsTheHeight)
{
    using D = CDlgBandDetection;
    Make(CAnalyse::MolecularWeight, 3);
    for (UINT id : {D::IDC_DATA_GROUP, D::IDC_PROFILE, D::IDC_STACKED, D::IDC_LABEL_VERTICAL})
        EXPECT_FALSE(page->GetDlgItem(int(id))->GetStyle() & WS_VISIBLE) << id;
    EXPECT_TRUE(page->GetDlgItem(int(D::IDC_LANES))->GetStyle() & WS_VISIBLE);
    page->MoveWindow(0, 0, 680, 700);
    CRect group;
    page->GetDlgItem(int(D::IDC_LOWER_GROUP))->GetWindowRect(&group);
    page->ScreenToClient(&group);
    CRect client;
    page->GetClientRect(&client);
    EXPECT_EQ(group.bottom, client.bottom - 10);
    EXPECT_EQ(page->GetReportRect().bottom, group.top - 10);
    EXPECT_FALSE(page->GetDlgItem(int(D::IDC_PROFILE))->GetStyle() & WS_VISIBLE) << "hidden again";
    // 450 pixels or less leave the layout as it is.
    page->MoveWindow(0, 0, 680, 440);
    CRect after;
    page->GetDlgItem(int(D::IDC_LOWER_GROUP))->GetWindowRect(&after);
    page->ScreenToClient(&after);
    EXPECT_EQ(after, group);
    page->RefreshReport();
    oz::test::CWindowDriver::Prepare(&host);
    oz::test::CWindowDriver::SaveCapture(page.get(), QDir::temp().filePath(QStringLiteral("band_detection_page.png")));
}

// A click in the report reaches the analysis's pane editing: the band page's
// profile of lane 1 gets a band where it was clicked.
TEST_F(BandDetectionPageTest, AClickInTheReportEditsTheBandsOfTheProfileUnderIt)
{
    Make(CAnalyse::MolecularWeight, 2);
    lanix::CMwAnalyse& a = *doc.GetAnalyse()->mw;
    ASSERT_TRUE(mwtest::LayFrameLanes(a, lanix::MwRect{30, 20, 330, 280}, 2));
    a.lanes[0]->bandPositions = {50};
    a.group = 1;
    a.step = 2;
    a.detection.paneLanes = {1};
    page->RefreshReport();
    ASSERT_EQ(a.detection.paneRects.size(), 1u);
    const lanix::MwRect graph = a.detection.paneRects[0];
    const CRect report(page->GetReportRect());
    const CPoint at(report.left + (graph.left + graph.right) / 2, report.top + graph.top + 150);
    page->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    EXPECT_EQ(a.lanes[0]->bandPositions, (std::vector<uint16_t>{50, 150}));

    // A report wider than the page is drawn whole: the canvas holds it all.
    a.detection.paneLanes = {1, 2};
    page->MoveWindow(0, 0, 200, 740);
    page->RefreshReport();
    const SIZE size = page->GetReportSize();
    EXPECT_GT(size.cx, page->GetReportRect().right);
    CBaseDib drawn;
    ASSERT_TRUE(page->CopyReportImage(drawn));
    EXPECT_GE(drawn.GetWidth(), int(size.cx));
    EXPECT_GE(drawn.GetHeight(), int(size.cy));
}
