// The standard controls: scroll-info arithmetic, notifications to the parent,
// owner drawing, edits, spin buttons with buddies, progress steps.
#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/Static.h"
#include "platform/ui/WindowDC.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;

namespace {

// A parent that records WM_COMMAND (id, code), scroll messages and drawing requests.
class CParent : public CWnd
{
public:
    std::vector<std::pair<int, int>> commands;
    std::vector<std::pair<UINT, int>> scrolls;   // message, code
    std::vector<UINT> drawStates;
    std::vector<int> deltas;
    bool refuseDelta = false;
    // Answers an edit's EN_CHANGE (id) as a page does.
    std::function<void(int)> onChange;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND)
            commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE && onChange)
            onChange(LOWORD(wParam));
        if (message == WM_HSCROLL || message == WM_VSCROLL)
            scrolls.emplace_back(message, LOWORD(wParam));
        if (message == WM_DRAWITEM) {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            drawStates.push_back(dis->itemState);
            dis->hDC->FillSolidRect(&dis->rcItem, RGB(255, 0, 0));
            return TRUE;
        }
        if (message == WM_NOTIFY) {
            auto* nm = reinterpret_cast<NMUPDOWN*>(lParam);
            if (nm->hdr.code == UDN_DELTAPOS) {
                deltas.push_back(nm->iDelta);
                return refuseDelta ? 1 : 0;
            }
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

struct Fixture : ::testing::Test
{
    CParent parent;
    void SetUp() override
    {
        ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("Parent"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, 0));
        CWindowDriver::Prepare(&parent);
    }
    void TearDown() override { parent.DestroyWindow(); }
};

} // namespace

TEST(ScrollInfo, TheLargestPositionIsMaxLessPagePlusOne)
{
    struct Row
    {
        int min, max;
        UINT page;
        int pos;
        int limit, clampedPos;
        UINT clampedPage;
    };
    const Row rows[] = {
        {0, 100, 0, 150, 100, 100, 0},     // no page: the maximum
        {0, 100, 10, 150, 91, 91, 10},     // 100 - 10 + 1
        {0, 100, 101, 50, 0, 0, 101},      // a page of the whole range
        {0, 100, 500, 50, 0, 0, 101},      // a larger page is cut to the range
        {10, 20, 5, 0, 16, 10, 5},         // below the minimum
        {-50, 50, 20, 40, 31, 31, 20},
        {5, 5, 1, 9, 5, 5, 1},
    };
    for (const Row& r : rows) {
        SCROLLINFO info;
        SCROLLINFO change;
        change.fMask = SIF_ALL;
        change.nMin = r.min;
        change.nMax = r.max;
        change.nPage = r.page;
        change.nPos = r.pos;
        oz::ui::ApplyScrollInfo(info, change);
        EXPECT_EQ(oz::ui::ScrollLimit(info), r.limit) << r.min << ".." << r.max << " page " << r.page;
        EXPECT_EQ(info.nPos, r.clampedPos);
        EXPECT_EQ(info.nPage, r.clampedPage);
    }
}

TEST_F(Fixture, ScrollBarClicksReachTheParentAsScrollCodes)
{
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(SBS_HORZ | WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 17), &parent, 10));
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMin = 0;
    si.nMax = 99;
    si.nPage = 10;
    si.nPos = 0;
    bar.SetScrollInfo(&si);
    EXPECT_EQ(bar.GetScrollLimit(), 90);
    EXPECT_EQ(bar.SetScrollPos(95), 0);
    EXPECT_EQ(bar.GetScrollPos(), 90);
    bar.SetScrollPos(40);
    CWindowDriver::Click(&bar, CPoint(3, 8));     // left arrow
    CWindowDriver::Click(&bar, CPoint(196, 8));   // right arrow
    CWindowDriver::Click(&bar, CPoint(30, 8));    // track before the thumb
    const std::vector<std::pair<UINT, int>> expected = {
        {WM_HSCROLL, int(SB_LINELEFT)}, {WM_HSCROLL, int(SB_ENDSCROLL)},
        {WM_HSCROLL, int(SB_LINERIGHT)}, {WM_HSCROLL, int(SB_ENDSCROLL)},
        {WM_HSCROLL, int(SB_PAGELEFT)}, {WM_HSCROLL, int(SB_ENDSCROLL)},
    };
    EXPECT_EQ(parent.scrolls, expected);
}

TEST_F(Fixture, ButtonsNotifyAndOwnerDrawnOnesAskTheParent)
{
    CButton push, check, owner;
    ASSERT_TRUE(push.Create(QStringLiteral("Push"), BS_PUSHBUTTON | WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 20), &parent, 1));
    ASSERT_TRUE(check.Create(QStringLiteral("Check"), BS_AUTOCHECKBOX | WS_CHILD | WS_VISIBLE, CRect(0, 30, 80, 45), &parent, 2));
    ASSERT_TRUE(owner.Create(QString(), BS_OWNERDRAW | WS_CHILD | WS_VISIBLE, CRect(100, 0, 140, 20), &parent, 3));
    CWindowDriver::Click(&push, CPoint(10, 10));
    CWindowDriver::Click(&check, CPoint(5, 7));
    CWindowDriver::Click(&check, CPoint(5, 7));
    CWindowDriver::Click(&owner, CPoint(5, 5));
    const std::vector<std::pair<int, int>> expected = {{1, int(BN_CLICKED)}, {2, int(BN_CLICKED)},
                                                       {2, int(BN_CLICKED)}, {3, int(BN_CLICKED)}};
    EXPECT_EQ(parent.commands, expected);
    EXPECT_EQ(check.GetCheck(), BST_UNCHECKED);
    // The owner drew it: red, and once with the pressed state.
    const QImage image = CWindowDriver::Capture(&owner);
    EXPECT_EQ(oz::test::PixelAt(image, 20, 10), 0xFF0000u);
    ASSERT_FALSE(parent.drawStates.empty());
    EXPECT_TRUE(std::any_of(parent.drawStates.begin(), parent.drawStates.end(),
                            [](UINT s) { return (s & ODS_SELECTED) != 0; }));
    // A disabled button takes no click.
    push.EnableWindow(FALSE);
    CWindowDriver::Click(&push, CPoint(10, 10));
    EXPECT_EQ(parent.commands.size(), expected.size());
}

