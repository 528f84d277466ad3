#pragma once
// CGradientCtrl: shows a pseudo-colour design as a colour strip with its
// pegs and lets the user edit it. A click selects a peg (the start and end
// pegs sit at the ends of the strip), dragging moves an ordinary peg, a
// double-click on the strip asks for a new peg there and Delete removes the
// selected ordinary peg. Every change is reported to the parent as WM_NOTIFY
// with a SPegNotify block; a new peg is only reported, the parent inserts it.
#include "acquisition/processing/Gradient.h"
#include "platform/ui/WinMessages.h"
#include "platform/ui/Wnd.h"

class CGradientCtrl : public CWnd
{
    DECLARE_DYNAMIC(CGradientCtrl)

public:
    // Notification codes.
    static constexpr UINT GC_SELCHANGE = 1, GC_PEGMOVE = 2, GC_PEGMOVED = 3, GC_PEGREMOVED = 4, GC_CREATEPEG = 5;
    struct SPegNotify
    {
        NMHDR nmhdr;
        CPeg peg;
        int index = -1;   // the peg's index after the change, or a fixed peg's index
    };
    static constexpr int kNoSelection = -1;

    CGradientCtrl();

    // The design shown and edited; it stays the caller's.
    void SetGradient(CGradient* design) { m_pDesign = design; }
    CGradient* GetGradient() const { return m_pDesign; }
    void SetVertical(bool vertical) { m_vertical = vertical; }
    bool IsVertical() const { return m_vertical; }
    // The value range along the strip (shown at its ends).
    void SetRange(int minimum, int maximum) { m_minimum = minimum, m_maximum = maximum; }

    // The selected peg: an ordinary peg's index, CGradient::kStartPeg,
    // CGradient::kEndPeg or kNoSelection.
    int GetSelIndex() const;
    void SetSelIndex(int index);
    // The selected peg's colour and position (start and end pegs at 0 and 1).
    CPeg GetSelPeg() const;
    // Deletes the selected ordinary peg (the start and end pegs stay); the
    // selection moves to the previous peg, or to the start peg. False when
    // nothing was deleted.
    bool DeleteSelected(bool notify);

    // Position along the strip (0 to 1) of a client point, and back.
    float PositionAt(CPoint point) const;
    CPoint PointAt(float position) const;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    UINT OnGetDlgCode() override;

    // The strip's rectangle inside the client area; the pegs lie beside it.
    CRect StripRect() const;
    // The peg under a client point (index as GetSelIndex), or kNoSelection.
    int HitTest(CPoint point) const;
    void Tell(UINT code, const CPeg& peg, int index);
    void TellSelection();

    CGradient* m_pDesign = nullptr;
    bool m_vertical = false;
    int m_minimum = 0, m_maximum = 255;
    int m_selected = kNoSelection;   // fixed-peg index, or kOrdinary
    int32_t m_selectedID = 0;        // identifier of a selected ordinary peg
    bool m_dragging = false;
    bool m_moved = false;
};
