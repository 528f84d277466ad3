#pragma once
// The value list editor: the known values of a size marker, of a master
// list or of a range list, shown sorted, added, deleted and counted. "Save"
// asks for a file and posts a notice to the owner, which writes the list;
// the editor writes no file itself.
#include "analysis/app/SkinnedDialog.h"

#include <array>
#include <cstdint>
#include <vector>

namespace lanix {

class CValuEditorDlg : public CSingleDialog
{
    DECLARE_DYNAMIC(CValuEditorDlg)

public:
    static constexpr UINT IDD = 263;
    enum : UINT {
        IDC_VALUE = 1046,
        IDC_LIST = 1201,
        IDC_ADD = 1214,
        IDC_DELETE = 1203,
        IDC_SAVE = 1136,
        IDC_COUNT_LABEL = 1076,
        IDC_COUNT = 1205,
        IDC_HELP_BUTTON = 1191,
    };
    enum : uint8_t { kMarker = 0, kMaster = 1, kRange = 2, kOther = 3 };

    CValuEditorDlg(int16_t analysisType, const std::vector<double>& values, uint8_t listKind, CWnd* pOwner,
                   int32_t ascending, CWnd* pParent);

    // After OK (or a save), the list in its order.
    const std::vector<double>& GetValues() const { return m_values; }
    const QString& GetSavedPath() const { return m_savedPath; }
    bool IsModified() const { return m_bModified != 0; }
    // How many entries were refused with a beep.
    int GetRefusals() const { return m_nRefusals; }

    // The order in which a list is shown (duplicates dropped).
    static std::vector<double> SortedForShow(const std::vector<double>& values, bool ascending);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void AddValue();
    void DeleteValues();
    void ShowCount();
    void Save();
    void ReadList();
    void Refuse();

    std::array<CButtonST, 3> m_listButtons;
    CTransparentStatic m_label;
    uint8_t m_nKind;
    int32_t m_bAscending;
    CWnd* m_pOwner;
    std::vector<double> m_values;
    UINT m_nMessage;
    int32_t m_nGroup;
    uint8_t m_bModified = 0;
    QString m_savedPath;
    int32_t m_bReady = 0;
    int m_nRefusals = 0;
};

} // namespace lanix
