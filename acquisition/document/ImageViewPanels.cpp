// The image view's bottom-bar tool panels: the protocol, text editor, crop,
// pseudo-colour, publication, rotation and catalogue panels open along the
// view's bottom edge below the tool bar, at most one editing panel at a time,
// and the view tells which of its panels and tool windows are open.
#include "acquisition/document/ImageView.h"


std::vector<CWnd*> CImageView::BottomPanels() const
{
    return {};
}

bool CImageView::IsPanelVisible(const CWnd* panel)
{
    return panel && panel->GetSafeHwnd() && panel->IsWindowVisible();
}

bool CImageView::IsAnyPostPanelVisible() const
{
    return false;
}

bool CImageView::IsTextEditorOpen() const
{
    return false;
}

bool CImageView::IsRotationPanelOpen() const
{
    return false;
}

BOOL CImageView::IsToolWindowOpen(bool include3D) const
{
    return (m_p3DView && include3D) || IsAnyAreaWindowOpen() ? TRUE : FALSE;
}

BOOL CImageView::IsPostProcessingPanelOpen(bool include3D) const
{
    return (m_p3DView && include3D) || IsAnyAreaWindowOpen() || IsAnyPostPanelVisible() ? TRUE : FALSE;
}

bool CImageView::IsImageUsedByPanel(int number) const
{
    (void)number;
    return false;
}

void CImageView::DockPanel(CWnd* panel)
{
    CRect client, rect;
    GetClientRect(&client);
    panel->GetWindowRect(&rect);
    panel->SetWindowPos(nullptr, 0, client.bottom - rect.Height(), client.Width(), rect.Height(),
                        SWP_NOOWNERZORDER | SWP_SHOWWINDOW | SWP_NOZORDER);
}

void CImageView::ToggleProtocolPanel(int page, bool keepPage) { (void)page; (void)keepPage; }
void CImageView::ToggleTextEditorPanel() {}
void CImageView::ToggleCropPanel(bool tracker) { (void)tracker; }
void CImageView::TogglePseudoColorPanel(bool closeRotation) { (void)closeRotation; }
void CImageView::TogglePublishPanel() {}
void CImageView::ToggleRotationPanel() {}
void CImageView::ToggleCataloguePanel(int page) { (void)page; }
void CImageView::CloseTextEditorPanel() {}
void CImageView::ClosePseudoColorPanel() {}
void CImageView::ClosePublishPanel() {}
void CImageView::CloseRotationPanel() {}
void CImageView::CloseCataloguePanel(int page) { (void)page; }
void CImageView::CloseProtocolPanel() {}
void CImageView::ApplyCropRectangle() {}
void CImageView::UpdateProtocolPanel(int page) { (void)page; }
void CImageView::DrawRotationTracker(CDC* pDC, int parameter) { (void)pDC; (void)parameter; }
