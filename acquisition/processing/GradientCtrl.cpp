#include "acquisition/processing/GradientCtrl.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SystemTables.h"
#include "platform/services/Services.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>
#include <array>
#include <cmath>

IMPLEMENT_DYNAMIC(CGradientCtrl, CWnd)

namespace {
constexpr int kOrdinary = 0;     // m_selected for an ordinary peg (found by identifier)
constexpr int kPegZone = 10;     // the band beside the strip where the pegs are drawn
constexpr int kMargin = 6;       // free space at the strip's ends for the fixed pegs
constexpr int kHitDistance = 4;
} // namespace

CGradientCtrl::CGradientCtrl() = default;

CRect CGradientCtrl::StripRect() const
{
    CRect client;
    GetClientRect(&client);
    if (m_vertical)
        return CRect(client.left + 2, client.top + kMargin, std::max(client.left + 3, client.right - kPegZone - 2),
                     std::max(client.top + kMargin + 1, client.bottom - kMargin));
    return CRect(client.left + kMargin, client.top + 2, std::max(client.left + kMargin + 1, client.right - kMargin),
                 std::max(client.top + 3, client.bottom - kPegZone - 2));
}

float CGradientCtrl::PositionAt(CPoint point) const
{
    const CRect strip = StripRect();
    const float p = m_vertical ? float(point.y - strip.top) / float(std::max(1, int(strip.Height()) - 1))
                               : float(point.x - strip.left) / float(std::max(1, int(strip.Width()) - 1));
    return std::clamp(p, 0.0f, 1.0f);
}

CPoint CGradientCtrl::PointAt(float position) const
{
    const CRect strip = StripRect();
    if (m_vertical)
        return CPoint(strip.right, strip.top + int(std::lround(position * float(strip.Height() - 1))));
    return CPoint(strip.left + int(std::lround(position * float(strip.Width() - 1))), strip.bottom);
}

int CGradientCtrl::GetSelIndex() const
{
    if (!m_pDesign || m_selected != kOrdinary)
        return m_selected;
    for (int i = 0; i < m_pDesign->GetPegCount(); ++i)
        if (m_pDesign->ReadPeg(i).GetID() == m_selectedID)
            return i;
    return kNoSelection;
}

void CGradientCtrl::SetSelIndex(int index)
{
    if (m_pDesign && index >= 0 && index < m_pDesign->GetPegCount()) {
        m_selected = kOrdinary;
        m_selectedID = m_pDesign->ReadPeg(index).GetID();
    } else {
        m_selected = (index == CGradient::kStartPeg || index == CGradient::kEndPeg) ? index : kNoSelection;
        m_selectedID = 0;
    }
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

CPeg CGradientCtrl::GetSelPeg() const
{
    const int index = GetSelIndex();
    if (!m_pDesign || index == kNoSelection)
        return CPeg();
    if (index == CGradient::kStartPeg)
        return CPeg(m_pDesign->GetStartPegColour(), 0.0f);
    if (index == CGradient::kEndPeg)
        return CPeg(m_pDesign->GetEndPegColour(), 1.0f);
    return m_pDesign->ReadPeg(index);
}

bool CGradientCtrl::DeleteSelected(bool notify)
{
    const int index = GetSelIndex();
    if (!m_pDesign || index < 0)
        return false;
    const CPeg removed = m_pDesign->ReadPeg(index);
    m_pDesign->DeletePeg(index);
    SetSelIndex(index > 0 ? index - 1 : CGradient::kStartPeg);
    if (notify) {
        Tell(GC_PEGREMOVED, removed, index);
        TellSelection();
    }
    if (GetSafeHwnd())
        Invalidate(FALSE);
    return true;
}

int CGradientCtrl::HitTest(CPoint point) const
{
    if (!m_pDesign)
        return kNoSelection;
    const CRect strip = StripRect();
    const int along = m_vertical ? point.y : point.x;
    int best = kNoSelection;
    int bestDistance = kHitDistance + 1;
    auto consider = [&](int index, float position) {
        const CPoint at = PointAt(position);
        const int d = std::abs((m_vertical ? at.y : at.x) - along);
        if (d < bestDistance)
            best = index, bestDistance = d;
    };
    for (int i = 0; i < m_pDesign->GetPegCount(); ++i)
        consider(i, m_pDesign->ReadPeg(i).position);
    if (best != kNoSelection)
        return best;
    // The fixed pegs: their end of the strip and the margin beyond it.
    if (along <= (m_vertical ? strip.top : strip.left) + 1)
        return CGradient::kStartPeg;
    if (along >= (m_vertical ? strip.bottom : strip.right) - 2)
        return CGradient::kEndPeg;
    return kNoSelection;
}

void CGradientCtrl::Tell(UINT code, const CPeg& peg, int index)
{
    CWnd* parent = GetParent();
    if (!parent)
        return;
    SPegNotify block;
    block.nmhdr.hwndFrom = GetSafeHwnd();
    block.nmhdr.idFrom = UINT_PTR(GetDlgCtrlID());
    block.nmhdr.code = code;
    block.peg = peg;
    block.index = index;
    parent->SendMessage(WM_NOTIFY, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&block));
}

