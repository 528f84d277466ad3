// The grid page of the optical-density panel in grid mode: what it reports
// as it opens, each edit kept within its range (and the plate's circles in
// order) before the panel hears of it, the kind switch and its controls'
// places, the step-done toggle of "Save analysis/Template".
#include "analysis/tools/AutoODGridDefDlg.h"
#include "platform/testing/SourceResources.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

using lanix::CAutoODGridDefDlg;
using oz::test::CWindowDriver;

namespace {

class OdGridPageTest : public ::testing::Test
{
protected:
    using D = CAutoODGridDefDlg;

    void SetUp() override
    {
        ASSERT_TRUE(panel.CreateEx(0, QStringLiteral("Panel"), QString(), WS_POPUP, 0, 0, 900, 200, nullptr, 0));
        page = std::make_unique<CAutoODGridDefDlg>(1, &panel);
        page->SetNotifyGroup(1);
        page->SetHelpId(9000);
        ASSERT_TRUE(page->Create(CAutoODGridDefDlg::IDD, &panel));
    }
    void TearDown() override
    {
        page.reset();
    }
    // The notices the panel received since the last call.
    std::vector<LPARAM> Notices()
    {
        std::vector<LPARAM> out;
        for (const auto& r : panel.received)
            if (r.msg == WM_USER + 20) {
                EXPECT_EQ(r.w, WPARAM(0x10001));
                out.push_back(r.l);
            }
        panel.received.clear();
        return out;
    }
    // Typing a text into an edit (the edit tells the page of the change).
    void Type(UINT id, const char* text) { page->GetDlgItem(int(id))->SetWindowText(QString::fromLatin1(text)); }
    QString Text(UINT id) const { return page->GetDlgItem(int(id))->GetWindowText(); }
    bool Shown(UINT id) const { return (page->GetDlgItem(int(id))->GetStyle() & WS_VISIBLE) != 0; }
    void Click(UINT id)
    {
        CWnd* c = page->GetDlgItem(int(id));
        page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(c->GetSafeHwnd()));
    }
    int LeftOf(UINT id) const
    {
        CRect r;
        page->GetDlgItem(int(id))->GetWindowRect(&r);
        page->ScreenToClient(&r);
        return r.left;
    }

    oz::test::CSourceResources resources{QStringLiteral("lanix")};
    oz::test::CServiceDoubles doubles;
    oz::test::WindowRecorder panel;
    std::unique_ptr<CAutoODGridDefDlg> page;
};

} // namespace

TEST_F(OdGridPageTest, OpensOnThePlateAndSaysSo)
{
    EXPECT_EQ(Notices(), (std::vector<LPARAM>{0x380000}));
    EXPECT_EQ(page->GetGridKind(), 1);
    EXPECT_EQ(page->GetCheckedRadioButton(D::IDC_AUTO_OD, D::IDC_PLATE), int(D::IDC_PLATE));
    EXPECT_TRUE(Shown(D::IDC_INNER));
    EXPECT_FALSE(Shown(D::IDC_ROW_GAP));
    // Edits without a number read 0.
    EXPECT_EQ(page->GetRows(), 0);
    Type(D::IDC_ROW_ROTATION, "abc");
    EXPECT_EQ(page->GetRowRotation(), 0);
}