TEST_F(Fixture, AStaticWithNotifyTellsItsClickAlsoWhenSubclassed)
{
    // A class of the program's own over a static (a label beside a radio).
    class CLabel : public CStatic
    {
    };
    CLabel label;
    CStatic plain;
    ASSERT_TRUE(label.Create(QStringLiteral("Any"), SS_NOTIFY | WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 20), &parent, 4));
    ASSERT_TRUE(plain.Create(QStringLiteral("Text"), WS_CHILD | WS_VISIBLE, CRect(0, 30, 60, 50), &parent, 5));
    CWindowDriver::Click(&label, CPoint(10, 10));
    CWindowDriver::Click(&plain, CPoint(10, 10));
    EXPECT_EQ(parent.commands, (std::vector<std::pair<int, int>>{{4, 0}})) << "only the one with SS_NOTIFY, as STN_CLICKED";
}

TEST_F(Fixture, EditTypingFiltersAndNotifies)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(ES_NUMBER | WS_BORDER | WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 20), &parent, 7));
    edit.SetLimitText(4);
    edit.SetFocus();
    parent.commands.clear();
    CWindowDriver::Type(&edit, QStringLiteral("12a345"));
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("1234"));
    const auto changes = std::count(parent.commands.begin(), parent.commands.end(), std::make_pair(7, int(EN_CHANGE)));
    EXPECT_EQ(changes, 4);
    EXPECT_NE(std::find(parent.commands.begin(), parent.commands.end(), std::make_pair(7, int(EN_MAXTEXT))),
              parent.commands.end());
    CWindowDriver::Key(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("123"));
    edit.SetSel(0, 1);
    edit.ReplaceSel(QStringLiteral("9"));
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("923"));
}

// A click in an edit puts the caret where the text was clicked (Shift+click
// extends the selection there), a drag selects, a double click selects the
// number under it.
TEST_F(Fixture, ClicksInAnEditPlaceTheCaretWhereTheyLand)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_BORDER | WS_CHILD | WS_VISIBLE, CRect(0, 0, 120, 20), &parent, 7));
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(100, QStringLiteral("Tahoma")));
    edit.SetFont(&font);
    edit.SetWindowText(QStringLiteral("12 345"));
    CWindowDriver::Prepare(&parent);
    // Where the boundaries between characters lie, as the edit draws its text
    // (inside its 2-pixel edge and 1-pixel gap).
    CClientDC dc(&edit);
    dc.SelectObject(&font);
    const auto boundary = [&](int n) { return 3 + dc.GetTextExtent(edit.GetWindowText().left(n)).cx; };
    int a = -1, b = -1;
    CWindowDriver::Click(&edit, CPoint(115, 10));   // past the end
    edit.GetSel(a, b);
    EXPECT_EQ(a, 6);
    EXPECT_EQ(b, 6);
    CWindowDriver::Click(&edit, CPoint(boundary(2) + 1, 10));
    edit.GetSel(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
    CWindowDriver::Type(&edit, QStringLiteral("0"));
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("120 345")) << "typed where it was clicked";
    CWindowDriver::Drag(&edit, CPoint(boundary(4), 10), CPoint(boundary(7), 10));
    edit.GetSel(a, b);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 7);
    CWindowDriver::DoubleClick(&edit, CPoint(boundary(1), 10));
    edit.GetSel(a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 3);
}

// A multi-line edit with WS_VSCROLL whose text is taller than it shows a
// scroll bar at its right edge; the wheel, the bar's arrows and its track
// move the text, down to its last line and no further.
TEST_F(Fixture, ATallTextInAMultiLineEditIsReachedWithItsScrollBarAndTheWheel)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER | WS_CHILD | WS_VISIBLE,
                            CRect(0, 0, 160, 80), &parent, 7));
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(100, QStringLiteral("Tahoma")));
    edit.SetFont(&font);
    QStringList lines;
    for (int i = 1; i <= 30; ++i)
        lines << QStringLiteral("Line %1").arg(i);
    edit.SetWindowText(lines.join(QStringLiteral("\r\n")));
    CWindowDriver::Prepare(&parent);
    const QImage top = CWindowDriver::Capture(&edit);
    const int barX = top.width() - 2 - GetSystemMetrics(SM_CXVSCROLL) / 2;
    EXPECT_NE(oz::test::PixelAt(top, barX, top.height() / 2), 0xFFFFFFu) << "a bar, not text, at the right edge";
    ASSERT_EQ(edit.GetTextScroll(), 0);

    // One notch of the wheel: three lines down.
    CClientDC dc(&edit);
    dc.SelectObject(&font);
    const int line = dc.GetTextExtent(QStringLiteral("X")).cy;
    CWindowDriver::Wheel(&edit, CPoint(40, 40), -120);
    CWindowDriver::ProcessEvents(20);
    EXPECT_EQ(edit.GetTextScroll(), 3 * line);
    const QImage wheeled = CWindowDriver::Capture(&edit);
    EXPECT_NE(wheeled, top) << "the text moved";

    // The bar's lower arrow: one line more; its upper arrow: back.
    const int bottom = top.height() - 2 - 1;
    CWindowDriver::Click(&edit, CPoint(barX, bottom - 3));
    EXPECT_EQ(edit.GetTextScroll(), 4 * line);
    CWindowDriver::Click(&edit, CPoint(barX, 2 + 3));
    EXPECT_EQ(edit.GetTextScroll(), 3 * line);

    // The track under the thumb, again and again: the last line comes to the
    // bottom and the text goes no further.
    for (int i = 0; i < 30; ++i)
        CWindowDriver::Click(&edit, CPoint(barX, bottom - GetSystemMetrics(SM_CXVSCROLL) - 2));
    const int last = edit.GetTextScroll();
    EXPECT_GT(last, 20 * line);
    CRect shown(0, 0, 160 - 4 - GetSystemMetrics(SM_CXVSCROLL) - 2, 0);
    dc.DrawText(edit.GetWindowText(), &shown, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    EXPECT_EQ(last, shown.Height() - (80 - 4 - 2));
    CWindowDriver::Wheel(&edit, CPoint(40, 40), -120);
    EXPECT_EQ(edit.GetTextScroll(), last);
    EXPECT_NE(CWindowDriver::Capture(&edit), top);
}

