/*
 * Holds the annotations of an image in drawing order and selects, aligns, spaces, draws, drags and
 * stores them. The list owns its annotations; the reference and the dragged annotation are plain
 * pointers into it and are cleared when their target goes. Positions are in image pixels and drawn
 * boxes in view pixels, so the layout and hit methods divide box sizes by the zoom. Press, move
 * and release share the dragged annotation and the grab offset. Serialize writes one form and
 * reads two, the older one through CTextObject.
 */
#include "acquisition/workflow/ListCommentaire.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "platform/core/Archive.h"
#include "platform/core/Codepage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/WinMessages.h"
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_DYNCREATE(CTextObject, CObject)

namespace {

// GetStoredCount, GetStorageSize and Serialize share this test; if they differed, the written
// count would not match the records.
bool IsStored(const CCommentaire& c) { return !c.GetText().isEmpty() || c.IsFramed(); }

int Trunc(double v)
{
    // A zoom of 0 makes the quotients infinite or not a number, which end here as 0.
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(v, -2147483648.0, 2147483647.0));
}

// A colour of the program's colour table; a missing table answers 0.
COLORREF ColourOf(uint32_t number, COLORREF fallback)
{
    // Black is also 0 in a COLORREF, so a black table entry gives the fallback too.
    const COLORREF c = oz::toolkit::SkinColour(number);
    return c != 0 ? c : fallback;
}

// The drawn box in image pixels.
CRect ImageBox(const CCommentaire& c, double zoomX, double zoomY)
{
    const RECT& b = c.GetDrawnBox();
    return CRect(Trunc(b.left / zoomX), Trunc(b.top / zoomY), Trunc(b.right / zoomX), Trunc(b.bottom / zoomY));
}

void Outline(CDC* dc, const RECT& box)
{
    // Rectangle leaves out its right and bottom edge, so +3 there gives the same 2-pixel margin as
    // -2 on the other sides.
    dc->Rectangle(box.left - 2, box.top - 2, box.right + 3, box.bottom + 3);
}

} // namespace

// ---------------------------------------------------------------- the older text objects

CTextObject::CTextObject()
{
    m_faceName = QStringLiteral("Terminal");
}

void CTextObject::Serialize(CArchive& ar)
{
    // This form can be read but not written; lists are stored through CCommentaire.
    if (ar.IsStoring())
        throw CArchiveException(CArchiveException::readOnly);
    int32_t version;
    ar >> version >> m_rect.left >> m_rect.top >> m_rect.right >> m_rect.bottom >> m_horizontal;
    ar >> m_sizeCode >> m_colourCode >> m_text >> m_faceName >> m_charSet >> m_unused;
    // Version 1 records end before this field; reading it there would eat into the next record.
    if (version > 1)
        ar >> m_flag;
}

std::unique_ptr<CCommentaire> CTextObject::MakeAnnotation() const
{
    if (m_text.isEmpty())
        return nullptr;
    auto a = std::make_unique<CCommentaire>();
    static constexpr COLORREF kColours[8] = {RGB(0, 0, 0),   RGB(255, 255, 255), RGB(255, 0, 0),   RGB(0, 255, 0),
                                             RGB(0, 0, 255), RGB(255, 255, 0),   RGB(255, 0, 255), RGB(0, 255, 255)};
    if (m_colourCode < 8)
        a->SetTextColor(kColours[m_colourCode]);
    a->SetOrientation(m_horizontal != 0 ? CCommentaire::kHorizontal : CCommentaire::kStacked);
    a->SetText(m_text);
    // Code 0 gives 10, code 1 gives 5 and code 2 gives 20; the minus sign makes GDI take it as
    // character height rather than cell height.
    const int height = m_sizeCode == 0 ? -10 : m_sizeCode == 1 ? -5 : -10 * m_sizeCode;
    CFont font;
    font.CreateFont(height, 0, 0, 0, 400, 0, 0, 0, m_charSet, 7 /* TrueType only */, 0, 3 /* non-antialiased */, 36,
                    m_faceName);
    a->SetFont(font.GetLogFont());
    a->SetPosition(m_rect.left, m_rect.top);
    // Assigned after the setters, so the stored rectangle is the one that stays.
    a->m_box = m_rect;
    return a;
}

// ---------------------------------------------------------------- the list

