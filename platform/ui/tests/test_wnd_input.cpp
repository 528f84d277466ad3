// Real Qt input on offscreen windows arrives as window messages.
#include "platform/gdi/Dc.h"
#include "platform/services/Services.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Accelerators.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Wnd.h"

#include <QCursor>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using oz::test::ReceivedMessage;
using oz::test::WindowRecorder;

namespace {

// A top-level frame with one child at (20, 30), 200 x 100.
struct Family
{
    WindowRecorder frame;
    WindowRecorder child;
    Family()
    {
        EXPECT_TRUE(frame.CreateEx(0, QStringLiteral("TestFrame"), QStringLiteral("Frame"), WS_OVERLAPPEDWINDOW,
                                   100, 100, 300, 200, nullptr, 0));
        EXPECT_TRUE(child.Create(QStringLiteral("TestChild"), QString(), WS_CHILD | WS_VISIBLE, CRect(20, 30, 220, 130),
                                 &frame, 1001));
        frame.ShowWindow(SW_SHOW);
        CWindowDriver::Prepare(&frame);
        CWindowDriver::ProcessEvents();
        frame.received.clear();
        child.received.clear();
    }
};

std::vector<ReceivedMessage> Input(const WindowRecorder& w)
{
    std::vector<ReceivedMessage> out;
    for (const auto& r : w.received)
        if ((r.msg >= WM_MOUSEFIRST && r.msg <= WM_MOUSELAST) || (r.msg >= WM_KEYFIRST && r.msg <= WM_KEYLAST))
            out.push_back(r);
    return out;
}

} // namespace

TEST(WndInput, MouseButtonsArriveWithFlagsAndClientCoordinates)
{
    Family f;
    struct Row
    {
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        UINT down, up;
        WPARAM downFlags, upFlags;
    };
    const Row rows[] = {
        {Qt::LeftButton, Qt::NoModifier, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 0},
        {Qt::LeftButton, Qt::ShiftModifier, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON | MK_SHIFT, MK_SHIFT},
        {Qt::RightButton, Qt::ControlModifier, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON | MK_CONTROL, MK_CONTROL},
        {Qt::MiddleButton, Qt::NoModifier, WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.down);
        f.child.received.clear();
        CWindowDriver::Click(&f.child, CPoint(15, 25), r.button, r.mods);
        std::vector<ReceivedMessage> got;
        for (const auto& m : Input(f.child))
            if (m.msg != WM_MOUSEMOVE)
                got.push_back(m);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].msg, r.down);
        EXPECT_EQ(got[0].w, r.downFlags);
        EXPECT_EQ(got[0].l, MAKELPARAM(15, 25));
        EXPECT_EQ(got[1].msg, r.up);
        EXPECT_EQ(got[1].w, r.upFlags);
        EXPECT_EQ(got[1].l, MAKELPARAM(15, 25));
    }
    EXPECT_TRUE(Input(f.frame).empty() || Input(f.frame).front().msg == WM_MOUSEMOVE)
        << "the parent gets no button message for a click on its child";

    // A double click: down, up, double-click, up.
    f.child.received.clear();
    CWindowDriver::DoubleClick(&f.child, CPoint(5, 6));
    std::vector<UINT> seq;
    for (const auto& m : Input(f.child))
        if (m.msg != WM_MOUSEMOVE)
            seq.push_back(m.msg);
    EXPECT_EQ(seq, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
}

// A pop-up that goes at the press of the mouse, as a list that takes its
// item does.
class CClosingPopup : public WindowRecorder
{
public:
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_LBUTTONDOWN) {
            received.push_back({msg, w, l});
            DestroyWindow();
            return 0;
        }
        return WindowRecorder::WindowProc(msg, w, l);
    }
};

