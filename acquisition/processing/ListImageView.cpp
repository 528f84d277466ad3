/*
 * Collects up to kMaxImages image pointers and names in parallel arrays and shows them as grid
 * rows in a modeless pop-up. Rows are added before CreateList, which refuses an empty list; the
 * first creation fills the grid through OnInitDialog, a later call refills the existing window. A
 * chosen row and the loss of activation reach the owner as the same posted message, told apart by
 * wParam. The images are held as plain pointers and not deleted here, so they must outlive the
 * rows that paint them.
 */
#include "acquisition/processing/ListImageView.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/ui/Grid.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"
#include "platform/ui/WinMessages.h"

#include <algorithm>

namespace {
constexpr UINT kImageListNotice = WM_USER + 28;
}

IMPLEMENT_DYNAMIC(CListImageView, CDialog)

CListImageView::CListImageView(CWnd* pParent) : CDialog(IDD, pParent)
{
    Clear();
}

CListImageView::~CListImageView()
{
    // The window goes while the members still exist, so messages handled during its destruction
    // find a valid object.
    if (GetSafeHwnd())
        DestroyWindow();
}

// Resets the arrays only. The grid keeps its rows, and their paint callbacks keep the old image
// pointers, until FillList runs again.
void CListImageView::Clear()
{
    m_images.fill(nullptr);
    for (auto& name : m_names)
        name.clear();
    m_count = 0;
}

void CListImageView::SetColours(COLORREF background, COLORREF highlight)
{
    m_background = background;
    m_highlight = highlight;
    // Without a grid the colour is only stored and FillList applies it later. A new background
    // always waits for the next FillList.
    if (m_grid)
        m_grid->SetHighlightColour(highlight);
}

void CListImageView::AddImage(CBaseDib* pImage, const QString& name)
{
    // Further images are dropped silently, which keeps the index inside both arrays.
    if (m_count >= kMaxImages)
        return;
    m_images[size_t(m_count)] = pImage;
    m_names[size_t(m_count)] = name;
    ++m_count;
}

BOOL CListImageView::CreateList(CWnd* pOwner, int x, int y)
{
    if (m_count == 0)
        return FALSE;
    m_pOwner = pOwner;
    m_pParentWnd = pOwner;
    if (GetSafeHwnd())
        FillList();
    else if (!CDialog::Create(IDD, pOwner))
        return FALSE;
    // Measured only now because FillList has just resized the window to the number of rows.
    CRect me;
    GetWindowRect(&me);
    CPoint origin(x, y);
    // x and y are client coordinates of the owner; without an owner window they are used as screen
    // coordinates.
    if (pOwner && pOwner->GetSafeHwnd())
        pOwner->ClientToScreen(&origin);
    SetWindowPos(nullptr, origin.x, origin.y, me.Width(), me.Height(), SWP_NOZORDER | SWP_SHOWWINDOW);
    return TRUE;
}

BOOL CListImageView::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The grid takes the placeholder's place.
    CRect place;
    if (CWnd* placeholder = GetDlgItem(IDC_GRID)) {
        // The rectangle has to be read before the placeholder is destroyed. The grid then takes
        // over its control ID, by which OnNotify recognises it.
        placeholder->GetWindowRect(&place);
        ScreenToClient(&place);
        placeholder->DestroyWindow();
    } else {
        GetClientRect(&place);
    }
    m_grid = std::make_unique<CGridCtrl>();
    if (!m_grid->Create(place, this, IDC_GRID)) {
        // With m_grid null, FillList, SetColours and OnNotify skip the grid, and the dialog still
        // opens.
        m_grid.reset();
        return TRUE;
    }
    FillList();
    return TRUE;
}

CRect CListImageView::FitPicture(const CRect& cell, int width, int height)
{
    if (width <= 0 || height <= 0 || cell.IsRectEmpty())
        return CRect();
    // The smaller ratio makes both sides fit: a 200 x 100 picture in a 50 x 50 cell gets scale
    // 0.25, so 50 x 25, placed 12 pixels down.
    const double scale = std::min(double(cell.Width()) / width, double(cell.Height()) / height);
    // At least one pixel a side, so that a very thin picture does not vanish through truncation.
    const int w = std::max(1, int(width * scale)), h = std::max(1, int(height * scale));
    const int left = cell.left + (cell.Width() - w) / 2, top = cell.top + (cell.Height() - h) / 2;
    return CRect(left, top, left + w, top + h);
}