CListCommentaire::CListCommentaire()
{
    m_framePen.CreatePen(PS_SOLID, 1, ColourOf(IDR_TXT_SURR_COL_NORM, RGB(255, 255, 0)));
    m_editedPen.CreatePen(PS_SOLID, 1, ColourOf(IDR_TXT_SURR_COL_HIGH, RGB(0, 255, 255)));
    // Selected and reference outlines share one colour; the reference stands out by its width of 4
    // against 2.
    const COLORREF selection = ColourOf(IDR_SELECT_OMMENT, RGB(255, 128, 0));
    m_selectionPen.CreatePen(PS_SOLID, 2, selection);
    m_referencePen.CreatePen(PS_SOLID, 4, selection);
}

CListCommentaire::~CListCommentaire() = default;

// Delegates to the default constructor for the pens, since Copy brings over annotations only.
CListCommentaire::CListCommentaire(const CListCommentaire& other) : CListCommentaire()
{
    Copy(other);
}

CListCommentaire& CListCommentaire::operator=(const CListCommentaire& other)
{
    if (this != &other)
        Copy(other);
    return *this;
}

void CListCommentaire::Add(std::unique_ptr<CCommentaire> annotation)
{
    if (annotation)
        m_items.push_back(std::move(annotation));
}

void CListCommentaire::Remove(CCommentaire* annotation)
{
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const auto& p) { return p.get() == annotation; });
    if (it == m_items.end())
        return;
    // Both pointers must be dropped before erase destroys the annotation they name.
    if (m_pReference == annotation)
        m_pReference = nullptr;
    if (m_pDragged == annotation)
        m_pDragged = nullptr;
    m_items.erase(it);
}

void CListCommentaire::RemoveAll()
{
    m_items.clear();
    m_pReference = nullptr;
    m_pDragged = nullptr;
    m_iteration = 0;
}

bool CListCommentaire::RemoveSelected()
{
    bool removed = false;
    // Backwards, because Remove shifts the later annotations down by one.
    for (size_t i = m_items.size(); i-- > 0;)
        if (m_items[i]->IsSelected()) {
            Remove(m_items[i].get());
            removed = true;
        }
    return removed;
}

void CListCommentaire::RemoveOtherEmptyText(const CCommentaire* keep)
{
    if (m_items.size() < 2)
        return;
    // At most one is removed: Remove changes m_items, so the loop must not go on afterwards.
    for (const auto& c : m_items)
        if (c.get() != keep && c->GetType() == CCommentaire::kText && c->GetText().isEmpty()) {
            Remove(c.get());
            return;
        }
}

int CListCommentaire::GetStoredCount() const
{
    return int(std::count_if(m_items.begin(), m_items.end(), [](const auto& c) { return IsStored(*c); }));
}

CCommentaire* CListCommentaire::GetFirst()
{
    m_iteration = 0;
    return GetNext();
}

CCommentaire* CListCommentaire::GetNext()
{
    // The position belongs to the list, so a second GetFirst restarts a walk already under way.
    // After the last annotation the answer is null.
    return m_iteration < m_items.size() ? m_items[m_iteration++].get() : nullptr;
}

CCommentaire* CListCommentaire::GetLast() const
{
    return m_items.empty() ? nullptr : m_items.back().get();
}

void CListCommentaire::Copy(const CListCommentaire& other)
{
    // The copies are complete before RemoveAll runs, so a failing copy leaves this list as it was.
    // RemoveAll then also clears the pointers to the old annotations.
    std::vector<std::unique_ptr<CCommentaire>> copies;
    for (const auto& c : other.m_items) {
        auto copy = std::make_unique<CCommentaire>();
        copy->CopyFrom(*c);
        copies.push_back(std::move(copy));
    }
    RemoveAll();
    m_items = std::move(copies);
}

// ---------------------------------------------------------------- selection

void CListCommentaire::UpdateReference()
{
    // A reference already set stays; otherwise the first selected annotation in list order takes
    // the role.
    if (m_pReference)
        return;
    for (const auto& c : m_items)
        if (c->IsSelected()) {
            m_pReference = c.get();
            return;
        }
}

void CListCommentaire::SelectAll()
{
    for (const auto& c : m_items)
        c->SetSelected(true);
    m_pReference = m_items.empty() ? nullptr : m_items.front().get();
}

void CListCommentaire::DeselectAll()
{
    for (const auto& c : m_items)
        c->SetSelected(false);
    m_pReference = nullptr;
}

void CListCommentaire::SelectInRect(const RECT& rect)
{
    // The position point decides, not the box, and PtInRect leaves out the right and bottom edge.
    // Earlier selections stay, and no reference is chosen here.
    for (const auto& c : m_items)
        if (CRect(rect).PtInRect(c->GetPosition()))
            c->SetSelected(true);
}

