// Windows: painting, the family, the destroy sequence, commands, run-time
// classes, timers and the modal loop.
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/services/Services.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/WindowDC.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using oz::test::PixelAt;
using oz::test::WindowRecorder;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);

// Erases in red and paints a blue square at (10, 10, 20, 20), logging the order.
class CPainter : public WindowRecorder
{
public:
    QStringList log;
    BOOL OnEraseBkgnd(CDC* dc) override
    {
        log << QStringLiteral("erase");
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, kRed);
        return TRUE;
    }
    void OnPaint() override
    {
        log << QStringLiteral("paint");
        CPaintDC dc(this);
        log << QStringLiteral("draw");
        dc.FillSolidRect(10, 10, 10, 10, kBlue);
    }
};

} // namespace

TEST(Wnd, ErasesThenPaintsAndUpdateWindowPaintsAtOnce)
{
    CPainter wnd;
    ASSERT_TRUE(wnd.CreateEx(0, QStringLiteral("Painter"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, 0));
    wnd.UpdateWindow();
    EXPECT_EQ(wnd.log, (QStringList{"paint", "erase", "draw"})) << "BeginPaint erases first";
    QImage shot = CWindowDriver::Capture(&wnd);
    ASSERT_EQ(shot.size(), QSize(40, 30));
    EXPECT_EQ(PixelAt(shot, 0, 0), 0xFF0000u);
    EXPECT_EQ(PixelAt(shot, 15, 15), 0x0000FFu);
    EXPECT_EQ(PixelAt(shot, 20, 20), 0xFF0000u) << "right and bottom edges excluded";

    // Nothing invalid: no painting.
    wnd.log.clear();
    wnd.UpdateWindow();
    EXPECT_TRUE(wnd.log.empty());
    // Invalidated without erasing: WM_PAINT only, clipped to the area.
    wnd.InvalidateRect(CRect(0, 0, 5, 5), FALSE);
    CRect update;
    EXPECT_TRUE(wnd.GetUpdateRect(&update));
    EXPECT_EQ(update, CRect(0, 0, 5, 5));
    wnd.UpdateWindow();
    EXPECT_EQ(wnd.log, (QStringList{"paint", "draw"}));
    EXPECT_FALSE(wnd.GetUpdateRect(&update));
    // Without UpdateWindow the painting comes from the event loop.
    wnd.log.clear();
    wnd.Invalidate();
    EXPECT_TRUE(wnd.log.empty());
    CWindowDriver::ProcessEvents();
    EXPECT_EQ(wnd.log, (QStringList{"paint", "erase", "draw"}));
    // RedrawWindow with RDW_UPDATENOW paints before it returns.
    wnd.log.clear();
    wnd.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(wnd.log, (QStringList{"paint", "draw"}));
    EXPECT_EQ(wnd.Count(WM_ERASEBKGND), 2);
}

TEST(Wnd, ClientDcDrawingOutsidePaintingShows)
{
    CPainter wnd;
    ASSERT_TRUE(wnd.CreateEx(0, QStringLiteral("Painter"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, 0));
    wnd.UpdateWindow();
    const int paints = wnd.Count(WM_PAINT);
    {
        CClientDC dc(&wnd);
        dc.FillSolidRect(30, 0, 10, 10, kGreen);
    }
    const QImage shot = CWindowDriver::Capture(&wnd);
    EXPECT_EQ(PixelAt(shot, 35, 5), 0x00FF00u);
    EXPECT_EQ(PixelAt(shot, 15, 15), 0x0000FFu) << "the painted pixels stay";
    EXPECT_EQ(wnd.Count(WM_PAINT), paints) << "drawing through a client DC needs no WM_PAINT";

    // A child shows over its parent and starts from the parent's pixels under it.
    WindowRecorder child;
    ASSERT_TRUE(child.Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(12, 12, 16, 16), &wnd, 5));
    EXPECT_EQ(child.BackingStore().pixel(0, 0) & 0xFFFFFF, 0x0000FFu);
}

namespace {

// Erases in its colour of the moment.
class CFilled : public CWnd
{
public:
    COLORREF colour = kRed;
    BOOL OnEraseBkgnd(CDC* dc) override
    {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, colour);
        return TRUE;
    }
};

// Shows what its parent shows under it, as a transparent label does.
class CSeeThrough : public CWnd
{
public:
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        DrawParentBackground(*this, dc, r);
    }
};

} // namespace