TEST(WndInput, AClickOnAWindowThatClosesAtThePressEndsWithoutIt)
{
    Family f;
    CClosingPopup popup;
    ASSERT_TRUE(popup.CreateEx(0, QStringLiteral("TestPopup"), QStringLiteral("Popup"), WS_POPUP | WS_VISIBLE, 150, 150,
                               120, 80, &f.frame, 0));
    CWindowDriver::Prepare(&popup);
    CWindowDriver::ProcessEvents();
    CWindowDriver::Click(&popup, CPoint(10, 10));
    EXPECT_EQ(popup.Count(WM_LBUTTONDOWN), 1);
    EXPECT_EQ(popup.GetSafeHwnd(), nullptr) << "the press closed it";
    // The mouse is free again: the next click reaches the frame's child.
    f.child.received.clear();
    CWindowDriver::Click(&f.child, CPoint(15, 25));
    EXPECT_EQ(f.child.Count(WM_LBUTTONDOWN), 1);
    EXPECT_EQ(f.child.Count(WM_LBUTTONUP), 1);
}

TEST(WndInput, DragKeepsTheMouseAndGoesOutsideTheWindow)
{
    Family f;
    // From inside the child to a point left of it: the moves keep coming, in
    // the child's coordinates (negative outside), with the button flag.
    CWindowDriver::Drag(&f.child, CPoint(50, 50), CPoint(-10, 40), 3);
    std::vector<ReceivedMessage> moves;
    for (const auto& m : Input(f.child))
        if (m.msg == WM_MOUSEMOVE && (m.w & MK_LBUTTON))
            moves.push_back(m);
    ASSERT_GE(moves.size(), 3u);
    EXPECT_EQ(GET_X_LPARAM(moves.back().l), -10);
    EXPECT_EQ(GET_Y_LPARAM(moves.back().l), 40);
    EXPECT_EQ(f.child.Count(WM_LBUTTONUP), 1);
    EXPECT_EQ(f.frame.Count(WM_LBUTTONUP), 0);
}

TEST(WndInput, WheelTurnsArriveAsNotchesAndGoToTheParentWhenUnhandled)
{
    Family f;
    CWindowDriver::Wheel(&f.child, CPoint(10, 10), 120);
    CWindowDriver::Wheel(&f.child, CPoint(10, 10), -120, Qt::ControlModifier);
    ASSERT_EQ(f.child.Count(WM_MOUSEWHEEL), 2);
    std::vector<ReceivedMessage> wheel;
    for (const auto& m : f.child.received)
        if (m.msg == WM_MOUSEWHEEL)
            wheel.push_back(m);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].w), 120);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[1].w), -120);
    EXPECT_EQ(GET_KEYSTATE_WPARAM(wheel[1].w), MK_CONTROL);
    // Screen coordinates, as the platform gives them.
    CPoint screen(10, 10);
    f.child.ClientToScreen(&screen);
    EXPECT_EQ(wheel[0].l, MAKELPARAM(screen.x, screen.y));
    EXPECT_EQ(f.frame.Count(WM_MOUSEWHEEL), 2) << "the child did not handle them: on to the parent";
}