void CListCommentaire::ToggleSelection(CCommentaire* c)
{
    c->SetSelected(!c->IsSelected());
    // When the reference is deselected, the first remaining selected annotation takes over; a
    // newly selected one becomes the reference only if there is none.
    if (!c->IsSelected()) {
        if (m_pReference == c) {
            m_pReference = nullptr;
            UpdateReference();
        }
    } else if (!m_pReference) {
        m_pReference = c;
    }
}

// ---------------------------------------------------------------- alignment and spacing

void CListCommentaire::AlignSelection()
{
    if (m_items.size() < 2)
        return;
    UpdateReference();
    if (!m_pReference)
        return;
    const int x = m_pReference->GetPosition().x;
    for (const auto& c : m_items)
        if (c->IsSelected())
            c->SetPosition(CPoint(x, c->GetPosition().y), -1);
}

void CListCommentaire::AlignSelection2()
{
    if (m_items.size() < 2)
        return;
    UpdateReference();
    if (!m_pReference)
        return;
    const int y = m_pReference->GetPosition().y;
    for (const auto& c : m_items)
        if (c->IsSelected())
            c->SetPosition(CPoint(c->GetPosition().x, y), -1);
}

void CListCommentaire::AlignSelectionRight(double zoomX, double zoomY)
{
    (void)zoomY;
    if (m_items.size() < 2)
        return;
    UpdateReference();
    if (!m_pReference)
        return;
    const RECT& rb = m_pReference->GetDrawnBox();
    // Right edge of the reference in image pixels. At x 100 with a drawn width of 200 and zoom 2
    // it is 200, so an annotation drawn 80 wide goes to x 160.
    const int edge = Trunc((rb.right - rb.left) / zoomX) + m_pReference->GetPosition().x;
    for (const auto& c : m_items)
        if (c->IsSelected()) {
            const RECT& b = c->GetDrawnBox();
            c->SetPosition(CPoint(edge - Trunc((b.right - b.left) / zoomX), c->GetPosition().y), -1);
        }
}

void CListCommentaire::AlignSelectionBottom(double zoomX, double zoomY)
{
    (void)zoomX;
    if (m_items.size() < 2)
        return;
    UpdateReference();
    if (!m_pReference)
        return;
    const RECT& rb = m_pReference->GetDrawnBox();
    // As on the right side, with heights: y 50 and a drawn height of 60 at zoom 2 give edge 80,
    // and an annotation drawn 20 high goes to y 70.
    const int edge = Trunc((rb.bottom - rb.top) / zoomY) + m_pReference->GetPosition().y;
    for (const auto& c : m_items)
        if (c->IsSelected()) {
            const RECT& b = c->GetDrawnBox();
            c->SetPosition(CPoint(c->GetPosition().x, edge - Trunc((b.bottom - b.top) / zoomY)), -1);
        }
}

std::vector<CCommentaire*> CListCommentaire::SelectedByAxis(bool horizontal) const
{
    // Each goes before the first one with a strictly greater coordinate:
    // equal coordinates keep the list's order.
    std::vector<CCommentaire*> sorted;
    for (const auto& c : m_items) {
        if (!c->IsSelected())
            continue;
        const int v = horizontal ? c->GetPosition().x : c->GetPosition().y;
        auto at = std::find_if(sorted.begin(), sorted.end(), [&](CCommentaire* o) {
            return (horizontal ? o->GetPosition().x : o->GetPosition().y) > v;
        });
        sorted.insert(at, c.get());
    }
    return sorted;
}

void CListCommentaire::Distribute(bool horizontal, double zoom)
{
    if (m_items.size() < 2)
        return;
    const std::vector<CCommentaire*> sorted = SelectedByAxis(horizontal);
    const int n = int(sorted.size());
    // Fewer than two leaves nothing to space and would make the division by n - 1 fail.
    if (n < 2)
        return;
    auto low = [&](const CCommentaire* c) { return horizontal ? c->GetDrawnBox().left : c->GetDrawnBox().top; };
    auto high = [&](const CCommentaire* c) { return horizontal ? c->GetDrawnBox().right : c->GetDrawnBox().bottom; };
    int64_t sum = 0;
    int first = low(sorted[0]), last = high(sorted[0]);
    for (const CCommentaire* c : sorted) {
        sum += int64_t(high(c)) - low(c);
        first = std::min(first, low(c));
        last = std::max(last, high(c));
    }
    // Boxes 0-20, 30-60 and 100-120 at zoom 1 span 120 and fill 70, so the gap is 50 / 2 = 25 and
    // the second moves to 45. Overlapping boxes can make the gap negative. The first stays put;
    // dropped remainders can leave the last slightly off its old place.
    const int gap = Trunc(double(int64_t(last) - first - sum) / zoom) / (n - 1);
    auto coordinate = [&](CCommentaire* c) { return horizontal ? c->GetPosition().x : c->GetPosition().y; };
    int64_t next = int64_t(coordinate(sorted[0])) + Trunc((high(sorted[0]) - low(sorted[0])) / zoom) + gap;
    for (int i = 1; i < n; ++i) {
        CCommentaire* c = sorted[size_t(i)];
        const CPoint p = c->GetPosition();
        const int v = int(std::clamp<int64_t>(next, INT32_MIN, INT32_MAX));
        c->SetPosition(horizontal ? CPoint(v, p.y) : CPoint(p.x, v), -1);
        next += Trunc((high(c) - low(c)) / zoom) + gap;
    }
}