// A child hidden while its parent paints anew shows the parent's new
// picture under it when it is shown again, and so do its own children.
TEST(Wnd, AChildShownAgainPaintsOverWhatItsParentShowsNow)
{
    CFilled parent;
    ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("Filled"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 60, 40, nullptr, 0));
    CSeeThrough child, grandchild;
    ASSERT_TRUE(child.Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(10, 10, 40, 30), &parent, 5));
    ASSERT_TRUE(grandchild.Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(2, 2, 12, 12), &child, 6));
    CWindowDriver::ProcessEvents();
    ASSERT_EQ(PixelAt(CWindowDriver::Capture(&grandchild), 5, 5), 0xFF0000u);

    child.ShowWindow(SW_HIDE);
    parent.colour = kGreen;
    parent.Invalidate();
    parent.UpdateWindow();
    CWindowDriver::ProcessEvents();
    child.ShowWindow(SW_SHOW);
    EXPECT_EQ(PixelAt(CWindowDriver::Capture(&child), 25, 15), 0x00FF00u) << "the child";
    EXPECT_EQ(PixelAt(CWindowDriver::Capture(&grandchild), 5, 5), 0x00FF00u) << "its child";
}

// A child out of view keeps its invalid area and gets no WM_PAINT (hidden
// from the start, hidden again, or invalidated and updated while hidden);
// once shown it is painted whole, once, and shows its picture.
TEST(Wnd, AChildOutOfViewIsPaintedOnlyWhenItComesIntoView)
{
    CFilled parent;
    parent.colour = kGreen;
    ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("Filled"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 60, 40, nullptr, 0));
    CPainter child;
    ASSERT_TRUE(child.Create(QString(), QString(), WS_CHILD, CRect(10, 5, 40, 35), &parent, 5));
    CWindowDriver::ProcessEvents();
    EXPECT_EQ(child.Count(WM_PAINT), 0) << "made hidden";

    child.ShowWindow(SW_SHOW);
    CWindowDriver::ProcessEvents();
    EXPECT_EQ(child.Count(WM_PAINT), 1);
    QImage shot = CWindowDriver::Capture(&parent);
    EXPECT_EQ(PixelAt(shot, 5, 5), 0x00FF00u) << "the parent";
    EXPECT_EQ(PixelAt(shot, 11, 6), 0xFF0000u) << "the child's background";
    EXPECT_EQ(PixelAt(shot, 25, 20), 0x0000FFu) << "the child's square";

    child.ShowWindow(SW_HIDE);
    child.Invalidate();
    child.UpdateWindow();
    child.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    CWindowDriver::ProcessEvents();
    EXPECT_EQ(child.Count(WM_PAINT), 1) << "hidden again";
    EXPECT_EQ(PixelAt(CWindowDriver::Capture(&parent), 25, 20), 0x00FF00u) << "the parent shows where the child was";

    child.ShowWindow(SW_SHOW);
    CWindowDriver::ProcessEvents();
    EXPECT_EQ(child.Count(WM_PAINT), 2) << "painted once more, whole";
    shot = CWindowDriver::Capture(&parent);
    EXPECT_EQ(PixelAt(shot, 11, 6), 0xFF0000u);
    EXPECT_EQ(PixelAt(shot, 25, 20), 0x0000FFu);
}

namespace {

class CLogged : public CWnd
{
public:
    CLogged(std::vector<QString>& log, QString name) : m_log(log), m_name(std::move(name)) {}
    void OnDestroy() override { m_log.push_back(m_name + QStringLiteral(" destroy")); }
    void OnNcDestroy() override
    {
        m_log.push_back(m_name + QStringLiteral(" ncdestroy"));
        CWnd::OnNcDestroy();
    }
    std::vector<QString>& m_log;
    QString m_name;
};

class CSelfDeleting : public CLogged
{
public:
    using CLogged::CLogged;
    bool* deleted = nullptr;
    ~CSelfDeleting() override { *deleted = true; }
    void PostNcDestroy() override { delete this; }
};

} // namespace

