#pragma once
// The result pane's tool bar: "Print", "Save", "Copy to clipboard" and "Send
// to Excel" along the pane's bottom, right-aligned. Each button posts
// WM_USER+9 to the pane with its action (1 print, 2 save, 3 copy, 4 send);
// "Save" is never shown.
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"

namespace lanix {

constexpr UINT WM_RESULT_ACTION = WM_USER + 9;

class CDlgToolBarRes : public CBDialog
{
    DECLARE_DYNAMIC(CDlgToolBarRes)

public:
    enum { IDD = 227 };
    enum : UINT { IDC_PRINT = 1045, IDC_SAVE = 1046, IDC_COPY = 1047, IDC_SEND = 1048 };

    CDlgToolBarRes();
    ~CDlgToolBarRes() override;

    BOOL Attach(CWnd* pane);
    void Dock(CWnd* parent);
    void ShowSpreadsheetButton(bool show);
    void ShowPrintButtons(bool show);
    CButtonST& Button(UINT id);

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    void Arrange();

    CWnd* m_pPane = nullptr;
    CButtonST m_print, m_save, m_copy, m_send;
};

} // namespace lanix
