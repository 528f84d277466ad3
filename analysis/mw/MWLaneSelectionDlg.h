#pragma once
// The lane selection dialog: a modeless list of the lanes in which the user
// picks those that one comparison step uses (the result table, the
// similarity matrix or the dendrogram). Each choice goes to the owner as
// WM_USER + 20 with wParam 0x20001 and the purpose's action code.
#include "analysis/app/SkinnedDialog.h"

#include <cstdint>

namespace lanix {

class CMWLaneSelectionDlg : public CSingleDialog
{
    DECLARE_DYNAMIC(CMWLaneSelectionDlg)

public:
    static constexpr UINT IDD = 260;
    enum : UINT {
        IDC_LANES = 1198,
        IDC_TEXT = 1320,
        IDC_SELECT_ALL = 1321,
        IDC_UNSELECT_ALL = 1322,
        IDC_CLOSE = 1087,
        IDC_HELP_BUTTON = 1191,
    };
    // Purposes: the action code of "Close".
    enum : uint16_t { kResultTable = 4, kMatrix = 21, kDendrogram = 23 };

    explicit CMWLaneSelectionDlg(CWnd* pParent = nullptr);

    BOOL Create(uint16_t purpose, CWnd* pOwner, CWnd* pParent);
    void AddLane(const QString& text);
    bool IsLaneSelected(int index) const;
    void SelectLane(int index, bool select);
    void ApplyDialogFont();
    uint16_t GetPurpose() const { return m_nPurpose; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Notify(int action);
    CListBox* List() const;

    CWnd* m_pOwner = nullptr;
    uint16_t m_nPurpose = 0;
    CButtonST m_selectAll;
    CButtonST m_unselectAll;
    CTransparentStatic m_text;
};

} // namespace lanix
