#pragma once
// The image view: the window of an image document's pictures. The least
// that the frames need until the image view is built: the questions other
// windows ask it (acquisition running, tool windows, panels) answered as by
// a stopped view with nothing open, and the messages they send it recorded.
#include "platform/ui/DocView.h"

class CImageView : public CFormView
{
    DECLARE_DYNCREATE(CImageView)

public:
    CImageView();

    virtual bool IsAcquisitionRunning() const { return false; }
    virtual BOOL IsToolWindowOpen(bool include3D) const { (void)include3D; return FALSE; }
    virtual BOOL IsPostProcessingPanelOpen(bool include3D) const { (void)include3D; return FALSE; }
    virtual bool IsThreeDViewOpen() const { return false; }
    virtual void KillThreeDViewTimer() {}
    virtual void CloseProtocolPanel() {}
    virtual void ToggleProtocolPanel(int index) { (void)index; }
    virtual void ToggleCatalogPanel(int index) { (void)index; }
    virtual void CheckCameraState() {}
    virtual void CloseImage(int number) { (void)number; }
    virtual void PlaceMetaProtocolPanel() {}
    // Image selection asked by the document: refill the image buttons,
    // select the last image, select image n (1-based).
    virtual void FillImageButtons() {}
    virtual void OnLastImage() {}
    virtual void SelectImage(int number) { (void)number; }
    // A floating window of the view (null when none).
    CWnd* m_pFloatingWindow = nullptr;

    // Image tool command 2: prints (lParam non-zero) or previews the current
    // image; with no printer installed, text 372 and nothing is printed.
    void PrintImage(bool print);

protected:
    void OnDraw(CDC* pDC) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
