#pragma once
// The first page of the optical-density panel in grid mode: the grid kind
// (automatic OD grid or microtitration plate), rows and columns, the shear
// ("Rotation") of rows and columns, the gaps of the automatic grid or the
// plate's circle radii, resetting them and running the stored template. The
// page keeps each edit within its range and reports every accepted change
// to the function panel (WM_USER + 20, wParam group << 16 | page, lParam
// code << 16 | sub-code), which passes it on to the analysis window.
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/TransparentControls.h"
#include "analysis/app/PagePicture.h"
#include "analysis/workspace/FunctionDialog.h"

#include <array>
#include <cstdint>

namespace lanix {

class CAutoODGridDefDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CAutoODGridDefDlg)

public:
    static constexpr UINT IDD = 391;
    enum : UINT {
        IDC_AUTO_OD = 1344,
        IDC_LABEL_AUTO_OD = 1542,
        IDC_PLATE = 1345,
        IDC_LABEL_PLATE = 1564,
        IDC_ROWS = 1046,
        IDC_ROW_ROTATION = 1047,
        IDC_ROW_GAP = 1048,
        IDC_COLUMNS = 1049,
        IDC_COLUMN_ROTATION = 1050,
        IDC_COLUMN_GAP = 1051,
        IDC_INNER = 1052,
        IDC_OUTER = 1053,
        IDC_ROWS_SPIN = 1335,
        IDC_ROW_ROTATION_SPIN = 1336,
        IDC_ROW_GAP_SPIN = 1337,
        IDC_COLUMNS_SPIN = 1340,
        IDC_COLUMN_ROTATION_SPIN = 1341,
        IDC_COLUMN_GAP_SPIN = 1343,
        IDC_INNER_SPIN = 1346,
        IDC_OUTER_SPIN = 1347,
        IDC_LABEL_ROW_GAP = 1338,
        IDC_LABEL_COLUMN_GAP = 1342,
        IDC_LABEL_INNER = 1352,
        IDC_LABEL_OUTER = 1353,
        IDC_SEPARATOR = 1356,
        IDC_RESET = 1097,
        IDC_RUN_TEMPLATE = 1099,
        IDC_HELP = 1354,
        IDC_SAVE = 1113,
        IDC_NEXT = 1098,
    };

    CAutoODGridDefDlg(uint8_t page, CWnd* pParent);

    // The kind byte: 0 automatic OD grid, 1 microtitration plate.
    uint8_t GetGridKind() const { return m_nGridKind; }
    // Checks the kind's radio button; the kind byte and the shown controls
    // stay as they are.
    void SetGridKind(uint8_t kind);
    void ShowGridKindControls(uint8_t kind);
    // The controls of the kind whose radio button is checked.
    void ShowGridKindControls();
    void ShowRunTemplateButton(bool show);
    void ShowTemplateButton(bool show) { ShowRunTemplateButton(show); }
    // The edits' values; an edit without a number reads 0.
    int32_t GetRows() const;
    void SetRows(int32_t value);
    int32_t GetColumns() const;
    void SetColumns(int32_t value);
    int32_t GetRowRotation() const;
    void SetRowRotation(int32_t value);
    int32_t GetColumnRotation() const;
    void SetColumnRotation(int32_t value);
    int32_t GetRowGap() const;
    void SetRowGap(int32_t value);
    int32_t GetColumnGap() const;
    void SetColumnGap(int32_t value);
    int32_t GetInnerCircle() const;
    void SetInnerCircle(int32_t value);   // a negative value is written as 0
    int32_t GetOuterCircle() const;
    void SetOuterCircle(int32_t value);   // a negative value is written as 0

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Send(uint32_t lParam);
    void ChooseKind(uint8_t kind);
    int32_t ReadEdit(UINT id, bool isSigned) const;
    void WriteEdit(UINT id, int32_t value);
    void CorrectEdit(UINT id, int32_t value);
    void OnEditChanged(UINT id);
    void KeepCount(UINT edit, UINT spin, uint32_t notice);
    void KeepInRange(UINT edit, UINT spin, bool isSigned, uint32_t notice);
    void KeepInner();
    void KeepOuter();

    std::array<::CTransparentStatic, 10> m_labels;
    std::array<::CTransparentButton, 2> m_radios;
    CButtonST m_reset, m_runTemplate;
    CPagePicture m_picture;
    CWnd* m_pOwner = nullptr;
    uint8_t m_nGridKind = 1;
    bool m_bOpen = false;   // set once the page has opened
};

} // namespace lanix