// Ctrl+A selects the whole text, so the next key types over it.
TEST_F(Fixture, ControlASelectsTheWholeTextOfAnEdit)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(ES_NUMBER | WS_BORDER | WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 20), &parent, 7));
    edit.SetWindowText(QStringLiteral("5"));
    CWindowDriver::Type(&edit, QStringLiteral("3"));
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("35")) << "the caret at the start after the program's text";
    CWindowDriver::Key(&edit, Qt::Key_A, Qt::ControlModifier);
    int a = -1, b = -1;
    edit.GetSel(a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 2);
    CWindowDriver::Type(&edit, QStringLiteral("12"));
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("12"));
}

// The selected text of an edit is drawn in the highlight's text colour over
// the highlight, so a value selected by a click and Ctrl+A stays readable.
TEST_F(Fixture, SelectedTextOfAnEditIsDrawnInTheHighlightTextColour)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_BORDER | WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 22), &parent, 7));
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(120, QStringLiteral("Tahoma")));
    edit.SetFont(&font);
    edit.SetWindowText(QStringLiteral("96"));
    CWindowDriver::Prepare(&parent);
    CWindowDriver::Click(&edit, CPoint(80, 11));
    CWindowDriver::Key(&edit, Qt::Key_A, Qt::ControlModifier);
    CWindowDriver::ProcessEvents(20);
    int a = -1, b = -1;
    edit.GetSel(a, b);
    ASSERT_EQ(b - a, 2);
    CClientDC dc(&edit);
    dc.SelectObject(&font);
    const CSize extent = dc.GetTextExtent(QStringLiteral("96"));
    const QImage shown = CWindowDriver::Capture(&edit);
    const auto rgb = [](COLORREF c) { return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); };
    const uint32_t highlight = rgb(GetSysColor(COLOR_HIGHLIGHT)), text = rgb(GetSysColor(COLOR_HIGHLIGHTTEXT)),
                   plain = rgb(GetSysColor(COLOR_WINDOWTEXT));
    int back = 0, light = 0, dark = 0;
    for (int y = 3; y < 3 + extent.cy && y < shown.height(); ++y)
        for (int x = 3; x < 3 + extent.cx; ++x) {
            const uint32_t c = oz::test::PixelAt(shown, x, y);
            back += c == highlight;
            light += c == text;
            dark += c == plain;
        }
    EXPECT_GT(back, 0) << "the selection is highlighted";
    EXPECT_GT(light, 5) << "its characters in the highlight's text colour";
    EXPECT_EQ(dark, 0) << "no character of the selection in the plain text colour";
}

// A page that answers every change by writing the number back (a DDX round
// trip, a spin's echo), or its range's nearer end when the number falls
// outside 5 .. 328: the typed keys stay where they went, caret included, and
// the correction shows when the typing ends (leaving the field, Enter).
TEST_F(Fixture, EditKeepsTheTypingWhileItsParentWritesIntoIt)
{
    CEdit edit, other;
    ASSERT_TRUE(edit.Create(WS_BORDER | WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 20), &parent, 7));
    ASSERT_TRUE(other.Create(WS_BORDER | WS_CHILD | WS_VISIBLE, CRect(0, 40, 100, 60), &parent, 8));
    int changes = 0;
    bool writing = false;   // the page's own write is not answered again
    parent.onChange = [&](int id) {
        if (id != 7 || writing)
            return;
        ++changes;
        const int v = edit.GetWindowText().toInt();
        writing = true;
        edit.SetWindowText(QString::number(std::clamp(v, 5, 328)));
        writing = false;
    };
    struct Case
    {
        const char* typed;
        const char* whileTyping;   // the text, the caret at its end
        const char* left;          // the text once the field is left
    };
    for (const Case& c : {Case{"20", "20", "20"}, Case{"024", "024", "24"}, Case{"2", "2", "5"}, Case{"999", "999", "328"}}) {
        SCOPED_TRACE(c.typed);
        CWindowDriver::Click(&edit, CPoint(50, 10));
        edit.SetSel(0, -1);
        CWindowDriver::Type(&edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit.GetWindowText(), QString::fromLatin1(c.whileTyping));
        int a = -1, b = -1;
        edit.GetSel(a, b);
        EXPECT_EQ(a, int(qstrlen(c.whileTyping)));
        EXPECT_EQ(b, a);
        CWindowDriver::Click(&other, CPoint(50, 10));
        EXPECT_EQ(edit.GetWindowText(), QString::fromLatin1(c.left));
    }
    // Editing in the middle: the caret stays after the key typed.
    CWindowDriver::Click(&edit, CPoint(50, 10));
    edit.SetSel(0, -1);
    CWindowDriver::Type(&edit, QStringLiteral("15"));
    CWindowDriver::Key(&edit, Qt::Key_Left);
    CWindowDriver::Type(&edit, QStringLiteral("0"));
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("105"));
    int a = -1, b = -1;
    edit.GetSel(a, b);
    EXPECT_EQ(a, 2);
    // Enter ends the typing as leaving does; the field keeps the focus.
    edit.SetSel(0, -1);
    CWindowDriver::Type(&edit, QStringLiteral("3"));
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("3"));
    CWindowDriver::Key(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("5"));
    EXPECT_EQ(CWnd::GetFocus(), &edit);
    // Outside the typing a write is made at once, as on the platform.
    CWindowDriver::Click(&other, CPoint(50, 10));
    parent.commands.clear();
    writing = true;
    edit.SetWindowText(QStringLiteral("5"));
    writing = false;
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("5"));
    EXPECT_EQ(std::count(parent.commands.begin(), parent.commands.end(), std::make_pair(7, int(EN_CHANGE))), 1);
}

