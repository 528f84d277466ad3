/*
 * Loads a bitmap resource into a static control and paints it unscaled; SetPicture may come before
 * the window exists, because only an existing window is invalidated.
 */
#include "analysis/app/PagePicture.h"

#include "platform/gdi/Dc.h"
#include "platform/ui/WindowDC.h"

namespace lanix {

void CPagePicture::SetPicture(UINT bitmapId)
{
    m_bitmap.DeleteObject();
    m_bitmap.LoadBitmap(bitmapId);
    if (GetSafeHwnd())
        Invalidate();
}

void CPagePicture::OnPaint()
{
    CPaintDC dc(this);
    if (m_bitmap.Width() <= 0)
        return;
    CDC mem;
    if (!mem.CreateCompatibleDC(&dc))
        return;
    CBitmap* old = mem.SelectObject(&m_bitmap);
    dc.BitBlt(0, 0, m_bitmap.Width(), m_bitmap.Height(), &mem, 0, 0, SRCCOPY);
    // The bitmap must leave mem before mem is destroyed.
    mem.SelectObject(old);
}

} // namespace lanix
