// The two small dialogs of the analysis steps that the analysis window opens:
// the label font size of the molecular-weight results and the drawing window
// of a free-form area.
#include "analysis/workspace/FormImageView.h"

#include "analysis/tools/AreaDialogs.h"
#include "analysis/workspace/FunctionsFormView.h"

namespace lanix {

bool CFormImageView::AskLabelFontSize(int& labelHeight)
{
    if (m_pFontSizeDlg)
        return false;
    const std::optional<uint8_t> size = FontSizeOfHeight(labelHeight);
    if (!size)
        return false;
    // The window owns the dialog while it runs (its side dialogs go with it).
    m_pFontSizeDlg = new CFontSizeSelectionDlg(*size, this);
    // Beside the function panel, on the image's side.
    if (CFunctionsFormView* panel = GetFunctionsView(); panel && panel->GetSafeHwnd()) {
        CRect r;
        panel->GetWindowRect(&r);
        m_pFontSizeDlg->SetPlacement(r.right, r.top, r.right - 1, r.top - 1, true);
    }
    const INT_PTR answer = m_pFontSizeDlg->DoModal();
    const uint8_t chosen = m_pFontSizeDlg->m_nSize;
    DeleteDialog(m_pFontSizeDlg);
    if (answer != IDOK)
        return false;
    const int height = HeightOfFontSize(chosen);
    const bool changed = height != labelHeight;
    labelHeight = height;
    return changed;
}

CFreeFormLaneDefDlg* CFormImageView::OpenFreeFormDialog(bool colony, CPoint topLeft)
{
    if (m_pFreeFormDlg)
        return m_pFreeFormDlg;
    auto dlg = std::make_unique<CFreeFormLaneDefDlg>(this);
    dlg->SetColonyMode(colony ? 1 : 0);
    if (!dlg->Create(this, this))
        return nullptr;
    CRect r;
    dlg->GetWindowRect(&r);
    SetWindowRectShow(dlg.get(), topLeft.x, topLeft.y, topLeft.x + r.Width(), topLeft.y + r.Height(), true, false);
    // Owned by the window from here: CloseFreeFormDialog or DeleteDialogs deletes it.
    m_pFreeFormDlg = dlg.release();
    return m_pFreeFormDlg;
}

void CFormImageView::CloseFreeFormDialog() { DeleteDialog(m_pFreeFormDlg); }

} // namespace lanix
