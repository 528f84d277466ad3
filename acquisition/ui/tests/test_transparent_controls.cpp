// Transparent controls and the button kit's extensions: pens, marked captions,
// line breaks, press and release messages, zoom requests; the arrow keys
// that move the image's area tracker.
#include "acquisition/ui/TrackerKeys.h"
#include "acquisition/ui/TransparentControls.h"
#include "acquisition/ui/tests/ToolkitTestSupport.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"
#include "platform/services/Services.h"
#include "platform/testing/WindowDriver.h"

#include <gtest/gtest.h>

using oz::test::CWindowDriver;

namespace {

class CParent : public CWnd
{
public:
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> heard;
    std::vector<UINT> order;   // 1119 and WM_COMMAND in arrival order
    std::vector<int> checks;   // the clicked button's check as BN_CLICKED arrives
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
            if (auto* button = dynamic_cast<CButton*>(CWnd::FromHandle(HWND(lParam))))
                checks.push_back(button->GetCheck());
        if (message == CKDButton::WM_KDBUTTON || message == 1137)
            heard.emplace_back(message, wParam, lParam);
        if (message == CKDButton::WM_KDBUTTON || message == WM_COMMAND)
            order.push_back(message);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

struct Fixture : ::testing::Test
{
    CParent parent;
    CFont font;
    void SetUp() override
    {
        font.CreatePointFont(80, QStringLiteral("Tahoma"));
        ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("P"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, 0));
        parent.SetBackgroundColor(RGB(200, 220, 240));
        CWindowDriver::Prepare(&parent);
    }
    void TearDown() override { parent.DestroyWindow(); }
};

} // namespace

TEST_F(Fixture, KDButtonTellsPressAndReleaseBeforeItsOwnHandling)
{
    CKDButton button;
    ASSERT_TRUE(button.Create(QStringLiteral("Go"), WS_CHILD | WS_VISIBLE, CRect(10, 10, 70, 30), &parent, 3));
    CWindowDriver::Click(&button, CPoint(5, 5));
    ASSERT_EQ(parent.heard.size(), 2u);
    EXPECT_EQ(parent.heard[0], std::make_tuple(UINT(1119), WPARAM(button.GetSafeHwnd()), LPARAM(0)));
    EXPECT_EQ(parent.heard[1], std::make_tuple(UINT(1119), WPARAM(button.GetSafeHwnd()), LPARAM(1)));
    // The release message comes before the click's notification.
    EXPECT_EQ(parent.order, (std::vector<UINT>{1119, 1119, WM_COMMAND}));
}

// A kit button made as a push-like automatic check box ("More >") turns its
// check over on each click, by mouse and by the space bar, before the parent
// reads it on BN_CLICKED.
TEST_F(Fixture, KitCheckBoxTurnsItsCheckOverBeforeTheParentHears)
{
    CKDButton more;
    ASSERT_TRUE(more.Create(QStringLiteral("More >"), BS_AUTOCHECKBOX | BS_PUSHLIKE | WS_CHILD | WS_VISIBLE,
                            CRect(10, 10, 90, 30), &parent, 7));
    CKDButton kitPlain;
    ASSERT_TRUE(kitPlain.Create(QStringLiteral("Go"), WS_CHILD | WS_VISIBLE, CRect(170, 10, 230, 30), &parent, 9));
    CWindowDriver::Click(&more, CPoint(20, 10));
    EXPECT_EQ(more.GetCheck(), BST_CHECKED);
    CWindowDriver::Click(&more, CPoint(20, 10));
    EXPECT_EQ(more.GetCheck(), BST_UNCHECKED);
    more.SetFocus();
    CWindowDriver::Key(&more, Qt::Key_Space);
    EXPECT_EQ(more.GetCheck(), BST_CHECKED);
    // A release outside the button is no click; a kit push button checks nothing.
    CWindowDriver::Press(&more, CPoint(20, 10));
    CWindowDriver::Release(&more, CPoint(200, 10));
    EXPECT_EQ(more.GetCheck(), BST_CHECKED);
    CWindowDriver::Click(&kitPlain, CPoint(20, 10));
    EXPECT_EQ(kitPlain.GetCheck(), BST_UNCHECKED);
    // A plain automatic check box made as a kit button is a row label (the
    // lens panel's "Aperture"): a click leaves it unchecked, drawn as before.
    CButtonST label;
    ASSERT_TRUE(label.Create(QStringLiteral("Aperture"), BS_AUTOCHECKBOX | WS_CHILD | WS_VISIBLE,
                             CRect(240, 10, 300, 30), &parent, 11));
    CWindowDriver::Click(&label, CPoint(20, 10));
    EXPECT_EQ(label.GetCheck(), BST_UNCHECKED);
    EXPECT_FALSE(label.IsCheckBox());
    EXPECT_EQ(parent.checks, (std::vector<int>{BST_CHECKED, BST_UNCHECKED, BST_CHECKED, BST_UNCHECKED, BST_UNCHECKED}))
        << "what the parent read on each BN_CLICKED";
}