// The arrows are drawn, step from the number typed into the buddy, reach both
// ends of the range and stay there; a range given upside down turns the
// arrows round.
TEST_F(Fixture, SpinArrowsAreDrawnAndStepThroughTheWholeRange)
{
    CEdit buddy;
    ASSERT_TRUE(buddy.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 60, 24), &parent, 20));
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | WS_CHILD | WS_VISIBLE, CRect(0, 0, 16, 24),
                            &parent, 21));
    spin.SetRange32(0, 12);
    CRect rc;
    spin.GetClientRect(&rc);
    const CPoint up(rc.Width() / 2, rc.Height() / 4), down(rc.Width() / 2, rc.Height() * 3 / 4);

    const QImage image = CWindowDriver::Capture(&spin);
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    const uint32_t ink = uint32_t(GetRValue(text)) << 16 | uint32_t(GetGValue(text)) << 8 | GetBValue(text);
    for (int half = 0; half < 2; ++half) {
        SCOPED_TRACE(half);
        int inked = 0;
        for (int y = half * rc.Height() / 2 + 2; y < (half + 1) * rc.Height() / 2 - 2; ++y)
            for (int x = 2; x < rc.Width() - 2; ++x)
                inked += oz::test::PixelAt(image, x, y) == ink ? 1 : 0;
        EXPECT_GE(inked, 4);   // a glyph, not an empty face
    }

    CWindowDriver::Click(&buddy, CPoint(20, 10));
    buddy.SetSel(0, -1);
    CWindowDriver::Type(&buddy, QStringLiteral("7"));
    CWindowDriver::Click(&spin, up);
    EXPECT_EQ(buddy.GetWindowText(), QStringLiteral("8"));
    // Two quick clicks (the second arrives as a double click) are two steps.
    CWindowDriver::DoubleClick(&spin, up);
    EXPECT_EQ(buddy.GetWindowText(), QStringLiteral("10"));
    for (int i = 0; i < 20; ++i)
        CWindowDriver::Click(&spin, down);
    EXPECT_EQ(buddy.GetWindowText(), QStringLiteral("0"));
    EXPECT_EQ(spin.GetPos32(), 0);
    for (int i = 0; i < 20; ++i)
        CWindowDriver::Click(&spin, up);
    EXPECT_EQ(buddy.GetWindowText(), QStringLiteral("12"));
    CWindowDriver::Click(&spin, down);
    EXPECT_EQ(buddy.GetWindowText(), QStringLiteral("11"));

    // UDS_ARROWKEYS not set: the arrow keys leave the number alone; set, they step it.
    CWindowDriver::Key(&buddy, Qt::Key_Down);
    EXPECT_EQ(buddy.GetWindowText(), QStringLiteral("11"));
    spin.ModifyStyle(0, UDS_ARROWKEYS);
    CWindowDriver::Key(&buddy, Qt::Key_Down);
    CWindowDriver::Key(&buddy, Qt::Key_Down);
    CWindowDriver::Key(&buddy, Qt::Key_Up);
    EXPECT_EQ(buddy.GetWindowText(), QStringLiteral("10"));
    CWindowDriver::Key(&buddy, Qt::Key_Up);

    spin.SetRange32(10, 0);   // the up arrow goes toward 0
    CWindowDriver::Click(&spin, up);
    EXPECT_EQ(buddy.GetWindowText(), QStringLiteral("9"));
    for (int i = 0; i < 12; ++i)
        CWindowDriver::Click(&spin, up);
    EXPECT_EQ(buddy.GetWindowText(), QStringLiteral("0"));
    for (int i = 0; i < 12; ++i)
        CWindowDriver::Click(&spin, down);
    EXPECT_EQ(buddy.GetWindowText(), QStringLiteral("10"));
}

// Typed as a user types: capitals keep their case in a password field too
// (the characters follow Shift, which the driver holds for a capital).
TEST_F(Fixture, TypedCapitalsKeepTheirCase)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 20),
                            &parent, 8));
    CWindowDriver::Type(&edit, QStringLiteral("Approve-1 Xy"));
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("Approve-1 Xy"));
}

TEST_F(Fixture, SpinButtonStepsItsBuddyAndAsksFirst)
{
    CEdit buddy;
    ASSERT_TRUE(buddy.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 60, 20), &parent, 20));
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | WS_CHILD | WS_VISIBLE, CRect(0, 0, 16, 20),
                            &parent, 21));
    EXPECT_EQ(spin.GetBuddy(), &buddy);
    spin.SetRange32(0, 3);
    spin.SetPos32(2);
    EXPECT_EQ(buddy.GetWindowText(), QStringLiteral("2"));
    CRect rc;
    spin.GetWindowRect(&rc);
    parent.ScreenToClient(&rc);
    EXPECT_EQ(rc.right, 60);   // on the buddy's right edge
    spin.Step(1);
    spin.Step(1);   // clamped at the top
    EXPECT_EQ(spin.GetPos32(), 3);
    EXPECT_EQ(buddy.GetWindowText(), QStringLiteral("3"));
    parent.refuseDelta = true;
    spin.Step(-1);
    EXPECT_EQ(spin.GetPos32(), 3);
    EXPECT_EQ(parent.deltas, (std::vector<int>{1, 1, -1}));
}

