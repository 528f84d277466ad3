// The band detection page: the notices of its radios, labels and buttons,
// the cursor accessors and its inert action buttons.
#include "analysis/mw/MWBandDetDlg.h"

#include "MwPageSupport.h"

using lanix::CMWBandDetDlg;

namespace {

using BandPage = mwtest::StepPageTest<CMWBandDetDlg, 2>;

TEST_F(BandPage, ControlsSendTheirActionsAndSetTheCursor)
{
    EXPECT_EQ(page.GetCursorType(), 255);
    EXPECT_EQ(page.GetCursorSize(), 255);
    struct Row
    {
        UINT id;
        LPARAM action;
        uint8_t type, size;
    };
    const Row rows[] = {
        {CMWBandDetDlg::IDC_SQUARE_LABEL, (6 << 16) | 2, 1, 255}, {CMWBandDetDlg::IDC_ARROW_LABEL, (6 << 16) | 2, 0, 255},
        {CMWBandDetDlg::IDC_SIZE3_LABEL, (7 << 16) | 2, 0, 3},    {CMWBandDetDlg::IDC_SIZE2_LABEL, (7 << 16) | 2, 0, 2},
        {CMWBandDetDlg::IDC_SIZE1_LABEL, (7 << 16) | 2, 0, 1},    {CMWBandDetDlg::IDC_SQUARE, (6 << 16) | 2, 0, 1},
        {CMWBandDetDlg::IDC_SIZE3, (7 << 16) | 2, 0, 1},          {CMWBandDetDlg::IDC_REDETECT, 13 << 16, 0, 1},
        {CMWBandDetDlg::IDC_RESET, 32 << 16, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(r.id, BN_CLICKED), 0);
        const auto notices = TakeNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], std::make_pair(WPARAM(0x10002), r.action));
        EXPECT_EQ(page.GetCursorType(), r.type);
        EXPECT_EQ(page.GetCursorSize(), r.size);
    }
    page.SetCursorType(1);
    page.SetCursorSize(3);
    EXPECT_EQ(page.GetCursorType(), 1);
    EXPECT_EQ(page.GetCursorSize(), 3);
    page.SetCursorSize(9);
    EXPECT_EQ(page.GetCursorSize(), 255);
    EXPECT_TRUE(TakeNotices().empty()) << "setting in code sends nothing";
}

TEST_F(BandPage, NavigationAndTheActionButtons)
{
    page.SendMessage(WM_COMMAND, MAKEWPARAM(1099, BN_CLICKED), 0);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(1098, BN_CLICKED), 0);
    const auto navigation = TakeNotices(WM_USER + 10);
    ASSERT_EQ(navigation.size(), 2u);
    EXPECT_EQ(navigation[0].first, WPARAM(1));
    EXPECT_EQ(navigation[1].first, WPARAM(0));
    // ":: Multiple marker lanes" opens and closes its dialog (14), ":: Detection
    // parameter" runs its dialog (15), the save sends 255; the blank one is hidden.
    EXPECT_EQ(page.GetDlgItem(1110)->GetWindowText(), QStringLiteral(":: Multiple marker lanes"));
    EXPECT_EQ(page.GetDlgItem(1112)->GetWindowText(), QStringLiteral(":: Detection parameter"));
    EXPECT_FALSE(page.GetDlgItem(1115)->IsWindowVisible());
    for (UINT id : {1110u, 1112u, 1120u})
        EXPECT_TRUE(page.GetDlgItem(int(id))->IsWindowVisible()) << id;
    const auto sent = [&](UINT id) {
        page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        const auto notices = TakeNotices();
        return notices.empty() ? LPARAM(-1) : notices.front().second >> 16;
    };
    EXPECT_EQ(sent(1110), 14);
    EXPECT_TRUE(page.IsActionActive(0));
    EXPECT_EQ(sent(1110), 14);
    EXPECT_FALSE(page.IsActionActive(0));
    EXPECT_EQ(sent(1112), 15);
    EXPECT_FALSE(page.IsActionActive(1));
    EXPECT_EQ(sent(1120), 255);
    EXPECT_EQ(sent(1115), -1);
    page.SetCursorType(0);
    page.SetCursorSize(2);
    oz::test::CWindowDriver::Prepare(&owner);
    SaveShot(&page, "lanix_mw_band_page.png");
}

} // namespace