TEST_F(OdGridPageTest, EachEditIsKeptInItsRangeBeforeThePanelHearsOfIt)
{
    Notices();
    struct Case
    {
        UINT edit;
        const char* typed;
        const char* kept;
        std::vector<LPARAM> notices;
    };
    const Case cases[] = {
        {D::IDC_ROWS, "0", "1", {0x390001}},          // 0 becomes 1, reported once
        {D::IDC_ROWS, "12", "12", {0x390001}},
        {D::IDC_COLUMNS, "400", "328", {0x3A0001}},   // over the range: its maximum, reported for it
        {D::IDC_ROW_GAP, "51", "50", {0x3B0001}},
        {D::IDC_COLUMN_GAP, "7", "7", {0x3C0001}},
        {D::IDC_ROW_ROTATION, "-50", "-45", {0x3D0001}},
        {D::IDC_COLUMN_ROTATION, "45", "45", {0x3E0001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(c.edit, c.typed);
        EXPECT_EQ(Text(c.edit), QString::fromLatin1(c.kept));
        EXPECT_EQ(Notices(), c.notices);
    }
    EXPECT_EQ(page->GetRows(), 12);
    EXPECT_EQ(page->GetColumns(), 328);
    EXPECT_EQ(page->GetRowRotation(), -45);
}

TEST_F(OdGridPageTest, ThePlatesInnerCircleStaysBelowItsOuterCircle)
{
    // With the outer circle at 1, typing 1 into the inner circle raises the
    // outer circle, and the outer edit reports.
    page->SetOuterCircle(1);
    Notices();
    Type(D::IDC_INNER, "1");
    EXPECT_EQ(page->GetInnerCircle(), 1);
    EXPECT_EQ(page->GetOuterCircle(), 2);
    EXPECT_EQ(Notices(), (std::vector<LPARAM>{0x400001}));
    // Typing the outer value into the inner circle lowers the inner circle.
    page->SetOuterCircle(3);
    Notices();
    Type(D::IDC_INNER, "3");
    EXPECT_EQ(page->GetInnerCircle(), 2);
    EXPECT_EQ(page->GetOuterCircle(), 3);
    EXPECT_EQ(Notices(), (std::vector<LPARAM>{0x3F0001}));
    // An outer value not above the inner one moves the outer circle up.
    Type(D::IDC_OUTER, "1");
    EXPECT_EQ(page->GetOuterCircle(), 3);
    EXPECT_EQ(Notices(), (std::vector<LPARAM>{0x400001}));
}

TEST_F(OdGridPageTest, KindSwitchShowsGapsOrCirclesInTheGapsPlace)
{
    Notices();
    Click(D::IDC_LABEL_AUTO_OD);   // the label checks its radio
    EXPECT_EQ(page->GetGridKind(), 0);
    EXPECT_EQ(page->GetCheckedRadioButton(D::IDC_AUTO_OD, D::IDC_PLATE), int(D::IDC_AUTO_OD));
    for (UINT id : {D::IDC_ROW_GAP, D::IDC_COLUMN_GAP, D::IDC_LABEL_ROW_GAP})
        EXPECT_TRUE(Shown(id)) << id;
    for (UINT id : {D::IDC_INNER, D::IDC_OUTER, D::IDC_SEPARATOR})
        EXPECT_FALSE(Shown(id)) << id;
    Click(D::IDC_PLATE);
    EXPECT_EQ(page->GetGridKind(), 1);
    EXPECT_EQ(Notices(), (std::vector<LPARAM>{0x380000, 0x380000}));
    for (UINT id : {D::IDC_INNER, D::IDC_OUTER, D::IDC_SEPARATOR})
        EXPECT_TRUE(Shown(id)) << id;
    const int x0 = LeftOf(D::IDC_LABEL_ROW_GAP);
    EXPECT_EQ(LeftOf(D::IDC_SEPARATOR), x0);
    EXPECT_EQ(LeftOf(D::IDC_LABEL_INNER), x0 + 25);
    EXPECT_EQ(LeftOf(D::IDC_LABEL_OUTER), x0 + 25);
    EXPECT_EQ(LeftOf(D::IDC_INNER), x0 + 40);
    EXPECT_EQ(LeftOf(D::IDC_OUTER), x0 + 40);
    // The owner's SetGridKind checks the radio only.
    page->SetGridKind(0);
    EXPECT_EQ(page->GetGridKind(), 1);
    EXPECT_TRUE(Shown(D::IDC_INNER));
    EXPECT_TRUE(Notices().empty());
}

TEST_F(OdGridPageTest, ButtonsReportAndSaveTogglesTheTemplateStep)
{
    Notices();
    Click(D::IDC_RESET);
    Click(D::IDC_RUN_TEMPLATE);
    Click(D::IDC_SAVE);   // marks the step done, and says so
    Click(D::IDC_SAVE);   // unmarks it silently
    Click(D::IDC_SAVE);
    EXPECT_EQ(Notices(), (std::vector<LPARAM>{0x410000, 0x420000, 0xFF0002, 0xFF0002}));
    Click(D::IDC_NEXT);
    int navigations = 0;
    for (const auto& r : panel.received)
        navigations += r.msg == WM_USER + 10 && r.w == 0 && r.l == 0;
    EXPECT_EQ(navigations, 1);
    page->ShowRunTemplateButton(false);
    EXPECT_FALSE(Shown(D::IDC_RUN_TEMPLATE));
    if (const char* out = std::getenv("OZ_SCREENSHOTS")) {
        page->ShowRunTemplateButton(true);
        page->SetRows(8);
        page->SetColumns(12);
        page->SetRowRotation(0);
        page->SetColumnRotation(0);
        page->SetOuterCircle(3);
        page->SetInnerCircle(1);
        ASSERT_TRUE(CWindowDriver::Prepare(&panel));
        page->ShowWindow(SW_SHOW);
        CWindowDriver::SaveCapture(page.get(), QString::fromLocal8Bit(out) + "/lanix_od_grid_page_plate.png");
        Click(D::IDC_AUTO_OD);
        page->SetRowGap(1);
        page->SetColumnGap(2);
        CWindowDriver::SaveCapture(page.get(), QString::fromLocal8Bit(out) + "/lanix_od_grid_page_auto.png");
    }
}