void CGradientCtrl::TellSelection()
{
    Tell(GC_SELCHANGE, GetSelPeg(), GetSelIndex());
}

void CGradientCtrl::OnLButtonDown(UINT, CPoint point)
{
    SetFocus();
    SetSelIndex(HitTest(point));
    TellSelection();
    m_dragging = m_selected == kOrdinary;
    m_moved = false;
    if (m_dragging)
        SetCapture();
}

void CGradientCtrl::OnMouseMove(UINT, CPoint point)
{
    if (!m_dragging || !m_pDesign)
        return;
    const int index = GetSelIndex();
    if (index < 0)
        return;
    const CPeg peg = m_pDesign->ReadPeg(index);
    const float position = PositionAt(point);
    if (position == peg.position)
        return;
    const int now = m_pDesign->ChangePeg(index, peg.colour, position);
    m_moved = true;
    Invalidate(FALSE);
    Tell(GC_PEGMOVE, m_pDesign->ReadPeg(now), now);
}

void CGradientCtrl::OnLButtonUp(UINT, CPoint)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    ReleaseCapture();
    const int index = GetSelIndex();
    if (m_moved && index >= 0)
        Tell(GC_PEGMOVED, m_pDesign->ReadPeg(index), index);
    m_moved = false;
}

void CGradientCtrl::OnLButtonDblClk(UINT, CPoint point)
{
    if (!m_pDesign || HitTest(point) != kNoSelection)
        return;
    const float position = PositionAt(point);
    std::array<uint8_t, 768> table{};
    m_pDesign->FillColourTable(table.data(), 256);
    const size_t k = size_t(std::lround(position * 255.0f));
    Tell(GC_CREATEPEG, CPeg(RGB(table[3 * k + 2], table[3 * k + 1], table[3 * k]), position), -1);
}

void CGradientCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar == VK_DELETE) {
        DeleteSelected(true);
        return;
    }
    CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

UINT CGradientCtrl::OnGetDlgCode()
{
    return DLGC_WANTARROWS;
}

void CGradientCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    if (!m_pDesign)
        return;
    const CRect strip = StripRect();
    std::array<uint8_t, 768> table{};
    m_pDesign->FillColourTable(table.data(), 256);
    const int length = m_vertical ? strip.Height() : strip.Width();
    for (int i = 0; i < length; ++i) {
        const size_t k = size_t(std::min(255, i * 256 / std::max(1, length)));
        const COLORREF c = RGB(table[3 * k + 2], table[3 * k + 1], table[3 * k]);
        if (m_vertical)
            dc.FillSolidRect(strip.left, strip.top + i, strip.Width(), 1, c);
        else
            dc.FillSolidRect(strip.left + i, strip.top, 1, strip.Height(), c);
    }
    dc.Draw3dRect(strip.left - 1, strip.top - 1, strip.Width() + 2, strip.Height() + 2, GetSysColor(COLOR_BTNSHADOW),
                  GetSysColor(COLOR_BTNHIGHLIGHT));

    // Pegs: a small triangle pointing at the strip, filled when selected.
    const int selected = GetSelIndex();
    CPen outline(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc.SelectObject(&outline);
    auto drawPeg = [&](float position, COLORREF colour, bool isSelected) {
        const CPoint at = PointAt(position);
        POINT points[3];
        if (m_vertical)
            points[0] = {at.x + 1, at.y}, points[1] = {at.x + 8, at.y - 4}, points[2] = {at.x + 8, at.y + 4};
        else
            points[0] = {at.x, at.y + 1}, points[1] = {at.x - 4, at.y + 8}, points[2] = {at.x + 4, at.y + 8};
        CBrush fill(isSelected ? RGB(0, 0, 0) : colour);
        CBrush* oldBrush = dc.SelectObject(&fill);
        dc.Polygon(points, 3);
        dc.SelectObject(oldBrush);
    };
    for (int i = 0; i < m_pDesign->GetPegCount(); ++i) {
        const CPeg peg = m_pDesign->ReadPeg(i);
        drawPeg(peg.position, peg.colour, i == selected);
    }
    drawPeg(0.0f, m_pDesign->GetStartPegColour(), selected == CGradient::kStartPeg);
    drawPeg(1.0f, m_pDesign->GetEndPegColour(), selected == CGradient::kEndPeg);
    dc.SelectObject(oldPen);
}
