#pragma once
// The device contexts of a window: they draw into the window's retained
// client image (CWnd::BackingStore), and what they draw reaches the screen
// with the next repaint of the widget.
//
// CPaintDC: inside WM_PAINT; its constructor is BeginPaint (WM_ERASEBKGND
// first when the area is to be erased, drawing clipped to the invalid area,
// which becomes valid), its destructor EndPaint.
// CClientDC: the client area at any time, outside painting too.
// CWindowDC: the whole window (the client area: windows here draw no frame).
#include "platform/gdi/Dc.h"
#include "platform/ui/WinMessages.h"

class CWnd;
namespace oz::ui_detail { struct WndPrivate; }

// The base of the window contexts: the surface is the window's backing store.
class CWindowSurfaceDC : public CDC
{
public:
    CWnd* GetWindow() const { return m_pWnd; }

protected:
    explicit CWindowSurfaceDC(CWnd* wnd);
    void OnSurfaceChanged(const CRect& deviceArea) override;

    CWnd* m_pWnd;

private:
    friend struct oz::ui_detail::WndPrivate;
    void LimitToRegion(const CRgn* region) { SetSystemClip(region); }
};

class CPaintDC : public CWindowSurfaceDC
{
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps;
};

class CClientDC : public CWindowSurfaceDC
{
public:
    explicit CClientDC(CWnd* wnd);
};

class CWindowDC : public CWindowSurfaceDC
{
public:
    explicit CWindowDC(CWnd* wnd);
};

// Draws into dc, over area (client coordinates of wnd), what wnd's parent
// shows under it: the background of a transparent control. Nothing without a
// parent.
void DrawParentBackground(CWnd& wnd, CDC& dc, const CRect& area);
