#include "platform/ui/WindowDC.h"

#include "platform/ui/Wnd.h"
#include "platform/ui/WndPrivate.h"

#include <QPainter>

using oz::ui_detail::WndPrivate;

CWindowSurfaceDC::CWindowSurfaceDC(CWnd* wnd) : m_pWnd(wnd)
{
    WndPrivate::AttachSurface(this, wnd);
}

void CWindowSurfaceDC::OnSurfaceChanged(const CRect& deviceArea)
{
    if (m_pWnd)
        WndPrivate::ScreenDirty(m_pWnd, QRect(deviceArea.left, deviceArea.top, deviceArea.Width(), deviceArea.Height()));
}

CPaintDC::CPaintDC(CWnd* wnd) : CWindowSurfaceDC(wnd)
{
    if (wnd && wnd->GetWidget())
        WndPrivate::BeginPaintOn(wnd, this, &m_ps);
}

CPaintDC::~CPaintDC()
{
    if (m_pWnd && m_pWnd->GetWidget())
        WndPrivate::EndPaintOn(m_pWnd, &m_ps);
}

CClientDC::CClientDC(CWnd* wnd) : CWindowSurfaceDC(wnd) {}

CWindowDC::CWindowDC(CWnd* wnd) : CWindowSurfaceDC(wnd) {}

void DrawParentBackground(CWnd& wnd, CDC& dc, const CRect& area)
{
    CWnd* parent = wnd.GetParent();
    if (!parent)
        return;
    CRect inParent = area;
    wnd.MapWindowPoints(parent, &inParent);
    const QImage behind = parent->BackingStore().copy(inParent.left, inParent.top, inParent.Width(), inParent.Height());
    if (QPainter* p = dc.GetPainter(); p && !behind.isNull())
        p->drawImage(area.left, area.top, behind);
}

namespace oz::ui_detail {

void WndPrivate::AttachSurface(CWindowSurfaceDC* dc, CWnd* wnd)
{
    if (wnd && wnd->m_p)
        EnsureBacking(wnd);
    if (!wnd || !wnd->m_p || wnd->m_p->backing.isNull() || !wnd->GetWidget())
        return;
    CRect client;
    wnd->GetClientRect(&client);
    dc->AttachSurface(&wnd->m_p->backing, CPoint(0, 0), client.Size());
}

} // namespace oz::ui_detail