TEST_F(Fixture, ZoomButtonSendsOnlyWhenEnabled)
{
    CButtonSTZoom in, out;
    ASSERT_TRUE(in.Create(QStringLiteral("+"), WS_CHILD | WS_VISIBLE, CRect(10, 40, 40, 60), &parent, 4));
    ASSERT_TRUE(out.Create(QStringLiteral("-"), WS_CHILD | WS_VISIBLE, CRect(50, 40, 80, 60), &parent, 5));
    CWindowDriver::Click(&in, CPoint(5, 5));
    EXPECT_TRUE(parent.heard.empty());
    in.SetZoomMessage(true, 1137, true);
    out.SetZoomMessage(true, 1137, false);
    CWindowDriver::Click(&in, CPoint(5, 5));
    CWindowDriver::Click(&out, CPoint(5, 5));
    using T = std::tuple<UINT, WPARAM, LPARAM>;
    EXPECT_EQ(parent.heard, (std::vector<T>{T{1137, 1, 0}, T{1137, 0, 0}, T{1137, 2, 0}, T{1137, 0, 0}}));
}

TEST_F(Fixture, GroupBoxKeepsItsFirstPenAndDrawsMarkedCaptions)
{
    CTransparentGroupBox box;
    ASSERT_TRUE(box.Create(QStringLiteral("Settings"), BS_GROUPBOX | WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 110), &parent, 6));
    box.CWnd::SetFont(&font, FALSE);
    box.PreSubclassWindow();
    EXPECT_TRUE(box.GetStyle() & BS_ICON);
    box.SetLineColor(RGB(255, 0, 0));
    box.SetLineColor(RGB(0, 255, 0));
    EXPECT_EQ(box.GetPenColour(), RGB(255, 0, 0));
    EXPECT_TRUE(box.m_bSeparator);
    // The marked rule: AB, then 2 in the smaller font, then C; without a middle part nothing is drawn.
    CPainterDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC());
    CBitmap bitmap;
    bitmap.CreateBitmap(200, 40, 1, 32, nullptr);
    dc.SelectObject(&bitmap);
    dc.SelectObject(&font);
    EXPECT_TRUE(box.DrawMarkedCaption(dc, 0, 0, QStringLiteral("AB///2///C"), false));
    EXPECT_FALSE(box.DrawMarkedCaption(dc, 0, 0, QStringLiteral("AB//////C"), false));
    EXPECT_FALSE(box.DrawMarkedCaption(dc, 0, 0, QStringLiteral("AB///2"), false));
    // An empty caption: both frames start at the top edge (h / 2 = 5 below the inner area).
    CTransparentGroupBox empty;
    ASSERT_TRUE(empty.Create(QString(), BS_GROUPBOX | WS_CHILD | WS_VISIBLE, CRect(10, 120, 110, 190), &parent, 7));
    empty.CWnd::SetFont(&font, FALSE);
    empty.PreSubclassWindow();
    const QImage image = CWindowDriver::Capture(&empty);
    const uint32_t shadow = ColorRefToRgb(GetSysColor(COLOR_BTNSHADOW)) & 0xFFFFFF;
    EXPECT_EQ(oz::test::PixelAt(image, 50, 6), shadow);   // top + 5, one pixel in
    oz::test::SaveScreenshot(CWindowDriver::Capture(&parent), QStringLiteral("transparent_controls"));
}

TEST_F(Fixture, StaticWithLineBreakDrawsTwoLines)
{
    CTransparentStatic text;
    ASSERT_TRUE(text.Create(QStringLiteral("First\rSecond"), SS_LEFT | WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 60), &parent, 8));
    text.CWnd::SetFont(&font, FALSE);
    text.m_bLineBreak = true;
    text.SetTextColor(RGB(0, 0, 0));
    text.Invalidate();
    const QImage image = CWindowDriver::Capture(&text);
    // Ink in both line bands (13 pixels each, after the 2-pixel edge), none below.
    const auto inkIn = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 60; ++x)
                if (oz::test::PixelAt(image, x, y) == 0x000000u)
                    return true;
        return false;
    };
    EXPECT_TRUE(inkIn(2, 15));
    EXPECT_TRUE(inkIn(15, 28));
    EXPECT_FALSE(inkIn(30, 50));
    // The background behind shows through (nothing erased).
    EXPECT_EQ(oz::test::PixelAt(image, 150, 40), 0xC8DCF0u);
}

