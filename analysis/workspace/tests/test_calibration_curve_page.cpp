// The calibration curve page: its notices by analysis type, the read-only
// order, the graph control's size and place, and the bottom band following
// the page's height.
#include "analysis/shell/ImageDoc.h"
#include "analysis/workspace/CalibrationCurveDlg.h"
#include "platform/testing/SourceResources.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <QCoreApplication>

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

using lanix::CCalibrationCurveDlg;
using oz::test::CWindowDriver;

namespace {

// Drives the calibration curve page between two plain windows: a host that is its parent and an
// owner that records the notices it sends. A test calls Make for an analysis type, sends control
// commands to the page, then compares the recorded messages and the page's state. Make must come
// before the other helpers, because they use the page it creates. The layout test resizes the page
// instead and measures its controls in the page's own coordinates.
class CalibrationCurvePageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.CreateEx(0, QStringLiteral("Host"), QString(), WS_POPUP, 0, 0, 800, 600, nullptr, 0));
        ASSERT_TRUE(owner.CreateEx(0, QStringLiteral("Owner"), QString(), WS_POPUP, 0, 0, 10, 10, nullptr, 0));
        // An MFC document with this flag set deletes itself when its last view goes; this one is a
        // member of the fixture and must not.
        doc.m_bAutoDelete = FALSE;
    }
    void TearDown() override
    {
        // The page goes while its parent, its owner and its document still exist.
        page.reset();
    }
    // The page as the analysis window makes it.
    CCalibrationCurveDlg& Make(int16_t type)
    {
        page = std::make_unique<CCalibrationCurveDlg>(type, &owner);
        EXPECT_TRUE(page->Create(CCalibrationCurveDlg::IDD, &host));
        page->SetCurveArea(600, 300);
        page->SetDocument(&doc);
        page->SetCurveType(1);
        page->SetAssignmentOrder(0);
        // Cleared last, so that notices from the setup calls above cannot count in a test. A
        // second Make in the same test also starts from an empty record.
        owner.received.clear();
        return *page;
    }
    void Command(UINT id, UINT code)
    {
        // A failed ASSERT leaves this helper but not the test that called it.
        CWnd* control = page->GetDlgItem(int(id));
        ASSERT_NE(control, nullptr) << id;
        page->SendMessage(WM_COMMAND, MAKEWPARAM(id, code), LPARAM(control->GetSafeHwnd()));
    }
    // Screen coordinates turned into the page's client coordinates, so results compare directly
    // with the sizes given to MoveWindow.
    CRect RectOf(CWnd& w) const
    {
        CRect r;
        w.GetWindowRect(&r);
        page->ScreenToClient(&r);
        return r;
    }

    oz::test::CSourceResources resources{QStringLiteral("lanix")};
    oz::test::CServiceDoubles doubles;
    CWnd host;
    oz::test::WindowRecorder owner;
    lanix::CImageDoc doc;
    std::unique_ptr<CCalibrationCurveDlg> page;
};

using Notice = std::pair<WPARAM, LPARAM>;

} // namespace

TEST_F(CalibrationCurvePageTest, EachChoiceReachesTheOwnerAsItsAnalysisWants)
{
    struct Case
    {
        int16_t type;
        UINT message;
        WPARAM group;
    };
    // Type 2 reports through WM_USER + 20 with group 0x30000, type 3 through WM_USER + 30 with
    // group 0x20000; the second parameter is the same for both.
    for (const Case& c : {Case{2, WM_USER + 20, 0x30000}, Case{3, WM_USER + 30, 0x20000}}) {
        SCOPED_TRACE(c.type);
        CCalibrationCurveDlg& p = Make(c.type);
        EXPECT_EQ(p.GetCurveType(), 1);
        EXPECT_FALSE(p.IsSameOrder());
        Command(CCalibrationCurveDlg::IDC_CURVE_TYPE, CBN_SELCHANGE);
        Command(CCalibrationCurveDlg::IDC_LABEL_SAME, 0);   // the text acts as its button
        EXPECT_TRUE(p.IsSameOrder());
        Command(CCalibrationCurveDlg::IDC_LABEL_REVERSED, 0);
        EXPECT_FALSE(p.IsSameOrder());
        Command(CCalibrationCurveDlg::IDC_SAME, BN_CLICKED);
        EXPECT_TRUE(p.IsSameOrder());
        Command(CCalibrationCurveDlg::IDC_REVERSED, BN_CLICKED);
        // One notice per command, in order: the curve type gives 0x2D0005, same order 0x2E0002,
        // reversed 0x2F0002. A label and its button give the same notice, so the last two pairs
        // match.
        EXPECT_EQ(owner.Parameters(c.message), (std::vector<Notice>{{c.group, 0x2D0005},
                                                           {c.group, 0x2E0002},
                                                           {c.group, 0x2F0002},
                                                           {c.group, 0x2E0002},
                                                           {c.group, 0x2F0002}}));
        // The other analysis type's message must not be sent at all.
        EXPECT_TRUE(owner.Parameters(c.message == WM_USER + 20 ? WM_USER + 30 : WM_USER + 20).empty());
        p.SetAssignmentOrder(1);   // set by the window: no notice
        EXPECT_TRUE(p.IsSameOrder());
        EXPECT_EQ(owner.Parameters(c.message).size(), 5u);
    }
}