void CListCommentaire::DistributeHorizontally(double zoomX, double zoomY)
{
    (void)zoomY;
    Distribute(true, zoomX);
}

void CListCommentaire::DistributeVertically(double zoomX, double zoomY)
{
    (void)zoomX;
    Distribute(false, zoomY);
}

// ---------------------------------------------------------------- drawing

void CListCommentaire::Draw(CDC* dc, bool editing, CCommentaire* edited, double zoomX, double zoomY, bool showCaret)
{
    if (!dc)
        return;
    // Outside editing the null pen hides whatever an annotation strokes with the current pen.
    CGdiObject* oldPen = editing ? static_cast<CGdiObject*>(dc->SelectObject(&m_framePen))
                                 : dc->SelectStockObject(NULL_PEN);
    CGdiObject* oldBrush = dc->SelectStockObject(HOLLOW_BRUSH);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    for (const auto& c : m_items)
        c->Draw(dc, zoomX, zoomY, false, false);
    if (editing && edited) {
        dc->SelectObject(&m_editedPen);
        edited->Draw(dc, zoomX, zoomY, true, showCaret);
    }
    // Outlines come last, so no annotation covers them; the reference gets its own, on top.
    if (editing) {
        dc->SelectObject(&m_selectionPen);
        for (const auto& c : m_items)
            if (c->IsSelected() && c.get() != m_pReference)
                Outline(dc, c->GetDrawnBox());
        if (m_pReference) {
            dc->SelectObject(&m_referencePen);
            Outline(dc, m_pReference->GetDrawnBox());
        }
    }
    dc->SetBkMode(oldMode);
    if (oldPen)
        dc->SelectObject(oldPen);
    if (oldBrush)
        dc->SelectObject(oldBrush);
}

// ---------------------------------------------------------------- mouse

CCommentaire* CListCommentaire::OnLButtonDown(UINT flags, const CPoint& point, double zoomX, double zoomY)
{
    m_pDragged = nullptr;
    // Back to front, since later annotations are drawn on top and must be hit first. The frame is
    // tried before the box.
    for (size_t i = m_items.size(); i-- > 0;) {
        CCommentaire* c = m_items[i].get();
        if (c->IsFramed() && c->HitFrame(m_pOwner, point)) {
            // Offset of the pointer from the position, so a drag does not make the annotation jump
            // to the pointer.
            m_grab = point - c->GetPosition();
            if (flags & MK_CONTROL)
                ToggleSelection(c);
            m_pDragged = c;
            return c;
        }
        if (ImageBox(*c, zoomX, zoomY).PtInRect(point)) {
            m_grab = point - c->GetPosition();
            m_pDragged = c;
            // This may shift the indexes, so the loop must not continue after it; c itself is
            // spared.
            RemoveOtherEmptyText(c);
            if (flags & MK_CONTROL)
                ToggleSelection(c);
            return c;
        }
    }
    return nullptr;
}

CCommentaire* CListCommentaire::OnMouseMove(UINT flags, const CPoint& point, double scale, double zoomX, double zoomY)
{
    const bool button = (flags & MK_LBUTTON) != 0;
    if (button && m_pDragged) {
        CCommentaire* d = m_pDragged;
        // An unselected annotation moves alone, a selected one takes the whole selection along.
        if (!d->IsSelected()) {
            if (d->IsFramed())
                d->TrackFrame(m_pOwner, point, scale);
            else
                d->SetPosition(point - m_grab, -1);
        } else {
            // Fixed before the loop, which also moves d. Grab (5, 5), position (100, 100) and
            // pointer (115, 108) give a delta of (10, 3).
            const CPoint delta = point - m_grab - d->GetPosition();
            for (const auto& c : m_items)
                if (c->IsSelected())
                    c->SetPosition(c->GetPosition() + delta, -1);
        }
        return d;
    }
    // A move without the button ends a drag whose release did not arrive here.
    if (!button) {
        m_pDragged = nullptr;
        if (!m_hArrowCursor) {
            m_hTextCursor = LoadStandardCursor(IDC_IBEAM);
            m_hArrowCursor = LoadStandardCursor(IDC_ARROW);
        }
        bool overText = false;
        for (const auto& c : m_items)
            overText = overText || (c->GetType() == CCommentaire::kText && ImageBox(*c, zoomX, zoomY).PtInRect(point));
        CWnd::SetCursor(overText ? m_hTextCursor : m_hArrowCursor);
    }
    // With no drag under way, the first frame that takes the move ends the search.
    for (const auto& c : m_items)
        if (c->IsFramed() && c->TrackFrame(m_pOwner, point, scale))
            return c.get();
    return nullptr;
}