TEST_F(Fixture, ProgressStepsWrapAndComboListSelectionNotifies)
{
    CProgressCtrl bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 10), &parent, 30));
    bar.SetRange32(0, 20);
    bar.SetStep(8);
    bar.StepIt();
    bar.StepIt();
    EXPECT_EQ(bar.GetPos(), 16);
    bar.StepIt();
    EXPECT_EQ(bar.GetPos(), 4);   // 24 wraps past the upper end
    EXPECT_EQ(bar.SetPos(50), 4);
    EXPECT_EQ(bar.GetPos(), 20);

    CComboBox combo;
    ASSERT_TRUE(combo.Create(CBS_DROPDOWNLIST | CBS_SORT | WS_CHILD | WS_VISIBLE, CRect(0, 40, 100, 140), &parent, 31));
    combo.AddString(QStringLiteral("pear"));
    combo.AddString(QStringLiteral("apple"));
    EXPECT_EQ(combo.AddString(QStringLiteral("fig")), 1);
    EXPECT_EQ(combo.GetLBText(0), QStringLiteral("apple"));
    combo.SetCurSel(0);
    parent.commands.clear();
    combo.ShowDropDown(TRUE);
    EXPECT_TRUE(combo.GetDroppedState());
    combo.SetFocus();
    CWindowDriver::Key(&combo, Qt::Key_Down);
    combo.ShowDropDown(FALSE);
    EXPECT_EQ(combo.GetCurSel(), 1);
    std::vector<std::pair<int, int>> seen;   // focus changes aside
    for (const auto& c : parent.commands)
        if (c.second != int(CBN_SETFOCUS) && c.second != int(CBN_KILLFOCUS))
            seen.push_back(c);
    const std::vector<std::pair<int, int>> expected = {
        {31, int(CBN_DROPDOWN)}, {31, int(CBN_SELCHANGE)}, {31, int(CBN_CLOSEUP)}};
    EXPECT_EQ(seen, expected);
}

namespace {

// The list a drop-down combo box shows (a top-level window of its own, over it).
CListBox* ShownDropList(CWnd* combo)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* list = dynamic_cast<CListBox*>(CWnd::FromWidget(top));
            list && top->isVisible() && top->parentWidget() == combo->GetWidget())
            return list;
    return nullptr;
}

} // namespace

namespace {

// The ink of an arrow button's glyph in a capture: the number of inked
// pixels on each line across the way it should point, from its tip's side
// on (up: the rows from the top; left: the columns from the left).
std::vector<int> GlyphLines(const QImage& image, const CRect& button, char way)
{
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    const uint32_t ink = uint32_t(GetRValue(text)) << 16 | uint32_t(GetGValue(text)) << 8 | GetBValue(text);
    std::vector<int> lines;
    const bool rows = way == 'u' || way == 'd';
    const int outer = rows ? button.Height() : button.Width();
    for (int a = 2; a < outer - 2; ++a) {
        int count = 0;
        for (int b = 2; b < (rows ? button.Width() : button.Height()) - 2; ++b) {
            const int x = button.left + (rows ? b : a), y = button.top + (rows ? a : b);
            count += oz::test::PixelAt(image, x, y) == ink ? 1 : 0;
        }
        if (count > 0)
            lines.push_back(count);
    }
    if (way == 'd' || way == 'r')
        std::reverse(lines.begin(), lines.end());
    return lines;
}

// A triangle: at least two lines, each wider than the one nearer the tip.
bool PointsItsWay(const std::vector<int>& lines)
{
    if (lines.size() < 2)
        return false;
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i] <= lines[i - 1])
            return false;
    return true;
}

} // namespace

// The arrows of a scroll bar show their way, upright and sideways.
TEST_F(Fixture, ScrollBarArrowsShowTheWayTheyScroll)
{
    CScrollBar vertical, horizontal;
    ASSERT_TRUE(vertical.Create(SBS_VERT | WS_CHILD | WS_VISIBLE, CRect(0, 0, 17, 150), &parent, 11));
    ASSERT_TRUE(horizontal.Create(SBS_HORZ | WS_CHILD | WS_VISIBLE, CRect(30, 0, 230, 17), &parent, 12));
    for (CScrollBar* bar : {&vertical, &horizontal})
        bar->SetScrollRange(0, 50);
    const int v = std::min(GetSystemMetrics(SM_CYVSCROLL), 75), h = std::min(GetSystemMetrics(SM_CXHSCROLL), 100);
    const QImage up = CWindowDriver::Capture(&vertical), side = CWindowDriver::Capture(&horizontal);
    struct Case
    {
        const QImage& image;
        CRect button;
        char way;
    };
    for (const Case& c : {Case{up, CRect(0, 0, 17, v), 'u'}, Case{up, CRect(0, 150 - v, 17, 150), 'd'},
                          Case{side, CRect(0, 0, h, 17), 'l'}, Case{side, CRect(200 - h, 0, 200, 17), 'r'}}) {
        const std::vector<int> lines = GlyphLines(c.image, c.button, c.way);
        std::string shown;
        for (int n : lines)
            shown += std::to_string(n) + " ";
        EXPECT_TRUE(PointsItsWay(lines)) << "arrow '" << c.way << "': ink per line " << shown;
    }
}