TEST(WndInput, KeysArriveAsVirtualKeysAndCharacters)
{
    Family f;
    struct Row
    {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int vk;
        int ch;   // 0: no WM_CHAR
    };
    const Row rows[] = {
        {Qt::Key_A, Qt::NoModifier, 'A', 'a'},
        {Qt::Key_A, Qt::ShiftModifier, 'A', 'A'},
        {Qt::Key_A, Qt::ControlModifier, 'A', 1},
        {Qt::Key_7, Qt::NoModifier, '7', '7'},
        {Qt::Key_Left, Qt::NoModifier, VK_LEFT, 0},
        {Qt::Key_PageUp, Qt::NoModifier, VK_PRIOR, 0},
        {Qt::Key_PageDown, Qt::NoModifier, VK_NEXT, 0},
        {Qt::Key_Home, Qt::NoModifier, VK_HOME, 0},
        {Qt::Key_End, Qt::NoModifier, VK_END, 0},
        {Qt::Key_F5, Qt::NoModifier, VK_F1 + 4, 0},
        {Qt::Key_Return, Qt::NoModifier, VK_RETURN, 0x0D},
        {Qt::Key_Escape, Qt::NoModifier, VK_ESCAPE, 0x1B},
        {Qt::Key_Tab, Qt::NoModifier, VK_TAB, 0x09},
        {Qt::Key_Delete, Qt::NoModifier, VK_DELETE, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.vk);
        f.child.received.clear();
        CWindowDriver::Key(&f.child, r.key, r.mods);
        std::vector<ReceivedMessage> keys;
        for (const auto& m : Input(f.child))
            if (m.msg == WM_KEYDOWN || m.msg == WM_KEYUP || m.msg == WM_CHAR)
                if (!(m.msg != WM_CHAR && (m.w == WPARAM(VK_SHIFT) || m.w == WPARAM(VK_CONTROL))))
                    keys.push_back(m);
        ASSERT_EQ(keys.size(), r.ch ? 3u : 2u);
        EXPECT_EQ(keys[0].msg, WM_KEYDOWN);
        EXPECT_EQ(keys[0].w, WPARAM(r.vk));
        EXPECT_EQ(keys[0].l & 0xFFFF, 1) << "repeat count";
        EXPECT_EQ((uint32_t(keys[0].l) >> 31) & 1, 0u);
        if (r.ch) {
            EXPECT_EQ(keys[1].msg, WM_CHAR);
            EXPECT_EQ(keys[1].w, WPARAM(r.ch));
        }
        EXPECT_EQ(keys.back().msg, WM_KEYUP);
        EXPECT_EQ(keys.back().w, WPARAM(r.vk));
        EXPECT_EQ((uint32_t(keys.back().l) >> 30) & 3, 3u) << "previous state and transition bits";
    }
    EXPECT_EQ(Input(f.frame).size(), 0u) << "keys go to the focus window only";
}

namespace {

class CEatingFrame : public WindowRecorder
{
public:
    UINT eat = 0;
    std::vector<HWND> seen;
    BOOL PreTranslateMessage(MSG* msg) override
    {
        seen.push_back(msg->hwnd);
        if (msg->message == WM_KEYDOWN && msg->wParam == eat)
            return TRUE;
        return WindowRecorder::PreTranslateMessage(msg);
    }
};

class CCommandFrame : public CEatingFrame
{
public:
    std::vector<UINT> commands;
    bool saveEnabled = true;
    void OnSave() { commands.push_back(100); }
    void OnUpdateSave(CCmdUI* ui) { ui->Enable(saveEnabled); }
    const CCommandMap* GetCommandMap() const override
    {
        using M = CCommandMapOf<CCommandFrame>;
        static const CCommandMap map({M::Command(100, &CCommandFrame::OnSave),
                                      M::UpdateCommandUI(100, &CCommandFrame::OnUpdateSave)});
        return &map;
    }
};

} // namespace

