// The band polarity dialog: the tolerance rule of its edit and up-down
// control, the mode radios and labels, swapped texts and the anchor.
#include "analysis/tools/AutoPosNegDlg.h"

#include "MwPageSupport.h"

using lanix::CAutoPosNegDlg;
using oz::test::CWindowDriver;

namespace {

class PolarityDialog : public mwtest::PageTest
{
protected:
    void Open(uint8_t mode = 0, float tolerance = 0.1f, uint8_t swap = 0)
    {
        dlg.SetValues(mode, tolerance);
        dlg.m_bSwapTexts = swap;
        ASSERT_TRUE(dlg.Create(CAutoPosNegDlg::IDD, &owner));
    }
    void TearDown() override
    {
        if (dlg.GetSafeHwnd())
            dlg.DestroyWindow();
        PageTest::TearDown();
    }
    QString Edit() const { return dlg.GetDlgItem(int(CAutoPosNegDlg::IDC_TOLERANCE))->GetWindowText(); }
    void Type(const char* text)
    {
        dlg.GetDlgItem(int(CAutoPosNegDlg::IDC_TOLERANCE))->SetWindowText(QString::fromLatin1(text));
    }
    CSpinButtonCtrl& Spin() const
    {
        return *dynamic_cast<CSpinButtonCtrl*>(dlg.GetDlgItem(int(CAutoPosNegDlg::IDC_TOLERANCE_SPIN)));
    }
    bool Checked(UINT id) const
    {
        return dynamic_cast<CButton*>(dlg.GetDlgItem(int(id)))->GetCheck() == BST_CHECKED;
    }

    CAutoPosNegDlg dlg{&owner};
};

TEST(PolarityTolerance, HundredthsAreTruncatedAndLimited)
{
    struct Row
    {
        double typed;
        int step;
        float expected;
    };
    const Row rows[] = {
        {0.1, 0, 0.10f}, {25.0, 0, 10.0f}, {-3.0, 0, 0.0f}, {0.29, 0, 0.28f},
        {9.95, 1, 10.0f}, {10.0, 1, 10.0f}, {0.05, -1, 0.0f}, {1.234, 0, 1.23f}, {0.5, 1, 0.6f},
    };
    for (const Row& r : rows)
        EXPECT_FLOAT_EQ(CAutoPosNegDlg::ToleranceFor(r.typed, r.step), r.expected) << r.typed << " step " << r.step;
}

TEST_F(PolarityDialog, OpensWithTheDefaultsAndNormalisesTypedValues)
{
    Open();
    EXPECT_EQ(Edit(), QStringLiteral(" 0.10"));
    EXPECT_TRUE(Checked(CAutoPosNegDlg::IDC_AUTOMATIC));
    EXPECT_EQ(dlg.GetTitle(), QStringLiteral("Kind of image definition"));
    struct Row
    {
        const char* typed;
        const char* shown;
    };
    for (const Row& r : {Row{"25", "10.00"}, Row{"-3", " 0.00"}, Row{"0.29", " 0.28"}, Row{"abc", " 0.00"}}) {
        Type(r.typed);
        EXPECT_EQ(Edit(), QString::fromLatin1(r.shown)) << r.typed;
        EXPECT_FLOAT_EQ(dlg.GetValue(), Edit().toFloat());
    }
    Type("9.95");   // 9.95 x 100 is just below 995 in double precision
    EXPECT_EQ(Edit(), QStringLiteral(" 9.94"));
    dlg.DestroyWindow();
    Open(0, 9.95f);
    EXPECT_EQ(Edit(), QStringLiteral(" 9.95"));
    Spin().Step(1);
    EXPECT_EQ(Edit(), QStringLiteral("10.00"));
    Spin().Step(1);
    EXPECT_FLOAT_EQ(dlg.GetValue(), 10.0f);
    Spin().Step(-1);
    EXPECT_EQ(Edit(), QStringLiteral(" 9.90"));
}

TEST_F(PolarityDialog, ModesEnableTheToleranceOnlyWhenAutomatic)
{
    Open(0, 0.5f, 1);
    // Swapped texts: the white-band radio stands beside the black-band text and still sets mode 1.
    EXPECT_EQ(dlg.GetDlgItem(int(CAutoPosNegDlg::IDC_WHITE_LABEL))->GetWindowText(),
              QStringLiteral("Black bands on light background"));
    struct Row
    {
        UINT id;
        uint8_t mode;
    };
    const Row rows[] = {{CAutoPosNegDlg::IDC_WHITE, 1}, {CAutoPosNegDlg::IDC_BLACK_LABEL, 2},
                        {CAutoPosNegDlg::IDC_AUTOMATIC_LABEL, 0}, {CAutoPosNegDlg::IDC_BLACK, 2},
                        {CAutoPosNegDlg::IDC_WHITE_LABEL, 1}, {CAutoPosNegDlg::IDC_AUTOMATIC, 0}};
    for (const Row& r : rows) {
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(r.id, BN_CLICKED), 0);
        EXPECT_EQ(dlg.GetPolarity(), r.mode) << r.id;
        EXPECT_TRUE(Checked(r.mode == 0 ? CAutoPosNegDlg::IDC_AUTOMATIC
                                        : r.mode == 1 ? CAutoPosNegDlg::IDC_WHITE : CAutoPosNegDlg::IDC_BLACK));
        EXPECT_EQ(dlg.GetDlgItem(int(CAutoPosNegDlg::IDC_TOLERANCE))->IsWindowEnabled(), r.mode == 0);
        EXPECT_EQ(Spin().IsWindowEnabled(), r.mode == 0);
    }
    EXPECT_EQ(Edit(), QStringLiteral(" 0.50"));
}

TEST_F(PolarityDialog, TheAnchorTakesTheBottomRightCorner)
{
    dlg.SetAnchor(700, 500);
    Open(2, 0.1f);
    CRect r;
    dlg.GetWindowRect(&r);
    EXPECT_EQ(r.right, 700);
    EXPECT_EQ(r.bottom, 500);
    EXPECT_TRUE(Checked(CAutoPosNegDlg::IDC_BLACK));
    dlg.ShowWindow(SW_SHOW);
    CWindowDriver::Prepare(&dlg);
    SaveShot(&dlg, "lanix_band_polarity.png");
}

} // namespace