// A drop-down list of more rows than it shows (8) has a scroll bar; its
// arrow brings the later rows into view, where a click chooses one.
TEST_F(Fixture, ALongDropDownListScrollsToItsLastRows)
{
    CComboBox combo;
    ASSERT_TRUE(combo.Create(CBS_DROPDOWNLIST | WS_CHILD | WS_VISIBLE | WS_VSCROLL, CRect(0, 20, 160, 320), &parent, 34));
    for (int i = 0; i < 12; ++i)
        combo.AddString(QStringLiteral("Lane %1").arg(i + 1));
    CRect rc;
    combo.GetClientRect(&rc);
    CWindowDriver::Click(&combo, CPoint(rc.right - 5, rc.CenterPoint().y));
    ASSERT_TRUE(combo.GetDroppedState());
    CListBox* list = ShownDropList(&combo);
    ASSERT_NE(list, nullptr);
    CRect area;
    list->GetClientRect(&area);
    const int row = list->GetItemHeight();
    EXPECT_LE(area.Height(), 8 * row + 4) << "eight rows shown";
    ASSERT_NE(list->GetVerticalBar(), nullptr) << "a scroll bar for the other four";
    ASSERT_TRUE(list->GetVerticalBar()->IsWindowVisible());
    CRect bar;
    list->GetVerticalBar()->GetWindowRect(&bar);
    list->ScreenToClient(&bar);
    const int arrow = std::min(GetSystemMetrics(SM_CYVSCROLL), bar.Height() / 2);
    const QImage shown = CWindowDriver::Capture(list);
    EXPECT_TRUE(PointsItsWay(GlyphLines(shown, CRect(bar.left, bar.bottom - arrow, bar.right, bar.bottom), 'd')));
    // The down arrow four times, as two quick pairs (each second click
    // arrives as a double click): the last row at the bottom, the list still down.
    for (int i = 0; i < 2; ++i)
        CWindowDriver::DoubleClick(list, CPoint(bar.CenterPoint().x, bar.bottom - arrow / 2));
    EXPECT_TRUE(combo.GetDroppedState());
    EXPECT_EQ(list->GetTopIndex(), 4);
    CWindowDriver::Click(list, CPoint(20, 2 + 7 * row + row / 2));
    CWindowDriver::ProcessEvents(20);
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), 11);
    EXPECT_EQ(combo.GetLBText(combo.GetCurSel()), QStringLiteral("Lane 12"));
}

// A combo box near the bottom of the screen drops its list above itself,
// inside the screen; keys move in the open list and Enter chooses and closes
// it, whether the keys reach the combo box or the list under the pointer.
TEST(ComboBox, ADropDownListNearTheScreensBottomOpensAboveAndClosesOnEnter)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    CParent window;
    ASSERT_TRUE(window.CreateEx(0, QStringLiteral("Parent"), QString(), WS_POPUP | WS_VISIBLE, screen.left(),
                                screen.top(), screen.width(), screen.height(), nullptr, 0));
    CWindowDriver::Prepare(&window);
    for (const bool keysToList : {false, true}) {
        CComboBox combo;
        const int top = screen.height() - 60;
        ASSERT_TRUE(combo.Create(CBS_DROPDOWNLIST | WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP,
                                 CRect(20, top, 120, top + 200), &window, 35));
        for (int i = 0; i < 8; ++i)
            combo.AddString(QString(QChar(u'A' + i)));
        combo.SetCurSel(0);
        CRect box;
        combo.GetWindowRect(&box);
        CRect rc;
        combo.GetClientRect(&rc);
        CWindowDriver::Click(&combo, CPoint(rc.right - 5, rc.CenterPoint().y));
        ASSERT_TRUE(combo.GetDroppedState());
        CListBox* list = ShownDropList(&combo);
        ASSERT_NE(list, nullptr);
        CRect shown;
        list->GetWindowRect(&shown);
        EXPECT_GE(shown.top, screen.top());
        EXPECT_LE(shown.bottom, screen.top() + screen.height()) << "the list inside the screen";
        EXPECT_LE(shown.bottom, box.top) << "above the box, there being no room below";
        EXPECT_GE(shown.Height(), 8 * list->GetItemHeight()) << "all eight rows";
        // A screen without a window manager gives the keys to the window
        // under the pointer: the list, which never takes the focus.
        const auto key = [&](Qt::Key k) {
            if (keysToList && list->GetWidget()->windowHandle())
                QTest::keyClick(list->GetWidget()->windowHandle(), k);
            else
                CWindowDriver::Key(&combo, k);
        };
        key(Qt::Key_Down);
        EXPECT_TRUE(combo.GetDroppedState()) << "an arrow moves in the open list";
        key(Qt::Key_Return);
        CWindowDriver::ProcessEvents(20);
        EXPECT_FALSE(combo.GetDroppedState());
        EXPECT_EQ(ShownDropList(&combo), nullptr) << "the list is gone from the screen";
        EXPECT_EQ(combo.GetCurSel(), 1) << (keysToList ? "keys to the list" : "keys to the box");
        EXPECT_EQ(combo.GetWindowText(), QStringLiteral("B"));
        combo.DestroyWindow();
    }
    window.DestroyWindow();
}