void CListImageView::FillList()
{
    if (!m_grid)
        return;
    CGridCtrl& grid = *m_grid;
    const int edgeX = GetSystemMetrics(SM_CXEDGE), edgeY = GetSystemMetrics(SM_CYEDGE);
    grid.SetEditable(false);
    grid.EnableDragAndDrop(false);
    grid.SetRowCount(m_count);
    grid.SetColumnCount(2);
    CRect gridRect;
    grid.GetClientRect(&gridRect);
    grid.SetColumnWidth(0, 50);
    grid.SetColumnWidth(1, std::max(0, gridRect.Width() - 50 - 2 * edgeX));
    LOGFONT font = GetDialogFont()->GetLogFont();
    font.lfHeight = -14;
    font.lfWeight = FW_BOLD;
    font.lfQuality = ANTIALIASED_QUALITY;
    font.SetFaceName(QStringLiteral("Arial"));
    const COLORREF background = m_background;
    grid.SetHighlightColour(m_highlight);
    for (int n = 0; n < m_count; ++n) {
        CBaseDib* picture = m_images[size_t(n)];
        // Pointer and colour are captured by value, so painting does not read m_images or
        // m_background. A null picture leaves just the background.
        grid.SetItemPicture(n, 0, [picture, background](CDC& dc, const CRect& cell) {
            dc.FillSolidRect(&cell, background);
            if (picture) {
                const CRect fit = FitPicture(cell, picture->GetWidth(), picture->GetHeight());
                picture->Paint(&dc, QRect(fit.left, fit.top, fit.Width(), fit.Height()), false);
            }
        });
        grid.SetItemText(n, 1, QStringLiteral(" %1").arg(m_names[size_t(n)]));
        grid.SetItemState(n, 0, GVIS_READONLY);
        grid.SetItemState(n, 1, GVIS_READONLY);
        grid.SetItemBkColour(n, 0, background);
        grid.SetItemBkColour(n, 1, background);
        grid.SetRowHeight(n, 50);
        grid.SetItemFont(n, 1, &font);
    }
    // The grid's height from its rows, the window's from the grid's bottom.
    CRect place;
    grid.GetWindowRect(&place);
    ScreenToClient(&place);
    // 50 pixels a row plus an edge at top and bottom: 3 rows with an edge of 2 give 2 * (2 + 75) =
    // 154.
    place.bottom = place.top + 2 * (edgeY + 25 * m_count);
    grid.MoveWindow(place.left, place.top, place.Width(), place.Height());
    CRect me;
    GetWindowRect(&me);
    CRect client;
    GetClientRect(&client);
    // SetWindowPos takes the outer size, so the height of the frame is added to the client height
    // needed.
    const int frameY = me.Height() - client.Height();
    SetWindowPos(nullptr, 0, 0, me.Width() - edgeX, place.bottom - edgeY / 2 + frameY,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CListImageView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (m_grid && header && header->idFrom == UINT_PTR(IDC_GRID) && header->code == GVN_SELCHANGED) {
        const CCellID cell = m_grid->GetFocusCell();
        // The focus cell may lie outside the filled rows, so the row is checked before it is
        // passed on.
        if (cell.row >= 0 && cell.row < m_count)
            ChooseRow(cell.row);
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

void CListImageView::ChooseRow(int row)
{
    if (row < 0 || row >= m_count)
        return;
    // Posted, not sent: the grid's notification finishes before the owner reacts and perhaps
    // closes this window.
    if (m_pOwner && m_pOwner->GetSafeHwnd())
        m_pOwner->PostMessage(kImageListNotice, 1, LPARAM(row));
}

void CListImageView::OnCancel()
{
    // A modeless dialog has to be destroyed here; the base class would only end a modal loop.
    DestroyWindow();
}

LRESULT CListImageView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A low word of 0 is WA_INACTIVE. The owner gets wParam 0, where ChooseRow posts 1.
    if (message == WM_ACTIVATE && LOWORD(wParam) == 0 && m_pOwner && m_pOwner->GetSafeHwnd())
        m_pOwner->PostMessage(kImageListNotice, 0, 0);
    return CDialog::WindowProc(message, wParam, lParam);
}
