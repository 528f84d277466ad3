#pragma once
// The crop bar along the bottom of the image view: Apply crops the image to
// its area tracker, Undo puts it back, Ok and Cancel end the bar through
// the view; the arrow keys move the tracker.
#include "acquisition/processing/BarLabels.h"
#include "acquisition/processing/PanelRequest.h"
#include "acquisition/ui/BaseDialog.h"

class CDlgCropImage : public CBDialog, public CPanelRequest
{
    DECLARE_DYNAMIC(CDlgCropImage)

public:
    static constexpr UINT IDD = 377;
    static constexpr int IDC_TITLE = 1270, IDC_APPLY = 1244, IDC_UNDO = 1245, IDC_OK_BUTTON = 1109, IDC_CANCEL_BUTTON = 1110;

    explicit CDlgCropImage(CWnd* pParent = nullptr);

    // Creates the bar as a child of the view; applied is cleared.
    BOOL CreateBar(CWnd* pView);
    // bottom: where its bottom edge goes (-1: the view's bottom; see DockToBottom).
    void PlaceInView(CWnd* pView, int bottom = -1);

    bool IsApplied() const { return m_applied; }
    void SetApplied(bool applied) { m_applied = applied; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    // The title's underline, from 10 pixels right of the left edge to 150
    // pixels left of the right edge, at the bottom of the title.
    void OnPaint() override;

    bool m_applied = false;
    CWnd* m_pView = nullptr;

private:
    CBarLabels m_titles;   // the title and labels in the bars' text look
};