// A drop-down combo box with an edit part: the item chosen in its list, by
// mouse or by keys, is its text; typed text is its text too.
TEST_F(Fixture, DropDownComboShowsTheChosenItemInItsEditAndTakesTypedText)
{
    CComboBox combo;
    ASSERT_TRUE(combo.Create(CBS_DROPDOWN | CBS_SORT | WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 40, 160, 140),
                             &parent, 33));
    for (const char* name : {"otto", "agnes", "boris"})
        combo.AddString(QString::fromLatin1(name));
    CRect rc;
    combo.GetClientRect(&rc);
    const CPoint arrow(rc.right - 5, rc.CenterPoint().y);
    auto selChanges = [&] {
        return std::count(parent.commands.begin(), parent.commands.end(), std::pair<int, int>{33, int(CBN_SELCHANGE)});
    };

    // The mouse: the arrow drops the list, a click on its second row chooses "boris".
    CWindowDriver::Click(&combo, arrow);
    ASSERT_TRUE(combo.GetDroppedState());
    CListBox* list = ShownDropList(&combo);
    ASSERT_NE(list, nullptr);
    const int row = list->GetItemHeight();
    CWindowDriver::Click(list, CPoint(10, row + row / 2));
    CWindowDriver::ProcessEvents(20);
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetWindowText(), QStringLiteral("boris"));
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_EQ(selChanges(), 1);

    // The keys, with the focus in the edit part: Down steps to "otto"; F4,
    // Up and Enter choose "boris" again; Alt+Down, Down and Escape keep "otto".
    CWindowDriver::Key(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.GetWindowText(), QStringLiteral("otto"));
    EXPECT_EQ(selChanges(), 2);
    CWindowDriver::Key(&combo, Qt::Key_F4);
    EXPECT_TRUE(combo.GetDroppedState());
    CWindowDriver::Key(&combo, Qt::Key_Up);
    CWindowDriver::Key(&combo, Qt::Key_Return);
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetWindowText(), QStringLiteral("boris"));
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_EQ(selChanges(), 3) << "one notification for the one choice";
    CWindowDriver::Key(&combo, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(combo.GetDroppedState());
    CWindowDriver::Key(&combo, Qt::Key_Escape);
    EXPECT_FALSE(combo.GetDroppedState());

    // Typing replaces the selected text; a typed item's name selects it.
    parent.commands.clear();
    CWindowDriver::Type(&combo, QStringLiteral("ag"));
    EXPECT_EQ(combo.GetWindowText(), QStringLiteral("ag"));
    EXPECT_EQ(combo.GetWindowTextLength(), 2);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    CWindowDriver::Type(&combo, QStringLiteral("nes"));
    EXPECT_EQ(combo.GetWindowText(), QStringLiteral("agnes")) << "the caret stays at the end";
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_EQ(std::count(parent.commands.begin(), parent.commands.end(), std::pair<int, int>{33, int(CBN_EDITCHANGE)}), 5);
    EXPECT_EQ(selChanges(), 0);

    // Set from the program: the text and the selection, without edit notifications.
    parent.commands.clear();
    combo.SetWindowText(QStringLiteral("someone"));
    EXPECT_EQ(combo.GetWindowText(), QStringLiteral("someone"));
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    combo.SetCurSel(2);
    EXPECT_EQ(combo.GetWindowText(), QStringLiteral("otto"));
    combo.SetCurSel(-1);
    EXPECT_EQ(combo.GetWindowText(), QString());
    combo.SetWindowText(QStringLiteral("boris"));
    EXPECT_EQ(combo.GetCurSel(), 1);
    combo.ResetContent();
    EXPECT_EQ(combo.GetWindowText(), QString()) << "the edit part is emptied with the list";
    EXPECT_TRUE(parent.commands.empty());
}

TEST_F(Fixture, ListOfSeveralSelectionsTogglesByClickAndKeepsEachItem)
{
    CListBox list, single;
    ASSERT_TRUE(list.Create(LBS_MULTIPLESEL | LBS_NOTIFY | WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 120), &parent, 40));
    ASSERT_TRUE(single.Create(LBS_NOTIFY | WS_CHILD | WS_VISIBLE, CRect(120, 0, 220, 120), &parent, 41));
    for (const char* text : {"one", "two", "three"}) {
        list.AddString(QString::fromLatin1(text));
        single.AddString(QString::fromLatin1(text));
    }
    const int h = list.GetItemHeight();
    CWindowDriver::Click(&list, CPoint(10, h / 2));
    CWindowDriver::Click(&list, CPoint(10, 2 * h + h / 2));
    EXPECT_EQ(list.GetSel(0), 1);
    EXPECT_EQ(list.GetSel(1), 0);
    EXPECT_EQ(list.GetSel(2), 1);
    EXPECT_EQ(list.SendMessage(LB_GETSELCOUNT, 0, 0), 2);
    CWindowDriver::Click(&list, CPoint(10, h / 2));
    EXPECT_EQ(list.GetSel(0), 0) << "a second click clears the item";
    EXPECT_EQ(std::count(parent.commands.begin(), parent.commands.end(), std::pair<int, int>{40, int(LBN_SELCHANGE)}), 3);
    // Every item at once; out of range and one-selection lists refuse.
    EXPECT_EQ(list.SetSel(-1, TRUE), 0);
    EXPECT_EQ(list.GetSelCount(), 3);
    EXPECT_EQ(list.SendMessage(LB_SETSEL, FALSE, 1), 0);
    EXPECT_EQ(list.SendMessage(LB_GETSEL, 1, 0), 0);
    EXPECT_EQ(list.SetSel(3, TRUE), LB_ERR);
    EXPECT_EQ(single.SetSel(0, TRUE), LB_ERR);
    EXPECT_EQ(single.GetSelCount(), LB_ERR);
    single.SetCurSel(1);
    EXPECT_EQ(single.GetSel(1), 1);
    EXPECT_EQ(single.GetSel(0), 0);
    // A removed item takes its selection with it.
    list.DeleteString(0);
    EXPECT_EQ(list.GetSel(0), 0);
    EXPECT_EQ(list.GetSel(1), 1);
}