TEST(Wnd, FamilyAndTheDestroySequence)
{
    std::vector<QString> log;
    CLogged top(log, QStringLiteral("top"));
    CLogged a(log, QStringLiteral("a"));
    CLogged a1(log, QStringLiteral("a1"));
    ASSERT_TRUE(top.CreateEx(0, QStringLiteral("FamilyTop"), QStringLiteral("Top"), WS_OVERLAPPED, 0, 0, 100, 100, nullptr, 0));
    ASSERT_TRUE(a.Create(QString(), QString(), WS_CHILD, CRect(0, 0, 50, 50), &top, 10));
    ASSERT_TRUE(a1.Create(QString(), QString(), WS_CHILD, CRect(0, 0, 10, 10), &a, 11));
    bool deleted = false;
    auto* b = new CSelfDeleting(log, QStringLiteral("b"));
    b->deleted = &deleted;
    ASSERT_TRUE(b->Create(QString(), QString(), WS_CHILD, CRect(50, 0, 100, 50), &top, 20));

    top.ShowWindow(SW_SHOW);
    EXPECT_TRUE(top.IsWindowVisible());
    EXPECT_FALSE(a.IsWindowVisible()) << "a child without WS_VISIBLE stays hidden when its parent shows";
    a.ShowWindow(SW_SHOW);
    EXPECT_TRUE(a.IsWindowVisible());
    EXPECT_TRUE(a.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(CWnd::FromHandle(a.GetSafeHwnd()), &a);
    EXPECT_EQ(top.GetDlgItem(20), b);
    EXPECT_EQ(top.GetDlgItem(11), nullptr) << "only the children";
    EXPECT_EQ(top.GetWindow(GW_CHILD), &a) << "first created, first in z-order";
    EXPECT_EQ(a.GetWindow(GW_HWNDNEXT), b);
    b->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(top.GetWindow(GW_CHILD), b);
    EXPECT_TRUE(top.IsChild(&a1));
    EXPECT_FALSE(a.IsChild(b));
    EXPECT_EQ(a1.GetTopLevelParent(), &top);
    EXPECT_EQ(CWnd::FindWindow(QStringLiteral("familytop")), &top);
    EXPECT_EQ(CWnd::FindWindow(QStringLiteral("FamilyTop"), QStringLiteral("Other")), nullptr);
    top.SetWindowText(QStringLiteral("Renamed"));
    EXPECT_EQ(top.GetWindowText(), QStringLiteral("Renamed"));
    EXPECT_EQ(top.GetWidget()->windowTitle(), QStringLiteral("Renamed"));

    const HWND ha = a.GetSafeHwnd();
    ASSERT_TRUE(top.DestroyWindow());
    EXPECT_EQ(log, (std::vector<QString>{"top destroy", "b destroy", "a destroy", "a1 destroy", "b ncdestroy",
                                         "a1 ncdestroy", "a ncdestroy", "top ncdestroy"}));
    EXPECT_TRUE(deleted) << "PostNcDestroy deleted the window object";
    EXPECT_EQ(a.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(IsWindow(ha));
    EXPECT_EQ(CWnd::FromHandle(ha), nullptr);
    EXPECT_FALSE(::PostMessage(ha, WM_USER, 0, 0));
    EXPECT_EQ(CWnd::FindWindow(QStringLiteral("FamilyTop")), nullptr);

    // The object may make its window again, with a new handle.
    log.clear();
    ASSERT_TRUE(top.CreateEx(0, QStringLiteral("FamilyTop"), QString(), WS_OVERLAPPED, 0, 0, 10, 10, nullptr, 0));
    EXPECT_NE(top.GetSafeHwnd(), nullptr);
    EXPECT_NE(top.GetSafeHwnd(), ha);
    // The close box: WM_CLOSE, whose default destroys the window.
    top.ShowWindow(SW_SHOW);
    top.GetWidget()->close();
    EXPECT_EQ(top.GetSafeHwnd(), nullptr);
    EXPECT_EQ(log, (std::vector<QString>{"top destroy", "top ncdestroy"}));
}

TEST(Wnd, AWidgetDeletedByQtTakesItsWindowsWithIt)
{
    std::vector<QString> log;
    CLogged top(log, QStringLiteral("top"));
    CLogged child(log, QStringLiteral("child"));
    ASSERT_TRUE(top.CreateEx(0, QString(), QString(), WS_POPUP, 0, 0, 50, 50, nullptr, 0));
    ASSERT_TRUE(child.Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &top, 3));
    const HWND h = top.GetSafeHwnd();
    delete top.GetWidget();
    EXPECT_EQ(top.GetSafeHwnd(), nullptr);
    EXPECT_EQ(child.GetSafeHwnd(), nullptr);
    EXPECT_EQ(top.GetWidget(), nullptr);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(log, (std::vector<QString>{"top destroy", "child destroy", "child ncdestroy", "top ncdestroy"}))
        << "the platform's order, as from DestroyWindow";
    EXPECT_FALSE(top.DestroyWindow());
}

TEST(Wnd, CreationCanBeRefusedAndChildrenNeedAParent)
{
    struct CRefusing : CWnd
    {
        int OnCreate(LPCREATESTRUCT) override { return -1; }
    } refusing;
    EXPECT_FALSE(refusing.CreateEx(0, QString(), QString(), WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    EXPECT_EQ(refusing.GetSafeHwnd(), nullptr);
    CWnd orphan;
    EXPECT_FALSE(orphan.Create(QString(), QString(), WS_CHILD, CRect(0, 0, 5, 5), nullptr, 1));
}

namespace {

// A control that reflects some of its own notifications.
class CReflecting : public CWnd
{
public:
    int reflectedClicks = 0, reflectedReturns = 0, reflectedChanges = 0;
    void OnClick(NMHDR*, LRESULT* result) { ++reflectedClicks; *result = 5; }
    BOOL OnReturn(NMHDR*, LRESULT*) { ++reflectedReturns; return FALSE; }   // the parent sees it too
    void OnChange() { ++reflectedChanges; }
    const CCommandMap* GetCommandMap() const override
    {
        using M = CCommandMapOf<CReflecting>;
        static const CCommandMap map({M::NotifyReflect(NM_CLICK, &CReflecting::OnClick),
                                      M::NotifyReflectEx(NM_RETURN, &CReflecting::OnReturn),
                                      M::ControlReflect(0x0300 /* EN_CHANGE */, &CReflecting::OnChange)});
        return &map;
    }
};

class CBaseParent : public CWnd
{
public:
    QStringList log;
    void OnOpen() { log << QStringLiteral("base open"); }
    void OnHelp() { log << QStringLiteral("base help"); }
    const CCommandMap* GetCommandMap() const override
    {
        using M = CCommandMapOf<CBaseParent>;
        static const CCommandMap map({M::Command(200, &CBaseParent::OnOpen), M::Command(201, &CBaseParent::OnHelp)});
        return &map;
    }
};

class CParent : public CBaseParent
{
public:
    void OnOpenHere() { log << QStringLiteral("open"); }
    BOOL OnHelpEx(UINT id) { log << QStringLiteral("help ex %1").arg(id); return FALSE; }
    void OnZoom(UINT id) { log << QStringLiteral("zoom %1").arg(id); }
    void OnUpdateZoom(CCmdUI* ui) { ui->Enable(ui->m_nID != 302); ui->SetCheck(ui->m_nID == 301); }
    void OnClicked() { log << QStringLiteral("clicked"); }
    void OnChanged() { log << QStringLiteral("changed"); }
    void OnListClick(NMHDR* h, LRESULT* r) { log << QStringLiteral("click %1").arg(h->idFrom); *r = 9; }
    void OnListReturn(NMHDR*, LRESULT*) { log << QStringLiteral("return"); }
    const CCommandMap* GetCommandMap() const override
    {
        using M = CCommandMapOf<CParent>;
        static const CCommandMap map({
            M::Command(200, &CParent::OnOpenHere),
            M::CommandEx(201, &CParent::OnHelpEx),
            M::CommandRange(300, 309, &CParent::OnZoom),
            M::UpdateCommandUIRange(300, 309, &CParent::OnUpdateZoom),
            M::Control(0 /* BN_CLICKED */, 77, &CParent::OnClicked),
            M::Control(0x0300, 78, &CParent::OnChanged),
            M::Notify(NM_CLICK, 78, &CParent::OnListClick),
            M::Notify(NM_RETURN, 78, &CParent::OnListReturn),
        }, CBaseParent::GetCommandMap());
        return &map;
    }
};

} // namespace

TEST(Wnd, CommandRoutingRangesUpdateHandlersAndReflection)
{
    CParent parent;
    CWnd button;
    CReflecting list;
    ASSERT_TRUE(parent.CreateEx(0, QString(), QString(), WS_POPUP, 0, 0, 100, 100, nullptr, 0));
    ASSERT_TRUE(button.Create(QString(), QString(), WS_CHILD, CRect(0, 0, 10, 10), &parent, 77));
    ASSERT_TRUE(list.Create(QString(), QString(), WS_CHILD, CRect(0, 20, 10, 30), &parent, 78));

    struct Row { WPARAM w; LPARAM l; QString expected; };
    const Row rows[] = {
        {MAKEWPARAM(200, 0), 0, "open"},                           // the derived table first
        {MAKEWPARAM(201, 0), 0, "help ex 201|base help"},          // an _EX handler lets it go on
        {MAKEWPARAM(305, 1), 0, "zoom 305"},                       // a range, from an accelerator
        {MAKEWPARAM(302, 0), 0, ""},                               // disabled by its update handler
        {MAKEWPARAM(77, 0), LPARAM(button.GetSafeHwnd()), "clicked"},
        {MAKEWPARAM(78, 0x0300), LPARAM(list.GetSafeHwnd()), ""},  // reflected: the control took it
        {MAKEWPARAM(999, 0), 0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.w);
        parent.log.clear();
        parent.SendMessage(WM_COMMAND, r.w, r.l);
        EXPECT_EQ(parent.log.join('|'), r.expected);
    }
    EXPECT_EQ(list.reflectedChanges, 1);

    NMHDR click{list.GetSafeHwnd(), 78, NM_CLICK};
    parent.log.clear();
    EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 78, LPARAM(&click)), 5) << "the control's reflected handler answers";
    EXPECT_TRUE(parent.log.isEmpty());
    NMHDR ret{list.GetSafeHwnd(), 78, NM_RETURN};
    parent.SendMessage(WM_NOTIFY, 78, LPARAM(&ret));
    EXPECT_EQ(list.reflectedReturns, 1);
    EXPECT_EQ(parent.log, QStringList{"return"});
    NMHDR fromOther{nullptr, 78, NM_CLICK};   // not from a window of ours: no reflection
    parent.log.clear();
    EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 78, LPARAM(&fromOther)), 9);
    EXPECT_EQ(parent.log, QStringList{"click 78"});

    // Update handlers through CCmdUI.
    CCmdUI ui;
    ui.m_nID = 301;
    EXPECT_TRUE(ui.DoUpdate(&parent, TRUE));
    EXPECT_TRUE(ui.m_bEnabled);
    EXPECT_EQ(ui.m_nCheck, 1);
    CCmdUI none;
    none.m_nID = 400;   // no handler, no update handler: disabled when asked to
    EXPECT_FALSE(none.DoUpdate(&parent, TRUE));
    EXPECT_FALSE(none.m_bEnabled);
    CCmdUI plain;
    plain.m_nID = 200;   // a handler but no update handler: stays enabled
    plain.DoUpdate(&parent, TRUE);
    EXPECT_TRUE(plain.m_bEnabled);
    // Controls whose ids are commands follow their update handlers.
    CWnd zoom;
    ASSERT_TRUE(zoom.Create(QString(), QString(), WS_CHILD, CRect(0, 40, 10, 50), &parent, 302));
    parent.UpdateDialogControls(&parent, TRUE);
    EXPECT_FALSE(zoom.IsWindowEnabled());
    EXPECT_TRUE(button.IsWindowEnabled()) << "a click handler is the command handler of its id";
    CWnd orphanId;
    ASSERT_TRUE(orphanId.Create(QString(), QString(), WS_CHILD, CRect(0, 60, 10, 70), &parent, 555));
    parent.UpdateDialogControls(&parent, TRUE);
    EXPECT_FALSE(orphanId.IsWindowEnabled());
}

