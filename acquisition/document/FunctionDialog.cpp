#include "acquisition/document/FunctionDialog.h"

IMPLEMENT_DYNCREATE(CFunctionDialog, CKDFormView)

CFunctionDialog::CFunctionDialog() = default;

void CFunctionDialog::OnInitialUpdate()
{
    CKDFormView::OnInitialUpdate();
    SetBackgroundColor(AfxGetResourceColour(134));   // DEF_FORM_START
}

BOOL CFunctionDialog::ShowPanel(int panel)
{
    m_nCurrentPanel = panel;
    return TRUE;
}
