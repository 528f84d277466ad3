#pragma once
// The lane definition page of the molecular-weight panel: gel orientation,
// lane count, gap between the lanes and lane rotation, "Reset", and the way
// on to band detection. The page changes nothing itself: each user action
// goes to its owner as WM_USER + 20 (action code and sender kind).
#include "acquisition/ui/ButtonST.h"
#include "analysis/mw/MwPageControls.h"
#include "analysis/workspace/FunctionDialog.h"

#include <array>

namespace lanix {

class CMWLaneDefDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CMWLaneDefDlg)

public:
    static constexpr UINT IDD = 218;
    enum : UINT {
        IDC_VERTICAL = 1092,
        IDC_HORIZONTAL = 1093,
        IDC_VERTICAL_LABEL = 1489,
        IDC_HORIZONTAL_LABEL = 1488,
        IDC_LANES = 1047,
        IDC_LANES_SPIN = 1094,
        IDC_LANES_LABEL = 1077,
        IDC_GAP = 1054,
        IDC_GAP_SPIN = 1095,
        IDC_GAP_LABEL = 1076,
        IDC_ROTATION = 1056,
        IDC_ROTATION_SPIN = 1096,
        IDC_ROTATION_LABEL = 1083,
        IDC_RESET = 1097,
        IDC_RUN_TEMPLATE = 1099,
        IDC_SEARCH = 1450,
    };
    // Action codes the page sends.
    enum : int { kOrientation = 0, kLaneCount = 1, kGap = 2, kRotation = 3, kReset = 4, kRunTemplate = 35, kSearch = 36 };

    CMWLaneDefDlg(uint8_t page, CWnd* pParent);

    // 0 when the horizontal-gel radio is on, 1 for the vertical gel, 255 when neither is.
    uint8_t GetGelOrientation() const;
    void SetGelOrientation(uint8_t value);
    void SetLaneCount(int32_t value);
    uint32_t GetLaneGap() const;
    void SetLaneGap(uint32_t value);
    int32_t GetLaneRotation() const;
    void SetLaneRotation(int32_t value);
    void SetLaneCountRange(int32_t lower, int32_t upper);
    void SetLaneGapRange(int32_t lower, int32_t upper);
    void SetLaneRotationRange(int32_t lower, int32_t upper);
    void ShowRunTemplate(bool show);
    void ShowRunTemplateButton(bool show) { ShowRunTemplate(show); }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Notify(int action, int senderKind);
    void OnValueEdit(UINT edit);
    void SetRange(UINT spin, int32_t lower, int32_t upper);

    CButtonST m_reset;
    CButtonST m_runTemplate;
    CButtonST m_search;
    std::array<CClickLabel, 5> m_labels;
    // The last accepted text of the lane count, gap and rotation edits,
    // put back when the user types something that is not a number.
    std::array<int32_t, 3> m_lastGood{1, 2, 0};
    bool m_bRewriting = false;
};

} // namespace lanix