namespace {
class CShape : public CObject
{
    DECLARE_DYNAMIC(CShape)
};
class CCircle : public CShape
{
    DECLARE_DYNCREATE(CCircle)
};
IMPLEMENT_DYNAMIC(CShape, CObject)
IMPLEMENT_DYNCREATE(CCircle, CShape)
}

TEST(Wnd, RuntimeClasses)
{
    CCircle circle;
    EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(circle.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_STREQ(circle.GetRuntimeClass()->m_lpszClassName, "CCircle");
    std::unique_ptr<CObject> made(RUNTIME_CLASS(CCircle)->CreateObject());
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CCircle)));
    EXPECT_EQ(RUNTIME_CLASS(CShape)->CreateObject(), nullptr) << "not creatable";
    EXPECT_EQ(CRuntimeClass::FromName("CCircle"), RUNTIME_CLASS(CCircle));
    EXPECT_EQ(CRuntimeClass::FromName("CNothing"), nullptr);
    std::unique_ptr<CObject> wnd(RUNTIME_CLASS(CWnd)->CreateObject());
    EXPECT_TRUE(wnd->IsKindOf(RUNTIME_CLASS(CCmdTarget)));
    EXPECT_EQ(DYNAMIC_DOWNCAST(CWnd, made.get()), nullptr);
    EXPECT_EQ(DYNAMIC_DOWNCAST(CWnd, wnd.get()), wnd.get());
}

