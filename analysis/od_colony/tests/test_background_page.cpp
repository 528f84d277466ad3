// The background subtraction page: method choices and their requests, the
// ball size typed (0 becomes 1, one request 750 ms after the last change),
// "Do Rolling ball" from another method, and the accessors.
#include "analysis/od_colony/ODNoiseSubtract.h"
#include "platform/testing/SourceResources.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <QCoreApplication>

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

using lanix::CODNoiseSubtract;
using oz::test::CWindowDriver;

namespace {

class BackgroundPageTest : public ::testing::Test
{
protected:
    using D = CODNoiseSubtract;

    void SetUp() override
    {
        ASSERT_TRUE(panel.CreateEx(0, QStringLiteral("Panel"), QString(), WS_POPUP, 0, 0, 900, 200, nullptr, 0));
        page = std::make_unique<CODNoiseSubtract>(2, &panel, true);
        page->SetNotifyGroup(1);
        ASSERT_TRUE(page->Create(CODNoiseSubtract::IDD, &panel));
        panel.received.clear();
    }
    void TearDown() override
    {
        page.reset();
    }
    std::vector<LPARAM> Requests()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();   // posted requests arrive
        std::vector<LPARAM> out;
        for (const auto& r : panel.received)
            if (r.msg == WM_USER + 20) {
                EXPECT_EQ(r.w, WPARAM(0x10002));
                out.push_back(r.l);
            }
        panel.received.clear();
        return out;
    }
    void Click(UINT id)
    {
        CWnd* c = page->GetDlgItem(int(id));
        page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(c->GetSafeHwnd()));
    }
    void Type(const char* text) { page->GetDlgItem(D::IDC_BALL_SIZE)->SetWindowText(QString::fromLatin1(text)); }
    bool Shown(UINT id) const { return (page->GetDlgItem(int(id))->GetStyle() & WS_VISIBLE) != 0; }

    oz::test::CSourceResources resources{QStringLiteral("lanix")};
    oz::test::CServiceDoubles doubles;
    oz::test::WindowRecorder panel;
    std::unique_ptr<CODNoiseSubtract> page;
};

} // namespace

TEST_F(BackgroundPageTest, OpensOnTheRollingBallAndReportsMethodChoices)
{
    EXPECT_EQ(page->GetMethod(), 1);
    // Every method is offered.
    for (UINT id : {D::IDC_ROLLING_BALL, D::IDC_VALLEY, D::IDC_LINEAR, D::IDC_LABEL_VALLEY})
        EXPECT_TRUE(Shown(id)) << id;
    EXPECT_FALSE(Shown(D::IDC_ORIENTATION));
    EXPECT_TRUE(Requests().empty());
    Click(D::IDC_LABEL_VALLEY);
    EXPECT_EQ(page->GetMethod(), 2);
    EXPECT_TRUE(page->GetDlgItem(D::IDC_BALL_SIZE)->GetStyle() & ES_READONLY);
    Requests();
    Click(D::IDC_LABEL_LINEAR);
    EXPECT_EQ(page->GetMethod(), 3);
    EXPECT_FALSE(Shown(D::IDC_BALL_SIZE_SPIN));
    EXPECT_TRUE(page->GetDlgItem(D::IDC_BALL_SIZE)->GetStyle() & ES_READONLY);
    page->CheckRadioButton(D::IDC_ROLLING_BALL, D::IDC_LINEAR, D::IDC_ROLLING_BALL);
    Click(D::IDC_ROLLING_BALL);
    EXPECT_TRUE(Shown(D::IDC_BALL_SIZE_SPIN));
    EXPECT_FALSE(page->GetDlgItem(D::IDC_BALL_SIZE)->GetStyle() & ES_READONLY);
    Click(D::IDC_RESTORE);
    Click(D::IDC_APPLY);
    EXPECT_EQ(Requests(), (std::vector<LPARAM>{0xB0002, 0xB0002, 0xE0000, 0xA0002}));
    // The accessors.
    for (uint8_t m : {2, 3, 1}) {
        page->SetMethod(m);
        EXPECT_EQ(page->GetMethod(), m);
    }
    page->SetMethod(7);
    EXPECT_EQ(page->GetMethod(), 1);
    page->SetOrientation(false);
    auto* box = dynamic_cast<CComboBox*>(page->GetDlgItem(D::IDC_ORIENTATION));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCount(), 2);
    EXPECT_EQ(box->GetCurSel(), 1);
}

TEST_F(BackgroundPageTest, TypedBallSizeIsReportedOnce750MsAfterTheLastChange)
{
    Type("0");   // 0 becomes 1 at once
    EXPECT_EQ(page->GetBallSize(), 1);
    Type("2");
    doubles.clock->Advance(500);
    Type("25");
    doubles.clock->Advance(500);
    EXPECT_TRUE(Requests().empty()) << "still typing";
    doubles.clock->Advance(250);
    EXPECT_EQ(Requests(), (std::vector<LPARAM>{0xD0001}));
    doubles.clock->Advance(2000);
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(page->GetBallSize(), 25);
    page->SetBallSize(40);
    EXPECT_EQ(page->GetBallSize(), 40);
}

TEST_F(BackgroundPageTest, DoRollingBallFromLinearSwitchesThenApplies)
{
    Click(D::IDC_LABEL_LINEAR);
    Requests();
    Click(D::IDC_APPLY);
    EXPECT_EQ(page->GetMethod(), 1);
    EXPECT_EQ(Requests(), (std::vector<LPARAM>{0xB0002}));
    doubles.clock->Advance(25);
    EXPECT_EQ(Requests(), (std::vector<LPARAM>{0xA0002}));
    if (const char* out = std::getenv("OZ_SCREENSHOTS")) {
        page->SetBallSize(50);
        ASSERT_TRUE(CWindowDriver::Prepare(&panel));
        page->ShowWindow(SW_SHOW);
        CWindowDriver::SaveCapture(page.get(), QString::fromLocal8Bit(out) + "/lanix_background_page.png");
    }
}