// ---------------------------------------------------------------- detection parameters

#include "analysis/mw/MWDetectParamDlg.h"

namespace {

using lanix::CMWDetectParamDlg;

class DetectParams : public mwtest::PageTest
{
protected:
    void Open(uint8_t defaultIs100)
    {
        dlg = std::make_unique<CMWDetectParamDlg>(&owner, 80, 5, 25, 7, 1, defaultIs100, &owner);
        ASSERT_TRUE(dlg->Create(CMWDetectParamDlg::IDD, &owner));
        owner.received.clear();
    }
    void TearDown() override
    {
        if (dlg && dlg->GetSafeHwnd())
            dlg->DestroyWindow();
        dlg.reset();
        PageTest::TearDown();
    }
    QString Text(UINT id) const { return dlg->GetDlgItem(int(id))->GetWindowText(); }
    void Click(UINT id) { dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    std::unique_ptr<CMWDetectParamDlg> dlg;
};

TEST_F(DetectParams, ValuesGoToTheirEditsAndDefaultsFollowTheAnalysis)
{
    Open(1);
    EXPECT_EQ(dlg->GetTitle(), QStringLiteral("Detection parameters"));
    EXPECT_EQ(Text(CMWDetectParamDlg::IDC_WIDTH), QStringLiteral("25"));
    EXPECT_EQ(Text(CMWDetectParamDlg::IDC_HEIGHT), QStringLiteral("7"));
    dlg->SetValues(90, 3, 40, 9, 0);   // as a loaded parameter file gives them
    EXPECT_EQ(Text(CMWDetectParamDlg::IDC_WIDTH), QStringLiteral("40"));
    EXPECT_EQ(Text(CMWDetectParamDlg::IDC_HEIGHT), QStringLiteral("9"));
    Click(CMWDetectParamDlg::IDC_FILTER_LABEL);
    Click(CMWDetectParamDlg::IDC_DEFAULT);
    int32_t s = 0, sl = 0, w = 0, h = 0;
    uint8_t f = 9;
    dlg->GetValues(s, sl, w, h, f);
    EXPECT_EQ(std::make_tuple(s, sl, w, h, int(f)), std::make_tuple(100, 4, 30, 3, 0));
    // A value above the spins' range can be typed and is passed on.
    dlg->GetDlgItem(int(CMWDetectParamDlg::IDC_SENSITIVITY))->SetWindowText(QStringLiteral("250"));
    Click(CMWDetectParamDlg::IDC_FILTER_LABEL);
    Click(IDOK);
    EXPECT_EQ(dlg->GetSensitivity(), 250);
    EXPECT_EQ(dlg->GetWidth(), 30);
    EXPECT_EQ(dlg->GetFilter(), 1);
    dlg->DestroyWindow();

    Open(0);
    Click(CMWDetectParamDlg::IDC_DEFAULT);
    EXPECT_EQ(Text(CMWDetectParamDlg::IDC_SENSITIVITY), QStringLiteral("96"));
    Click(CMWDetectParamDlg::IDC_LOAD);
    Click(CMWDetectParamDlg::IDC_SAVE);
    const auto notices = TakeNotices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], std::make_pair(WPARAM(0x10001), LPARAM(25 << 16)));
    EXPECT_EQ(notices[1], std::make_pair(WPARAM(0x10001), LPARAM(26 << 16)));
    dlg->ShowWindow(SW_SHOW);
    oz::test::CWindowDriver::Prepare(dlg.get());
    SaveShot(dlg.get(), "lanix_mw_detect_params.png");
}

} // namespace
