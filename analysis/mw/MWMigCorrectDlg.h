#pragma once
// The multiple marker lanes dialog of the migration correction: a modeless
// list of the lanes in which the user picks the standard lanes, beside the
// list of those picked with their band counts. It changes nothing itself:
// each button and each selection change goes to the owner as WM_USER + 20
// with wParam 0x10000.
#include "analysis/app/SkinnedDialog.h"

#include <array>
#include <cstdint>
#include <vector>

namespace lanix {

class CMWMigCorrectDlg : public CSingleDialog
{
    DECLARE_DYNAMIC(CMWMigCorrectDlg)

public:
    static constexpr UINT IDD = 258;
    enum : UINT {
        IDC_HINT = 1076,
        IDC_SELECTED_LABEL = 1077,
        IDC_LANES = 1193,
        IDC_CORRECTION = 1194,
        IDC_UNDO = 1195,
        IDC_SELECTED = 1196,
        IDC_CLOSE = IDOK,
        IDC_HELP_BUTTON = 1191,
    };

    explicit CMWMigCorrectDlg(CWnd* pParent = nullptr);
    BOOL Create(CWnd* pOwner, CWnd* pParent);

    void AddLane(const QString& name, int bandCount);
    void UpdateLane(int index, const QString& name, int bandCount);
    void SelectLane(int index, bool select);
    BOOL IsLaneSelected(int index) const;
    int GetLaneCount() const;
    // The text of entry index in the list of picked lanes ("" past the end).
    QString GetDescription(int index) const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;

private:
    // The lane name, padded with spaces after it until the text is as wide
    // as the list of picked lanes, the band count and "Bands".
    QString Describe(const QString& name, int bandCount);
    void RefreshSelected();
    void Notify(int action);
    CListBox* List(UINT id) const;

    CWnd* m_pOwner = nullptr;
    uint8_t m_bFirstErase = 1;
    std::vector<QString> m_descriptions;
    std::array<CTransparentStatic, 2> m_labels;
    std::array<CButtonST, 2> m_actions;   // "Correction", "Undo"
};

} // namespace lanix
