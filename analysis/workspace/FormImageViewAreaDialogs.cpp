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
    CFontSizeSelectionDlg dlg(*size, this);
    // Beside the function panel, on the image's side.
    if (CFunctionsFormView* panel = GetFunctionsView(); panel && panel->GetSafeHwnd()) {
        CRect r;
        panel->GetWindowRect(&r);
        dlg.SetPlacement(r.right, r.top, r.right - 1, r.top - 1, true);
    }
    m_pFontSizeDlg = &dlg;
    const INT_PTR answer = dlg.DoModal();
    m_pFontSizeDlg = nullptr;
    if (answer != IDOK)
        return false;
    const int height = HeightOfFontSize(dlg.m_nSize);
    const bool changed = height != labelHeight;
    labelHeight = height;
    return changed;
}

CFreeFormLaneDefDlg* CFormImageView::OpenFreeFormDialog(bool colony, CPoint topLeft)
{
    if (m_pFreeFormDlg)
        return m_pFreeFormDlg;
    auto dlg = std::make_shared<CFreeFormLaneDefDlg>(this);
    dlg->SetColonyMode(colony ? 1 : 0);
    if (!dlg->Create(this, this))
        return nullptr;
    CRect r;
    dlg->GetWindowRect(&r);
    SetWindowRectShow(dlg.get(), topLeft.x, topLeft.y, topLeft.x + r.Width(), topLeft.y + r.Height(), true, false);
    m_pFreeFormOwner = std::move(dlg);
    m_pFreeFormDlg = m_pFreeFormOwner.get();
    return m_pFreeFormDlg;
}

void CFormImageView::CloseFreeFormDialog()
{
    if (m_pFreeFormOwner && m_pFreeFormOwner->GetSafeHwnd())
        m_pFreeFormOwner->DestroyWindow();
    m_pFreeFormOwner.reset();
    m_pFreeFormDlg = nullptr;
}

} // namespace lanix
