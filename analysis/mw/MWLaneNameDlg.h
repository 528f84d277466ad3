#pragma once
// The lane name dialog: the names of all lanes in a one-column table, the
// way lane labels are written (horizontal, turned up, turned down), their
// font size, and lane-name files (".Lnd"). The caller fills it before
// DoModal and reads it after OK; it sends nothing.
#include "acquisition/ui/KDGrid.h"
#include "analysis/app/LaneName.h"
#include "analysis/app/SkinnedDialog.h"

#include <cstdint>

namespace lanix {

class CMWLaneNameDlg : public CSingleDialog
{
    DECLARE_DYNAMIC(CMWLaneNameDlg)

public:
    static constexpr UINT IDD = 536;
    enum : UINT {
        IDC_GRID = 1031,
        IDC_SAVE = 1458,
        IDC_LOAD = 1459,
        IDC_DEFAULT = 1460,
        IDC_MODE_HORIZONTAL = 1463,
        IDC_MODE_UP = 1464,
        IDC_MODE_DOWN = 1466,
        IDC_FONT_LABEL = 1044,
        IDC_FONT_SIZE = 1043,
        IDC_HELP_BUTTON = 1191,
    };

    explicit CMWLaneNameDlg(CWnd* pParent);
    // The name (without extension) the save dialog of the names suggests.
    QString m_strSuggestedFileTitle;

    void AddLaneName(const QString& text);
    // 1 horizontal, 2 turned by 90 degrees (upwards), 3 by -90 degrees (downwards).
    void SetLabelMode(int32_t mode);
    int32_t GetLabelMode() const { return m_nLabelMode; }
    void SetFontSize(uint8_t size);
    uint8_t GetFontSize() const { return m_nFontSize; }
    // The name of lane n (1-based); false, text unchanged, past the list.
    bool GetLaneName(int n, QString& text) const;
    int GetNameCount() const { return m_names.GetCount(); }

    // The default name of lane n: "A" to "Z", then "AA" for 27, "BA" for 53.
    static QString DefaultName(int n);

    // File operations of the three buttons, also for tests; false when
    // nothing was written or read.
    bool SaveNames(const QString& path);
    bool LoadNames(const QString& path);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnPaint() override;
    void OnOK() override;

private:
    void FillGrid();
    void CheckModeRadio();
    void DefaultNames();
    void AskFile(bool save);

    COwningObList m_names;
    int32_t m_nLabelMode = 1;
    uint8_t m_nFontSize = 1;
    CKDGrid m_grid;
    std::array<CButtonST, 3> m_fileButtons;
};

} // namespace lanix