void CListCommentaire::OnLButtonUp(const CPoint& point)
{
    m_pDragged = nullptr;
    for (const auto& c : m_items)
        if (c->IsFramed() && c->GetFrameTracker().OnLButtonUp(m_pOwner, point.x, point.y) != 0)
            break;
}

CCommentaire* CListCommentaire::OnRButtonDown(const CPoint& point)
{
    m_pDragged = nullptr;
    for (size_t i = m_items.size(); i-- > 0;)
        if (m_items[i]->RotateArrowAt(point))
            return m_items[i].get();
    return nullptr;
}

// ---------------------------------------------------------------- archive form

uint32_t CListCommentaire::GetStorageSize() const
{
    if (m_items.empty())
        return 2048;
    uint64_t estimate = 8;
    for (const auto& c : m_items) {
        if (!IsStored(*c))
            continue;
        uint64_t b = uint64_t(ToAnsi(c->GetText()).size()) + 144;
        // A size off the 16-byte grid goes up by one to two steps: 10 bytes of text make 154,
        // which becomes 176; 16 make 160, which stays.
        if (b % 16 != 0)
            b = (b / 16 + 2) * 16;
        estimate += b;
    }
    // That estimate does not hold the records of some lists (each record is
    // 147 bytes and its text's length prefix): a buffer sized from it must
    // still take what is written.
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        const_cast<CListCommentaire*>(this)->Serialize(ar, 0);
        // Closing writes out the archive's buffer, which GetLength must count.
        ar.Close();
    }
    const uint64_t needed = std::max<uint64_t>(estimate, mem.GetLength());
    // Whole blocks of 2048 with more than 16 bytes to spare: 184 needed gives 2048, 2040 gives
    // 4096.
    return uint32_t(std::min<uint64_t>(((needed + 16) / 2048 + 1) * 2048, UINT32_MAX));
}

void CListCommentaire::Serialize(CArchive& ar, int forceFont)
{
    if (ar.IsStoring()) {
        // 1000 marks this form; a first number below it is read as the count of an older list.
        ar << int32_t(1000) << int32_t(GetStoredCount());
        for (const auto& c : m_items)
            if (IsStored(*c))
                c->SerializeEx(ar, 0);
        return;
    }
    int32_t marker;
    ar >> marker;
    if (marker < 1000) {
        // A list of the older text objects: the marker is their count.
        if (marker < 0)
            throw CArchiveException(CArchiveException::badIndex);
        ar.CheckCount(uint64_t(marker), kMinLegacyRecordBytes);
        // Collected apart and appended at the end, so a throwing record leaves m_items untouched;
        // what the list already held stays.
        std::vector<std::unique_ptr<CCommentaire>> read;
        for (int32_t i = 0; i < marker; ++i) {
            CTextObject object;
            object.Serialize(ar);
            if (auto a = object.MakeAnnotation())
                read.push_back(std::move(a));
        }
        for (auto& a : read)
            m_items.push_back(std::move(a));
        return;
    }
    int32_t count;
    ar >> count;
    if (count < 0)
        throw CArchiveException(CArchiveException::badIndex);
    ar.CheckCount(uint64_t(count), kMinRecordBytes);
    std::vector<std::unique_ptr<CCommentaire>> read;
    for (int32_t i = 0; i < count; ++i) {
        auto c = std::make_unique<CCommentaire>();
        if (!c->SerializeEx(ar, forceFont))
            throw CArchiveException(CArchiveException::badSchema);
        // Empty plain texts are dropped; annotations of another type stay even without text.
        if (!(c->GetText().isEmpty() && c->GetType() == CCommentaire::kText))
            read.push_back(std::move(c));
    }
    for (auto& c : read)
        m_items.push_back(std::move(c));
}
