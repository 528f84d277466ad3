/*
 * Shows a small popup window with two text rows and an 8 by 5 colour grid, and turns mouse and
 * keyboard input into one choice number. ChoiceAt maps a point to that number, Choose acts on it,
 * and m_hover keeps the one under the pointer for painting and for Enter. Choosing and cancelling
 * both finish in End, which destroys the window, and with it the object, before it tells the
 * parent. After a call that can reach End, no member may be touched.
 */
#include "acquisition/ui/ColourPopup.h"

#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SystemTables.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"
#include "platform/ui/WindowDC.h"

namespace {

// Stored row by row, eight to a row, so a colour's index is row * kColumns + column, as ChoiceAt
// computes it.
constexpr COLORREF kGrid[40] = {
    RGB(0, 0, 0), RGB(153, 51, 0), RGB(51, 51, 0), RGB(0, 51, 0), RGB(0, 51, 102), RGB(0, 0, 128), RGB(51, 51, 153),
    RGB(51, 51, 51), RGB(128, 0, 0), RGB(255, 102, 0), RGB(128, 128, 0), RGB(0, 128, 0), RGB(0, 128, 128),
    RGB(0, 0, 255), RGB(102, 102, 153), RGB(128, 128, 128), RGB(255, 0, 0), RGB(255, 153, 0), RGB(153, 204, 0),
    RGB(51, 153, 102), RGB(51, 204, 204), RGB(51, 102, 255), RGB(128, 0, 128), RGB(153, 153, 153), RGB(255, 0, 255),
    RGB(255, 204, 0), RGB(255, 255, 0), RGB(0, 255, 0), RGB(0, 255, 255), RGB(0, 204, 255), RGB(153, 51, 102),
    RGB(192, 192, 192), RGB(255, 153, 204), RGB(255, 204, 153), RGB(255, 255, 153), RGB(204, 255, 204),
    RGB(204, 255, 255), RGB(153, 204, 255), RGB(204, 153, 255), RGB(255, 255, 255)};

// 8 * 18 + 2 * 4 = 152 wide.
constexpr int kWidth = CColourPopup::kColumns * CColourPopup::kCell + 2 * CColourPopup::kMargin;
// 5 * 18 + 2 * 22 + 2 * 4 = 142 high: the grid between the two text rows.
constexpr int kHeight = CColourPopup::kRows * CColourPopup::kCell + 2 * CColourPopup::kTextRow + 2 * CColourPopup::kMargin;

} // namespace

// Must be created with new, since PostNcDestroy deletes the object. The window takes the focus at
// once, so that keys reach it and a later loss of focus can close it.
CColourPopup::CColourPopup(CPoint topLeft, COLORREF colour, CWnd* pParent, const QString& defaultText,
                           const QString& customText)
    : m_pNotify(pParent), m_initial(colour), m_defaultText(defaultText), m_customText(customText)
{
    if (CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, QStringLiteral("ColourPopup"), QString(), WS_POPUP | WS_BORDER | WS_VISIBLE,
                 topLeft.x, topLeft.y, kWidth, kHeight, pParent, 0))
        SetFocus();
}

COLORREF CColourPopup::GridColour(int index)
{
    return index >= 0 && index < 40 ? kGrid[index] : 0;
}

// The bounds are tested first, so the divisions below see no negative values.
int CColourPopup::ChoiceAt(CPoint p) const
{
    if (p.x < kMargin || p.x >= kWidth - kMargin || p.y < kMargin || p.y >= kHeight - kMargin)
        return -1;
    const int y = p.y - kMargin;
    if (y < kTextRow)
        return -2;
    if (y >= kTextRow + kRows * kCell)
        return -3;
    // Point (30, 50): y is 46, the row (46 - 22) / 18 = 1, the column (30 - 4) / 18 = 1, so the
    // choice is 9.
    const int row = (y - kTextRow) / kCell, col = (p.x - kMargin) / kCell;
    return row * kColumns + col;
}

