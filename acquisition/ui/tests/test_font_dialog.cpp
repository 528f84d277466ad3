// The annotation bar's font dialog: Apply, Cancel, "Default font", OK, and
// the first face chosen when none is.
#include "acquisition/ui/KDFontDialog.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/tests/ToolkitTestSupport.h"
#include "platform/testing/WindowDriver.h"

#include <QTimer>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;

namespace {

struct FontDialogTest : ::testing::Test
{
    oz::test::WindowRecorder bar;
    LOGFONT annotation;   // the current text annotation's font
    void SetUp() override
    {
        oz::test::UseSourceResources();
        ASSERT_TRUE(bar.CreateEx(0, QStringLiteral("Bar"), QString(), WS_POPUP, 0, 0, 10, 10, nullptr, 0));
        annotation.lfHeight = -20;
        annotation.lfWeight = FW_BOLD;
        annotation.SetFaceName(QStringLiteral("Times New Roman"));
        oz::toolkit::Env().setAnnotationFont = [this](const LOGFONT& lf) { annotation = lf; };
    }
    void TearDown() override
    {
        oz::toolkit::ResetEnv();
        bar.DestroyWindow();
    }
    // The caller's part: run with a copy, give the saved font back unless OK.
    INT_PTR RunBar(const std::function<void(CKDFontDialog&)>& act)
    {
        const LOGFONT saved = annotation;
        CKDFontDialog dlg(&saved, CF_SCREENFONTS);
        dlg.m_pTarget = &bar;
        QTimer::singleShot(0, [&] { act(dlg); });
        const INT_PTR result = dlg.DoModal();
        if (result != IDOK)
            annotation = saved;
        return result;
    }
};

} // namespace

TEST_F(FontDialogTest, ApplySeveralTimesThenCancelGivesTheOldFontBack)
{
    const LOGFONT before = annotation;
    EXPECT_EQ(RunBar([&](CKDFontDialog& d) {
                  static_cast<CComboBox*>(d.GetDlgItem(1136))->SetCurSel(0);   // Arial
                  d.SendMessage(WM_COMMAND, MAKEWPARAM(1026, BN_CLICKED), 0);
                  EXPECT_EQ(annotation.FaceName(), QStringLiteral("Arial"));
                  static_cast<CComboBox*>(d.GetDlgItem(1136))->SetCurSel(3);   // Tahoma
                  d.SendMessage(WM_COMMAND, MAKEWPARAM(1026, BN_CLICKED), 0);
                  EXPECT_EQ(annotation.FaceName(), QStringLiteral("Tahoma"));
                  d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
              }),
              IDCANCEL);
    EXPECT_EQ(annotation, before);
    EXPECT_EQ(bar.Count(WM_USER + 12), 2);
}

TEST_F(FontDialogTest, DefaultFontThenOkKeepsTheTemplateFont)
{
    CKDFontDialog* seen = nullptr;
    EXPECT_EQ(RunBar([&](CKDFontDialog& d) {
                  seen = &d;
                  d.SendMessage(WM_COMMAND, MAKEWPARAM(1027, BN_CLICKED), 0);
                  EXPECT_EQ(static_cast<CComboBox*>(d.GetDlgItem(1136))->GetCurSel(), -1);
                  oz::test::SaveScreenshot(CWindowDriver::Capture(&d), QStringLiteral("font_dialog"));
                  d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
              }),
              IDOK);
    EXPECT_EQ(annotation.FaceName(), QStringLiteral("Tahoma"));   // the template's font
    EXPECT_EQ(annotation.lfHeight, -11);
    EXPECT_EQ(bar.Count(WM_USER + 12), 1);
    EXPECT_EQ(CKDFontDialog::Current(), nullptr);   // gone with the dialog
    (void)seen;
}

TEST_F(FontDialogTest, TheFirstFaceIsChosenWhenNoneIsAndOkTakesItsMetrics)
{
    annotation.SetFaceName(QStringLiteral("No Such Face"));
    CKDFontDialog* dialog = nullptr;
    EXPECT_EQ(RunBar([&](CKDFontDialog& d) {
                  dialog = &d;
                  EXPECT_EQ(static_cast<CComboBox*>(d.GetDlgItem(1136))->GetCurSel(), 0);
                  d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                  EXPECT_GT(d.m_height, 0);
              }),
              IDOK);
    EXPECT_EQ(annotation.FaceName(), QStringLiteral("Arial"));
}