TEST(WndInput, ThePreTranslateWalkAndAcceleratorsComeBeforeTheWindow)
{
    CCommandFrame frame;
    WindowRecorder child;
    ASSERT_TRUE(frame.CreateEx(0, QStringLiteral("TestFrame"), QString(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, 0));
    ASSERT_TRUE(child.Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &frame, 7));
    frame.ShowWindow(SW_SHOW);
    frame.eat = VK_F2;
    frame.SetAccelerators(std::make_shared<CAcceleratorTable>(std::vector<ACCEL>{
        {FVIRTKEY | FCONTROL, 'S', 100}, {0, 'q', 100}}));

    CWindowDriver::Key(&child, Qt::Key_F3);
    EXPECT_EQ(child.Count(WM_KEYDOWN), 1);
    ASSERT_GE(frame.seen.size(), 1u);
    EXPECT_EQ(frame.seen.front(), child.GetSafeHwnd()) << "the frame sees its child's key on the walk";

    CWindowDriver::Key(&child, Qt::Key_F2);
    EXPECT_EQ(child.Count(WM_KEYDOWN), 1) << "eaten by the frame";
    EXPECT_EQ(child.Count(WM_CHAR), 0);

    CWindowDriver::Key(&child, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(frame.commands, std::vector<UINT>{100});
    EXPECT_EQ(child.Count(WM_CHAR), 0) << "an accelerator makes no character";
    CWindowDriver::Key(&child, Qt::Key_Q);   // a character accelerator
    EXPECT_EQ(frame.commands.size(), 2u);
    CWindowDriver::Key(&child, Qt::Key_S);   // no Ctrl: an ordinary key
    EXPECT_EQ(frame.commands.size(), 2u);
    EXPECT_EQ(child.Count(WM_CHAR), 1);

    frame.saveEnabled = false;   // a disabled command is not run
    CWindowDriver::Key(&child, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(frame.commands.size(), 2u);
}

TEST(WndInput, FocusCaptureAndCursor)
{
    Family f;
    WindowRecorder second;
    ASSERT_TRUE(second.Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(0, 150, 50, 190), &f.frame, 1002));
    EXPECT_EQ(f.child.SetFocus(), nullptr);
    EXPECT_EQ(CWnd::GetFocus(), &f.child);
    second.received.clear();
    f.child.received.clear();
    EXPECT_EQ(second.SetFocus(), &f.child);
    ASSERT_EQ(f.child.Count(WM_KILLFOCUS), 1);
    ASSERT_EQ(second.Count(WM_SETFOCUS), 1);
    EXPECT_EQ(f.child.Only({WM_KILLFOCUS})[0].w, WPARAM(second.GetSafeHwnd()));
    EXPECT_EQ(second.Only({WM_SETFOCUS})[0].w, WPARAM(f.child.GetSafeHwnd()));

    // With the capture, the mouse goes to the capturing window wherever it is.
    f.child.SetCapture();
    EXPECT_EQ(CWnd::GetCapture(), &f.child);
    f.child.received.clear();
    CWindowDriver::Move(&second, CPoint(10, 10));
    ASSERT_GE(f.child.Count(WM_MOUSEMOVE), 1);
    EXPECT_EQ(second.Count(WM_MOUSEMOVE), 0);
    const auto moves = f.child.Only({WM_MOUSEMOVE});
    EXPECT_EQ(GET_X_LPARAM(moves.back().l), 10 - 20);
    EXPECT_EQ(GET_Y_LPARAM(moves.back().l), 160 - 30);
    CWnd::ReleaseCapture();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(f.child.Count(WM_CAPTURECHANGED), 1);

    // A window shows its cursor from WM_SETCURSOR; without a handler the arrow.
    struct CCrossWnd : WindowRecorder
    {
        BOOL OnSetCursor(CWnd*, UINT, UINT) override
        {
            SetCursor(LoadStandardCursor(IDC_CROSS));
            return TRUE;
        }
    } cross;
    ASSERT_TRUE(cross.Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(240, 0, 290, 50), &f.frame, 1003));
    CWindowDriver::Move(&cross, CPoint(5, 5));
    EXPECT_EQ(StandardCursorId(CWnd::GetCursor()), IDC_CROSS);
    EXPECT_EQ(cross.GetWidget()->cursor().shape(), Qt::CrossCursor);
    CWindowDriver::Move(&second, CPoint(5, 5));
    EXPECT_EQ(StandardCursorId(CWnd::GetCursor()), IDC_ARROW);
}

