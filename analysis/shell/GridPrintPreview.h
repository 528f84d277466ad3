#pragma once
// The print preview of the result grid: the preview with tool bar 389, whose
// edit 1002 takes the number of pages the grid is printed on. A typed number
// is stored in the document 750 ms after the last keystroke and the preview
// closes; the result view then lays the grid out anew and reopens it.
#include "platform/ui/Controls.h"
#include "platform/ui/PrintPreview.h"

class CView;

namespace lanix {

class CImageDoc;

class CGridPrintPreview : public CPreviewView
{
public:
    static constexpr UINT kToolBar = 389;
    static constexpr UINT kPageEdit = 1002;
    static constexpr UINT kPageTimer = 1010;
    static constexpr UINT kPageDelay = 750;

    CGridPrintPreview() = default;
    ~CGridPrintPreview() override;

    // Opens the grid's preview for the result view; when it cannot be
    // opened, the box of a failed command is shown. FALSE then.
    static BOOL Open(CView* resultView);

    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;

    UINT_PTR GetTimerId() const { return m_nTimer; }
    bool ShowsOnePageCaption() const { return m_bOnePageCaption; }

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    const CCommandMap* GetCommandMap() const override;

private:
    void OnChangePageCount();
    void OnUpdateNumPageChange(CCmdUI* pCmdUI);
    CImageDoc* GetImageDoc() const;
    void SyncPageCount();

    UINT_PTR m_nTimer = 0;
    CButton m_button;
    bool m_bOnePageCaption = false;
};

} // namespace lanix