void CColourPopup::End(UINT message, COLORREF colour)
{
    // Destroying the focused window can bring OnKillFocus, and so Cancel, back in here; the flag
    // keeps that from reporting a second result.
    if (m_ending)
        return;
    m_ending = true;
    // Copied out because the member is gone once DestroyWindow returns.
    CWnd* notify = m_pNotify;
    DestroyWindow();   // deletes this
    if (notify)
        notify->SendMessage(message, WPARAM(colour), 0);
}

void CColourPopup::Choose(int choice)
{
    // Takes the numbers ChoiceAt gives; -1 matches no branch and leaves the popup open.
    if (choice == -2) {
        End(CPN_SELENDOK, kAutomatic);
    } else if (choice == -3) {
        // A colour of the user's own through the colour dialog service.
        COLORREF chosen = m_initial == kAutomatic ? 0 : m_initial;
        if (oz::ChooseColour(chosen))
            End(CPN_SELENDOK, chosen);
        else
            End(CPN_SELENDCANCEL, m_initial);
    } else if (choice >= 0) {
        End(CPN_SELENDOK, kGrid[choice]);
    }
}

void CColourPopup::Cancel()
{
    // Hands back the colour the popup was opened with, so the parent can undo what it previewed.
    End(CPN_SELENDCANCEL, m_initial);
}

void CColourPopup::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    dc.SetBkMode(TRANSPARENT);
    CFont font;
    font.CreatePointFont(80, QStringLiteral("MS Shell Dlg"));
    dc.SelectObject(&font);
    CRect top(kMargin, kMargin, kWidth - kMargin, kMargin + kTextRow);
    CRect bottom(kMargin, kHeight - kMargin - kTextRow, kWidth - kMargin, kHeight - kMargin);
    for (auto [r, text, choice] : {std::tuple{top, m_defaultText, -2}, std::tuple{bottom, m_customText, -3}}) {
        CRect box = r;
        box.DeflateRect(1, 1);
        dc.DrawEdge(&box, m_hover == choice ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
        dc.DrawText(text, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // The inverse of ChoiceAt: cell 9 starts at x = 4 + 18 = 22, y = 4 + 22 + 18 = 44. Both must
    // change together.
    for (int i = 0; i < 40; ++i) {
        const int x = kMargin + (i % kColumns) * kCell, y = kMargin + kTextRow + (i / kColumns) * kCell;
        CRect cell(x, y, x + kCell, y + kCell);
        // The hover edge wins over the mark of the initial colour. With kAutomatic as the initial
        // colour no cell is marked, as its high byte is set.
        if (i == m_hover || kGrid[i] == m_initial)
            dc.DrawEdge(&cell, i == m_hover ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
        dc.FillSolidRect(x + 3, y + 3, kCell - 6, kCell - 6, kGrid[i]);
        dc.Draw3dRect(x + 3, y + 3, kCell - 6, kCell - 6, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
    }
}

void CColourPopup::OnMouseMove(UINT, CPoint point)
{
    const int choice = ChoiceAt(point);
    // Moves inside the same choice neither repaint nor send the message again.
    if (choice == m_hover)
        return;
    m_hover = choice;
    Invalidate();
    // Grid colours are previewed to the parent; the two text rows are not.
    if (choice >= 0 && m_pNotify)
        m_pNotify->SendMessage(CPN_SELCHANGE, WPARAM(kGrid[choice]), 0);
}

void CColourPopup::OnLButtonUp(UINT, CPoint point)
{
    const int choice = ChoiceAt(point);
    if (choice == -1)
        Cancel();
    else
        Choose(choice);
}

void CColourPopup::OnKeyDown(UINT nChar, UINT, UINT)
{
    // Enter takes what the pointer last hovered over; the arrow keys do not move the choice.
    if (nChar == VK_ESCAPE)
        Cancel();
    else if (nChar == VK_RETURN && m_hover != -1)
        Choose(m_hover);
}

void CColourPopup::OnKillFocus(CWnd*)
{
    Cancel();
}