TEST_F(Fixture, StaticShowsWhatItsParentPaintsLater)
{
    CTransparentStatic text;
    ASSERT_TRUE(text.Create(QStringLiteral("Step"), SS_LEFT | WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 60), &parent, 8));
    text.CWnd::SetFont(&font, FALSE);
    CWindowDriver::ProcessEvents();
    // The parent takes another background after the control was made (as a
    // panel paints its gradient at its first paint).
    parent.SetBackgroundColor(RGB(40, 60, 90));
    parent.Invalidate(TRUE);
    CWindowDriver::ProcessEvents();
    text.Invalidate();
    const QImage image = CWindowDriver::Capture(&text);
    EXPECT_EQ(oz::test::PixelAt(image, 150, 40), 0x283C5Au);
}

TEST_F(Fixture, ButtonCaptionTooWideForOneLineIsBrokenAtBlanks)
{
    CKDButton button;
    ASSERT_TRUE(button.Create(QStringLiteral("Launch acquisition"), WS_CHILD | WS_VISIBLE, CRect(10, 10, 80, 50),
                              &parent, 9));
    button.SetOwnFont(11, true, false);
    for (int i : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
        button.SetColor(i, RGB(0, 0, 0), FALSE);
    for (int i : {CButtonST::BTNST_COLOR_BK_IN, CButtonST::BTNST_COLOR_BK_OUT, CButtonST::BTNST_COLOR_BK_FOCUS})
        button.SetColor(i, RGB(255, 255, 255), FALSE);
    button.SetNoBorder(true);
    button.Invalidate();
    const QImage image = CWindowDriver::Capture(&button);
    // Ink in two bands around the middle, nothing at the left and right edges.
    const auto inkRows = [&] {
        std::vector<int> rows;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((oz::test::PixelAt(image, x, y) & 0xFFFFFF) < 0x808080u) {
                    rows.push_back(y);
                    break;
                }
        return rows;
    };
    const std::vector<int> rows = inkRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(rows.back() - rows.front(), 14) << "two lines of text";
    EXPECT_GT(rows.front(), 2);
    EXPECT_LT(rows.back(), image.height() - 3);
    for (int y = 0; y < image.height(); ++y) {
        EXPECT_EQ(oz::test::PixelAt(image, 0, y) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(oz::test::PixelAt(image, image.width() - 1, y) & 0xFFFFFF, 0xFFFFFFu);
    }
    // A caption that fits stays on one centred line.
    button.SetWindowText(QStringLiteral("Go"));
    button.Invalidate();
    const QImage one = CWindowDriver::Capture(&button);
    int top = -1, bottom = -1;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x)
            if ((oz::test::PixelAt(one, x, y) & 0xFFFFFF) < 0x808080u) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
    ASSERT_GE(top, 0);
    EXPECT_LT(bottom - top, 12);
}

TEST(TrackerKeys, ArrowKeysMoveTheTrackerOthersNot)
{
    struct Case {
        UINT message;
        WPARAM key;
        int direction;
    } const cases[] = {
        {WM_KEYDOWN, VK_LEFT, 0}, {WM_KEYDOWN, VK_RIGHT, 1}, {WM_KEYDOWN, VK_UP, 2},
        {WM_KEYDOWN, VK_DOWN, 3}, {WM_KEYDOWN, VK_SPACE, -1}, {WM_KEYUP, VK_LEFT, -1},
    };
    oz::test::WindowRecorder target;
    ASSERT_TRUE(target.CreateEx(0, QStringLiteral("T"), QString(), WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    for (const Case& c : cases) {
        MSG msg{};
        msg.message = c.message;
        msg.wParam = c.key;
        EXPECT_EQ(oz::toolkit::TrackerDirectionOfKey(msg), c.direction) << c.key;
        EXPECT_EQ(oz::toolkit::PostTrackerMoveForKey(msg, &target, WM_USER + 5), c.direction >= 0);
        EXPECT_FALSE(oz::toolkit::PostTrackerMoveForKey(msg, nullptr, WM_USER + 5));
    }
    CWindowDriver::ProcessEvents();
    std::vector<LPARAM> directions;
    for (const auto& r : target.Only({WM_USER + 5})) {
        EXPECT_EQ(r.w, oz::toolkit::kTrackerMoveCode);
        directions.push_back(r.l);
    }
    EXPECT_EQ(directions, (std::vector<LPARAM>{0, 1, 2, 3}));
    target.DestroyWindow();
}
