#pragma once
// The publication bar along the bottom of the image view: export and report
// buttons (shown unavailable: they have no effect yet) and "Close", which asks the view to close it.
#include "acquisition/ui/BaseDialog.h"

#include <array>
#include <memory>

class CButtonST;

class CDlgEditPublish : public CBDialog
{
    DECLARE_DYNAMIC(CDlgEditPublish)

public:
    static constexpr UINT IDD = 379;
    static constexpr int IDC_EXPORT_PUBLICATION = 1354, IDC_EXPORT_PDF = 1355, IDC_EXPORT_SHEET = 1356,
                         IDC_PRINT_REPORT = 1357, IDC_CLOSE = 1109;
    // The view function (WM_USER+23) that toggles this bar.
    static constexpr int kToggleCode = 10;

    explicit CDlgEditPublish(CWnd* pParent = nullptr);
    ~CDlgEditPublish() override;

    BOOL CreateBar(CWnd* pView);
    // Along the bottom of the view's client area at full width; moved,
    // shown and invalidated only when its place differs.
    // bottom: where its bottom edge goes (-1: the view's bottom; see DockToBottom).
    void PlaceInView(CWnd* pView, int bottom = -1);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    std::array<std::unique_ptr<CButtonST>, 5> m_buttons;
};