TEST(WndInput, AQtControlJoinedToAWindowSeesWhatItsDefaultGets)
{
    Family f;
    auto* edit = new QLineEdit(f.frame.GetWidget());
    edit->setGeometry(20, 150, 100, 24);
    edit->show();
    struct CEditWnd : WindowRecorder
    {
        bool eatDigits = true;
        void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override
        {
            if (eatDigits && nChar >= '0' && nChar <= '9')
                return;   // handled here: the control never sees it
            WindowRecorder::OnChar(nChar, nRepCnt, nFlags);
        }
    } wnd;
    ASSERT_TRUE(wnd.SubclassWidget(edit, &f.frame, 1005, WS_CHILD | WS_VISIBLE | WS_TABSTOP));
    EXPECT_EQ(CWnd::FromWidget(edit), &wnd);
    EXPECT_EQ(f.frame.GetDlgItem(1005), &wnd);
    CWindowDriver::Type(&wnd, QStringLiteral("a1b"));
    EXPECT_EQ(edit->text(), QStringLiteral("ab")) << "the digit was handled by the window, the letters by Qt";
    EXPECT_EQ(wnd.Count(WM_CHAR), 3);
    CWindowDriver::Move(&wnd, CPoint(5, 5));
    EXPECT_EQ(edit->cursor().shape(), Qt::IBeamCursor) << "the control keeps its own cursor";
    wnd.DestroyWindow();
    EXPECT_EQ(CWnd::FromWidget(edit), nullptr);
}

TEST(WndInput, APressOnTheCaptionMovesTheWindowWhileTheButtonIsDown)
{
    // A press anywhere on these windows is re-posted as a press on their caption.
    struct CDragged : WindowRecorder
    {
        void OnLButtonDown(UINT, CPoint point) override
        {
            ClientToScreen(&point);
            PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
        }
    };
    Family f;
    CDragged child;
    ASSERT_TRUE(child.Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(230, 20, 280, 60), &f.frame, 1004));
    CDragged popup;
    ASSERT_TRUE(popup.CreateEx(0, QStringLiteral("TestPopup"), QString(), WS_POPUP | WS_VISIBLE, 500, 300, 80, 60,
                               &f.frame, 0));
    CWindowDriver::ProcessEvents();
    const auto origin = [](CWnd& wnd) {
        CRect rc;
        wnd.GetWindowRect(&rc);
        if ((wnd.GetStyle() & WS_CHILD) && wnd.GetParent())
            wnd.GetParent()->ScreenToClient(&rc);
        return rc.TopLeft();
    };
    for (CDragged* wnd : {&child, &popup}) {
        SCOPED_TRACE(wnd == &child ? "child" : "pop-up");
        const CPoint before = origin(*wnd);
        CWindowDriver::Press(wnd, CPoint(10, 10));
        CWindowDriver::ProcessEvents();   // the posted caption press
        EXPECT_EQ(CWnd::GetCapture(), wnd);
        wnd->received.clear();
        // The window moves with the cursor (the point stays on the window).
        CWindowDriver::Move(wnd, CPoint(15, 13));
        EXPECT_EQ(origin(*wnd), before + CPoint(5, 3));
        CWindowDriver::Move(wnd, CPoint(14, 12));
        EXPECT_EQ(origin(*wnd), before + CPoint(9, 5));
        EXPECT_EQ(wnd->Count(WM_MOUSEMOVE), 0) << "the move takes the mouse";
        CWindowDriver::Release(wnd, CPoint(10, 10));
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
        const CPoint after = origin(*wnd);
        CWindowDriver::Move(wnd, CPoint(20, 20));
        EXPECT_EQ(origin(*wnd), after) << "no move once the button is up";
        EXPECT_GE(wnd->Count(WM_MOUSEMOVE), 1);
    }
    // A caption press whose button is already up moves nothing.
    const CPoint before = origin(child);
    child.SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(0, 0));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    CWindowDriver::Move(&child, CPoint(30, 30));
    EXPECT_EQ(origin(child), before);
}

// A test that waits lets the program run for the whole time it says: a
// window timer due within that time has fired when the wait ends.
TEST(WndInput, WaitingForEventsRunsTheWholeTime)
{
    WindowRecorder wnd;
    ASSERT_TRUE(wnd.CreateEx(0, QStringLiteral("TestTimerWnd"), QString(), WS_OVERLAPPED, 0, 0, 50, 50, nullptr, 0));
    CWindowDriver::ProcessEvents();
    wnd.received.clear();
    wnd.SetTimer(7, 150, nullptr);
    CWindowDriver::ProcessEvents(400);
    wnd.KillTimer(7);
    EXPECT_GE(wnd.Count(WM_TIMER), 1);
}