TEST(Wnd, TimersRunOnTheServiceClock)
{
    oz::test::CServiceDoubles doubles;
    WindowRecorder wnd;
    ASSERT_TRUE(wnd.CreateEx(0, QString(), QString(), WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    EXPECT_EQ(wnd.SetTimer(0, 5), 1u) << "id 0 is a timer like any other";
    EXPECT_EQ(wnd.SetTimer(1344, 1000), 1344u);
    doubles.clock->Advance(999);
    EXPECT_EQ(wnd.Count(WM_TIMER), 199);
    doubles.clock->Advance(1);
    EXPECT_EQ(wnd.Positions(WM_TIMER).back(), 1344);
    EXPECT_TRUE(wnd.KillTimer(0));
    EXPECT_FALSE(wnd.KillTimer(0));
    wnd.DestroyWindow();
    EXPECT_FALSE(doubles.clock->IsTimerRunning(nullptr, 1344));
}

namespace {
class CModalHost : public WindowRecorder
{
public:
    int target = 0;
    int ticks = 0;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        const LRESULT r = WindowRecorder::WindowProc(msg, w, l);
        if (msg == WM_USER + 1 && int(w) == target - 1)
            EndModalLoop(42);
        if (msg == WM_TIMER && w == 9 && ++ticks == 3)
            EndModalLoop(9);
        return r;
    }
};
}

TEST(Wnd, AThousandMessagesPostedFromAWorkerDuringAModalLoopArriveInOrder)
{
    CModalHost host;
    ASSERT_TRUE(host.CreateEx(0, QString(), QString(), WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    host.target = 1000;
    const HWND h = host.GetSafeHwnd();
    std::atomic<bool> go{false};
    std::thread worker([&] {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < 1000; ++i)
            ::PostMessage(h, WM_USER + 1, WPARAM(i), 0);
    });
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { go = true; }, Qt::QueuedConnection);
    EXPECT_EQ(host.RunModalLoop(), 42);
    worker.join();
    const std::vector<int> got = host.Positions(WM_USER + 1);
    ASSERT_EQ(got.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(got[size_t(i)], i);
    EXPECT_FALSE(host.IsInModalLoop());

    // Timers keep running in the loop too: the third tick ends it.
    ASSERT_EQ(host.SetTimer(9, 5), 9u);
    EXPECT_EQ(host.RunModalLoop(), 9);
    host.KillTimer(9);

    // Ended before it runs: returns at once; destroyed during the loop: ends it.
    host.EndModalLoop(3);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { host.EndModalLoop(7); }, Qt::QueuedConnection);
    EXPECT_EQ(host.RunModalLoop(), 7);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { host.DestroyWindow(); }, Qt::QueuedConnection);
    EXPECT_EQ(host.RunModalLoop(), -1);
}

