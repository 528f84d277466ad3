// The image tool bar's GLP caption in the audit mode, its compact layout, the
// states the view shows on it and the keys it keeps from its buttons.
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/workflow/DlgToolbarView.h"
#include "platform/resources/Resources.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/DialogDefs.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// Replaces the toolkit's text and colour sources with small functions of known results, so the
// checks depend on neither the program's language tables nor its skin.
class ToolBarLook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* src = std::getenv("OZ_SOURCE_DIR");
        oz::res::SetResourcesFolder(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        // Only the two captions of the GLP button have a text; any other number gives an empty
        // string.
        oz::toolkit::Env().loadText = [](uint32_t n) {
            return n == 435 ? QStringLiteral("CFR 21") : n == 436 ? QStringLiteral("GLP") : QString();
        };
        // Each skin colour is simply its own number, so a colour found on a button tells which
        // skin entry it was taken from.
        oz::toolkit::Env().skinColour = [](uint32_t n) { return COLORREF(n); };
        ASSERT_TRUE(view.CreateEx(0, QString(), QStringLiteral("view"), WS_OVERLAPPED | WS_VISIBLE,
                                  CRect(0, 0, 900, 600), nullptr, 0));
    }
    void TearDown() override
    {
        view.DestroyWindow();
        // The environment is shared by the whole program, so the functions set above are removed
        // again for the tests that follow.
        oz::toolkit::ResetEnv();
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    // Reads the button's own style bit. IsWindowVisible would also depend on whether the windows
    // around it are shown.
    bool Visible(CDlgToolbarView& bar, int id) { return (bar.GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; }
    oz::test::WindowRecorder view;
};

} // namespace

TEST_F(ToolBarLook, CaptionCompactLayoutStatesAndKeys)
{
    for (bool audit : {false, true}) {
        CDlgToolbarView bar;
        // The query is in place before CreateBar, as the caption is checked directly after
        // creation.
        bar.SetAuditModeQuery([audit] { return audit; });
        ASSERT_TRUE(bar.CreateBar(&view));
        EXPECT_EQ(bar.GetDlgItem(CDlgToolbarView::IDC_GLP)->GetWindowText(), audit ? "CFR 21" : "GLP");
        bar.DestroyWindow();
    }
    CDlgToolbarView bar;
    ASSERT_TRUE(bar.CreateBar(&view));
    bar.PlaceInView(&view);
    EXPECT_TRUE(Visible(bar, CDlgToolbarView::IDC_COMPARE));
    EXPECT_TRUE(Visible(bar, CDlgToolbarView::IDC_COPY));
    EXPECT_FALSE(Visible(bar, CDlgToolbarView::IDC_IMAGE_DISPLAY));
    EXPECT_FALSE(Visible(bar, CDlgToolbarView::IDC_PRINT) || Visible(bar, CDlgToolbarView::IDC_SAVE_SCREEN));
    bar.SetCompactMode();
    EXPECT_FALSE(Visible(bar, CDlgToolbarView::IDC_COMPARE));
    EXPECT_FALSE(Visible(bar, CDlgToolbarView::IDC_COPY));
    EXPECT_TRUE(Visible(bar, CDlgToolbarView::IDC_IMAGE_DISPLAY));
    CRect copy, threeD;
    // Copy is hidden by now but still has its rectangle, so its place can be compared with that of
    // the 3-D button.
    bar.GetDlgItem(CDlgToolbarView::IDC_COPY)->GetWindowRect(&copy);
    bar.GetDlgItem(CDlgToolbarView::IDC_3D)->GetWindowRect(&threeD);
    EXPECT_EQ(threeD.TopLeft(), copy.TopLeft()) << "the 3-D button takes Copy's place";

    // The 3-D state colours the button's text.
    auto* button3d = dynamic_cast<CButtonST*>(bar.GetDlgItem(CDlgToolbarView::IDC_3D));
    ASSERT_NE(button3d, nullptr);
    bar.Set3DButtonState(true);
    // With the fixture's colours, 154 is the skin entry for the state switched on and 456 the one
    // for the state switched off.
    EXPECT_EQ(button3d->GetColor(CButtonST::BTNST_COLOR_FG_OUT), COLORREF(154));
    bar.Set3DButtonState(false);
    EXPECT_EQ(button3d->GetColor(CButtonST::BTNST_COLOR_FG_OUT), COLORREF(456));

    // The space bar presses nothing; an arrow key asks the view to move its tracker.
    MSG key{};
    key.hwnd = bar.GetSafeHwnd();
    key.message = WM_KEYDOWN;
    key.wParam = VK_SPACE;
    // A true answer means the key has been dealt with and is not dispatched, so a focused button
    // never receives the space bar.
    EXPECT_TRUE(bar.PreTranslateMessage(&key));
    key.wParam = VK_LEFT;
    bar.PreTranslateMessage(&key);
    ASSERT_TRUE(view.WaitFor(WM_USER + 5));
    // The arrow is told apart by the first parameter, 38 for the left key, and the second stays 0.
    EXPECT_EQ(view.Only({WM_USER + 5}).back().w, WPARAM(38));
    EXPECT_EQ(view.Only({WM_USER + 5}).back().l, LPARAM(0));
    // The edit menu's Copy is taken while the bar has the focus.
    bar.SendMessage(WM_COMMAND, 57634, 0);
    // Any message still waiting is delivered first; without this the count of zero could merely
    // mean that a request had not arrived yet.
    oz::test::CWindowDriver::ProcessEvents();
    EXPECT_EQ(view.Count(WM_USER + 6), 0);
}

// The buttons' pictures are their whole faces: each captioned button shows its
// picture and its caption on it, in the text colour.
TEST_F(ToolBarLook, PicturesCarryTheirCaptions)
{
    CDlgToolbarView bar;
    ASSERT_TRUE(bar.CreateBar(&view));
    bar.PlaceInView(&view);
    const QImage shot = oz::test::CWindowDriver::Capture(&bar);
    // 456 is 0x0001C8, and a COLORREF has red in its low byte: red 200, green 1 and blue 0.
    const COLORREF text = COLORREF(456);   // the test's skin colour 456
    for (int id : {CDlgToolbarView::IDC_3D, CDlgToolbarView::IDC_COMPARE, CDlgToolbarView::IDC_GLP,
                   CDlgToolbarView::IDC_COPY, CDlgToolbarView::IDC_AUTOFIT}) {
        SCOPED_TRACE(id);
        auto* button = dynamic_cast<CButtonST*>(bar.GetDlgItem(id));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->HasBitmap());
        CRect r;
        // The button's rectangle comes in screen coordinates, while the capture starts at the
        // bar's own corner, so it is converted before it serves as pixel positions.
        button->GetWindowRect(&r);
        bar.ScreenToClient(&r);
        int inked = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                // PixelAt gives red in the high byte, the reverse of a COLORREF, so the channels
                // are separated before they are compared.
                const uint32_t p = oz::test::PixelAt(shot, x, y);
                const int red = int(p >> 16 & 0xFF), green = int(p >> 8 & 0xFF), blue = int(p & 0xFF);
                // A caption pixel has red between 161 and 239 and little green or blue. The margin
                // lets in the softened edges of the letters.
                if (std::abs(red - int(GetRValue(text))) < 40 && green < 60 && blue < 60)
                    ++inked;
            }
        EXPECT_GT(inked, 10) << "no caption drawn on the picture";
    }
}
