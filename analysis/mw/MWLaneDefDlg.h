#pragma once
// The lane definition page of the molecular-weight panel: gel orientation, lane count, gap and rotation.
// So far the page carries the standard step-page controls (its action
// buttons, Back and Next); its other operations answer their defaults.
#include "analysis/workspace/FunctionDialog.h"

namespace lanix {

class CMWLaneDefDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CMWLaneDefDlg)

public:
    static constexpr UINT IDD = 218;

    CMWLaneDefDlg(uint8_t page, CWnd* pParent);

    uint8_t GetGelOrientation() const;
    void SetGelOrientation(uint8_t value);
    uint32_t GetLaneGap() const;
    void SetLaneGap(uint32_t value);
    int32_t GetLaneRotation() const;
    void SetLaneRotation(int32_t value);
    void SetLaneCountRange(int32_t lower, int32_t upper);
    void SetLaneGapRange(int32_t lower, int32_t upper);
    void SetLaneRotationRange(int32_t lower, int32_t upper);
    void ShowRunTemplateButton(bool show);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

} // namespace lanix
