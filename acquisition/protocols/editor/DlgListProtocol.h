#pragma once
// The pop-up list of applications: the single-image protocols or the
// multiple-image protocols of the application's configuration lists, one
// row each (avatar, name, user name, hidden visible index). OK and Cancel
// post WM_SELECT_APPLICATION to the panel that opened it; Edit, New and
// Delete change the lists in place, each only when the user may change
// applications.
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/protocols/MetaProtocol.h"
#include "acquisition/protocols/editor/ApplicationCells.h"
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"
#include "platform/ui/Controls.h"

#include <cstdint>

class CListUserConfig;

class CDlgListProtocol : public CBDialog
{
    DECLARE_DYNAMIC(CDlgListProtocol)

public:
    static constexpr UINT IDD = 227;
    static constexpr UINT WM_SELECT_APPLICATION = WM_USER + 25;
    enum : int {
        IDC_GRID = 1218, IDC_OK = 1057, IDC_SINGLE = 1496, IDC_MULTIPLE = 1497,
        IDC_EDIT = 1244, IDC_CANCEL_LIST = 1058, IDC_DELETE = 1444, IDC_NEW = 1245,
    };

    explicit CDlgListProtocol(CWnd* pParent = nullptr);

    // Opens the modeless pop-up at a screen point with the panel as parent
    // and notify window; non-zero on success.
    BOOL CreatePopup(CWnd* pPanel, int x, int y);
    void FillList();
    void StyleModeButton(CButtonST& button, UINT nBitmap);
    void PlaceModeButtons(int x, int y);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnGridClick(int row);
    void OnEdit();
    void OnCancelList();
    void OnDelete();
    void OnSingleImage();
    void OnMultipleImages();
    void OnNew();

    int GetSelection() const { return m_nSelection; }
    int GetMetaSelection() const { return m_nMetaSelection; }
    bool IsSingleMode() const { return m_bSingleMode; }
    CClickGrid& Grid() { return m_grid; }
    const CAcqProtocol& GetPreview() const { return m_preview; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnCancel() override { OnCancelList(); }
    CListUserConfig* CurrentList() const;
    int& Selection() { return m_bSingleMode ? m_nSelection : m_nMetaSelection; }
    void SelectRow(int row);
    // Loads the n-th visible entry's file into the preview of the mode.
    void LoadPreview(int visible);
    // Runs the editor on the preview of the mode; IDOK when it saved.
    intptr_t EditPreview();
    void SwitchMode(bool single);

    // ---- members in the order of the design
    CClickGrid m_grid;
    CButton m_ok;
    CButtonST m_single;
    CButtonST m_multiple;
    COLORREF m_cellBack;
    COLORREF m_gridBack;
    COLORREF m_cellText;
    CWnd* m_pNotify = nullptr;
    int m_nSelection = 0;
    int m_nMetaSelection = 0;
    CAcqProtocol m_preview;
    CMetaProtocol m_previewMeta;
    bool m_bSingleMode = true;
};
