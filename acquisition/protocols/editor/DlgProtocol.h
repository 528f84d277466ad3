#pragma once
// The "Select an application" panel at the top of the function pane: the
// avatar and name of the application in use (" *" behind the name while it
// carries unsaved changes), the button that opens the application list as a
// pop-up over the header, and the hidden edit button that asks the pane for
// the protocol editor. Greyed while the image view shows the protocol bar.
#include "acquisition/protocols/editor/ApplicationCells.h"
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"
#include "platform/ui/Controls.h"

#include <memory>

class CDlgListProtocol;

class CDlgProtocol : public CBDialog
{
    DECLARE_DYNAMIC(CDlgProtocol)

public:
    static constexpr UINT IDD = 193;
    static constexpr UINT WM_SELECT_APPLICATION = WM_USER + 25;
    static constexpr UINT WM_PANEL_FUNCTION = WM_USER + 50;
    enum : int {
        IDC_HEADER = 1215, IDC_LIST_BUTTON = 1217, IDC_TITLE = 1270, IDC_EDIT_BUTTON = 1057,
        IDC_APPLICATION_COMBO = 1443, IDC_ICON = 1445,
    };

    explicit CDlgProtocol(CWnd* pParent = nullptr);
    ~CDlgProtocol() override;

    BOOL CreatePanel(CWnd* pParent);
    void FillHeader();
    void UpdateCurrentApplication();
    // state 1: enabled (and the mark cleared); 0: disabled. The header is
    // rebuilt when forced or when the mark differs from the one shown.
    void SetModified(int state, bool force);
    void ShowControls(int nCmdShow);
    void AddItem(const QString& text) { (void)text; }

    void OnListButton();
    void OnEditButton();
    void OnApplicationCombo();
    LRESULT OnSelectApplication(WPARAM wParam, LPARAM lParam);

    // The mark that the next header shows (set by the protocol bar).
    bool m_bModified = false;

    bool IsPanelEnabled() const { return m_bEnabled; }
    CDlgListProtocol* GetListPopup() const { return m_pList.get(); }
    CClickGrid& Header() { return m_header; }
    // How often the header was rebuilt.
    int GetHeaderFills() const { return m_nHeaderFills; }

    BOOL OnInitDialog() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnDestroy() override;
    bool IsBlocked() const;
    void ShadeButtons();

    // ---- members in the order of the design
    CClickGrid m_header;
    CButtonST m_listButton;
    CButtonST m_title;
    CButtonST m_editButton;
    CComboBox m_combo;
    CButtonST m_icon;
    std::unique_ptr<CDlgListProtocol> m_pList;
    bool m_bEnabled = true;
    bool m_bShownModified = true;
    int m_nHeaderFills = 0;
};

namespace oz::protocols {

// The selection panel of the image window that holds a window (the panel
// whose frame is the window's frame; null when none was created there).
CDlgProtocol* SelectionPanelOf(CWnd* pWnd);

} // namespace oz::protocols