TEST_F(CalibrationCurvePageTest, ReadOnlyPutsSameOrderInForceAndKeepsIt)
{
    CCalibrationCurveDlg& p = Make(3);
    p.SetAssignmentOrder(1);
    p.SetReadOnly(1);   // already "Same order": the owner is told all the same
    // Exactly one notice: SetAssignmentOrder sends none, so this one comes from SetReadOnly.
    EXPECT_EQ(owner.Parameters(WM_USER + 30), (std::vector<Notice>{{0x20000, 0x2E0002}}));
    for (UINT id : {CCalibrationCurveDlg::IDC_SAME, CCalibrationCurveDlg::IDC_REVERSED,
                    CCalibrationCurveDlg::IDC_LABEL_SAME, CCalibrationCurveDlg::IDC_LABEL_REVERSED})
        EXPECT_FALSE(p.GetDlgItem(int(id))->IsWindowEnabled()) << id;
    // A message sent directly reaches the page even though the control is disabled, so the page
    // itself has to ignore the choice.
    Command(CCalibrationCurveDlg::IDC_LABEL_REVERSED, 0);
    Command(CCalibrationCurveDlg::IDC_REVERSED, BN_CLICKED);
    EXPECT_TRUE(p.IsSameOrder());
    EXPECT_EQ(owner.Parameters(WM_USER + 30).size(), 1u);
    p.SetReadOnly(0);
    EXPECT_TRUE(p.GetDlgItem(CCalibrationCurveDlg::IDC_REVERSED)->IsWindowEnabled());
    Command(CCalibrationCurveDlg::IDC_LABEL_REVERSED, 0);
    // Leaving read-only makes the choice work again.
    EXPECT_FALSE(p.IsSameOrder());
}

TEST_F(CalibrationCurvePageTest, GraphFillsOrCentresAndTheBandFollowsTheBottom)
{
    CCalibrationCurveDlg& p = Make(3);
    ASSERT_TRUE(CWindowDriver::Prepare(&host));
    p.ShowWindow(SW_SHOW);
    int iw = 0, ih = 0;
    p.GraphControl().GetImageSize(iw, ih);
    // The size Make passed to SetCurveArea.
    EXPECT_EQ(iw, 600);
    EXPECT_EQ(ih, 300);
    CWnd* group = p.GetDlgItem(CCalibrationCurveDlg::IDC_GROUP);
    CWnd* reversed = p.GetDlgItem(CCalibrationCurveDlg::IDC_LABEL_REVERSED);
    // Measured before the first resize; the cases below compare the label's share of the width and
    // its height with this.
    const CRect reversedAt = RectOf(*reversed);
    CRect client;
    p.GetClientRect(&client);
    const int initWidth = client.Width();

    struct Case
    {
        int width, height;
    };
    // With 10 pixels off each side, the area is 480 wide in the first case, less than the 600 of
    // the graph image, and 980 in the second, more than it.
    for (const Case& c : {Case{500, 300}, Case{1000, 700}}) {
        SCOPED_TRACE(c.width);
        p.MoveWindow(0, 0, c.width, c.height);
        const CRect box = RectOf(*group);
        EXPECT_EQ(box.bottom, c.height - 10);
        // The band's controls: down with the box, at their share of the width.
        const CRect label = RectOf(*reversed);
        // Compares shares of the width, not pixels: 0.012 allows 6 pixels at a width of 500 and 12
        // at 1000.
        EXPECT_NEAR(double(label.left) / c.width, double(reversedAt.left) / initWidth, 0.012);
        EXPECT_EQ(label.bottom - label.top, reversedAt.Height());
        const CRect display(p.GetDisplayRect());
        EXPECT_EQ(display.top, box.top + 10);
        // The graph: inside the area above the band; centred when smaller.
        const CRect area(10, 10, c.width - 10, box.top - 10);
        const CRect graph = RectOf(p.GraphControl());
        EXPECT_GE(graph.left, area.left);
        EXPECT_GE(graph.top, area.top);
        EXPECT_LE(graph.right, area.right);
        EXPECT_LE(graph.bottom, area.bottom);
        // Width and height are judged separately, so the graph may fill one direction and be
        // centred in the other.
        if (graph.Width() < area.Width()) {
            // An odd remainder cannot be halved: 381 spare pixels split into 190 and 191, hence
            // the tolerance of 1.
            EXPECT_NEAR(graph.left - area.left, area.right - graph.right, 1);
        } else {
            EXPECT_EQ(graph.Width(), area.Width());
        }
        if (graph.Height() < area.Height()) {
            EXPECT_NEAR(graph.top - area.top, area.bottom - graph.bottom, 1);
        } else {
            EXPECT_EQ(graph.Height(), area.Height());
        }
    }
    if (const char* out = std::getenv("OZ_SCREENSHOTS")) {
        p.MoveWindow(0, 0, 800, 600);
        CWindowDriver::SaveCapture(&host, QString::fromLocal8Bit(out) + "/lanix_calibration_curve_page.png");
    }
}