TEST_F(Fixture, ListWithMoreRowsThanFitScrollsByItsBarTheWheelAndTheKeys)
{
    CListBox list, fits;
    const int h = list.GetItemHeight();
    // Five whole rows and half of a sixth inside the 2-pixel border.
    const int height = 4 + 5 * h + h / 2;
    ASSERT_TRUE(list.Create(LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_CHILD | WS_VISIBLE,
                            CRect(10, 10, 130, 10 + height), &parent, 50));
    ASSERT_TRUE(fits.Create(LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_CHILD | WS_VISIBLE,
                            CRect(150, 10, 270, 10 + height), &parent, 51));
    for (int i = 0; i < 20; ++i)
        list.AddString(QStringLiteral("value %1").arg(i));
    for (const char* text : {"one", "two", "three"})
        fits.AddString(QString::fromLatin1(text));
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    const int barX = 120 - 2 - bar / 2;   // the bar's middle, in the list's client
    const int arrow = std::min(GetSystemMetrics(SM_CYVSCROLL), (height - 4) / 2);

    // The bar is drawn at the right edge (its up arrow in the button face,
    // beside the arrow's glyph); the list whose rows fit has none there.
    const auto rgb = [](COLORREF c) { return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); };
    const uint32_t face = rgb(GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(oz::test::PixelAt(CWindowDriver::Capture(&list), barX - bar / 2 + 3, 2 + arrow / 2), face);
    EXPECT_EQ(oz::test::PixelAt(CWindowDriver::Capture(&fits), barX, 2 + arrow / 2), rgb(GetSysColor(COLOR_WINDOW)));
    ASSERT_NE(list.GetVerticalBar(), nullptr);
    EXPECT_TRUE(list.GetVerticalBar()->IsWindowVisible());
    EXPECT_TRUE(fits.GetVerticalBar() == nullptr || !fits.GetVerticalBar()->IsWindowVisible());

    // The arrows move a row, the track below the thumb a page.
    CWindowDriver::Click(&list, CPoint(barX, height - 2 - arrow / 2));
    EXPECT_EQ(list.GetTopIndex(), 1);
    CWindowDriver::Click(&list, CPoint(barX, height - 2 - arrow - 2));
    EXPECT_EQ(list.GetTopIndex(), 6);
    CWindowDriver::Click(&list, CPoint(barX, 2 + arrow / 2));
    EXPECT_EQ(list.GetTopIndex(), 5);
    // The thumb dragged to the end shows the last rows, to the start the first.
    // The thumb: five rows of twenty along the track, at row 5 of the 15 it runs over.
    const int track = height - 4 - 2 * arrow, length = track * 5 / 20;
    const int start = 2 + arrow + (track - length) * 5 / 15;
    CWindowDriver::Drag(&list, CPoint(barX, start + 3), CPoint(barX, height - 2));
    EXPECT_EQ(list.GetTopIndex(), 15);
    // A click on a row picks the value shown there.
    CWindowDriver::Click(&list, CPoint(30, 2 + 4 * h + h / 2));
    EXPECT_EQ(list.GetCurSel(), 19);
    // The wheel: three rows a notch.
    CWindowDriver::Wheel(&list, CPoint(30, 2 + h), 120);
    EXPECT_EQ(list.GetTopIndex(), 12);
    // Keys keep the selected row in view.
    CWindowDriver::Key(&list, Qt::Key_Home);
    EXPECT_EQ(list.GetCurSel(), 0);
    EXPECT_EQ(list.GetTopIndex(), 0);
    for (int i = 0; i < 6; ++i)
        CWindowDriver::Key(&list, Qt::Key_Down);
    EXPECT_EQ(list.GetCurSel(), 6);
    EXPECT_EQ(list.GetTopIndex(), 2);
    CWindowDriver::Capture(&list);
    EXPECT_EQ(list.GetVerticalBar()->GetScrollPos(), 2) << "the thumb follows";
    CWindowDriver::Key(&list, Qt::Key_End);
    EXPECT_EQ(list.GetTopIndex(), 15);
}

namespace {

// Fills each row with the colour its item data holds; rows 20 pixels high.
class COwnerDrawnRows : public COwnerDrawItems
{
public:
    std::vector<std::pair<UINT, UINT>> drawn;   // item, state
    void DrawItem(LPDRAWITEMSTRUCT dis) override
    {
        drawn.emplace_back(dis->itemID, dis->itemState);
        dis->hDC->FillSolidRect(&dis->rcItem, COLORREF(dis->itemData));
    }
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override { mis->itemHeight = 20; }
};

} // namespace

TEST_F(Fixture, OwnerDrawnComboDrawsItsEditPartAndItsListThroughItsDrawer)
{
    CComboBox combo;
    ASSERT_TRUE(combo.Create(CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | WS_CHILD | WS_VISIBLE, CRect(0, 40, 100, 140),
                             &parent, 32));
    combo.SetItemData(combo.AddString(QStringLiteral("red")), RGB(250, 0, 0));
    combo.SetItemData(combo.AddString(QStringLiteral("green")), RGB(0, 250, 0));
    combo.SetCurSel(1);
    COwnerDrawnRows rows;
    oz::ui::SetOwnerDraw(combo, &rows);
    EXPECT_EQ(oz::ui::OwnerDrawOf(&combo), &rows);

    const QImage edit = CWindowDriver::Capture(&combo);
    EXPECT_EQ(edit.pixel(edit.width() / 3, edit.height() / 2) & 0xFFFFFF, 0x00FA00u) << "the edit part: item 1";
    ASSERT_FALSE(rows.drawn.empty());
    EXPECT_EQ(rows.drawn.back().first, 1u);
    EXPECT_TRUE(rows.drawn.back().second & ODS_COMBOBOXEDIT);

    // The drop-down list: rows of the drawer's height, each with its data.
    combo.SetCurSel(0);
    combo.ShowDropDown(TRUE);
    CListBox* list = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = dynamic_cast<CListBox*>(CWnd::FromWidget(top)); box && top->isVisible())
            list = box;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetItemHeight(), 20);
    const QImage shown = CWindowDriver::Capture(list);
    EXPECT_EQ(shown.pixel(shown.width() / 2, 2 + 10) & 0xFFFFFF, 0xFA0000u);
    EXPECT_EQ(shown.pixel(shown.width() / 2, 2 + 30) & 0xFFFFFF, 0x00FA00u);
    const auto row0 = std::find_if(rows.drawn.rbegin(), rows.drawn.rend(),
                                   [](auto d) { return d.first == 0 && !(d.second & ODS_COMBOBOXEDIT); });
    ASSERT_NE(row0, rows.drawn.rend());
    EXPECT_TRUE(row0->second & ODS_SELECTED);
    combo.ShowDropDown(FALSE);

    // Without its drawer the combo writes its text again.
    oz::ui::SetOwnerDraw(combo, nullptr);
    rows.drawn.clear();
    CWindowDriver::Capture(&combo);
    EXPECT_TRUE(rows.drawn.empty());
}