// A drop-down that took the activation and goes hands it back to the window
// it belongs to: the owner's next click opens the next drop-down, which keeps
// the focus (it does not lose it at once to the owner's late activation).
TEST(Wnd, AnActiveWindowThatGoesHandsTheActivationToTheWindowItBelongsTo)
{
    CWnd owner, panel;
    ASSERT_TRUE(owner.CreateEx(0, QStringLiteral("Owner"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, 0));
    ASSERT_TRUE(panel.Create(QStringLiteral("Panel"), QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 300), &owner, 1));
    owner.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(owner.GetWidget(), 2000));
    panel.SetFocus();
    const auto dropDown = [&](CWnd& drop, CWnd& list) {
        ASSERT_TRUE(drop.CreateEx(0, QStringLiteral("Drop"), QString(), WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, &panel, 0));
        ASSERT_TRUE(list.Create(QStringLiteral("List"), QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &drop, 1));
        list.SetFocus();
        CWindowDriver::ProcessEvents(300);
    };
    {
        CWnd drop, list;
        ASSERT_NO_FATAL_FAILURE(dropDown(drop, list));
        ASSERT_EQ(CWnd::GetFocus(), &list);
        // Chosen: the focus goes back to the panel and the drop-down goes.
        panel.SetFocus();
        drop.DestroyWindow();
        CWindowDriver::ProcessEvents(300);
    }
    EXPECT_TRUE(QTest::qWaitForWindowActive(owner.GetWidget(), 2000)) << "the owner is active again";
    CWnd drop, list;
    ASSERT_NO_FATAL_FAILURE(dropDown(drop, list));
    EXPECT_EQ(CWnd::GetFocus(), &list) << "the second drop-down keeps the focus";
    drop.DestroyWindow();
}
