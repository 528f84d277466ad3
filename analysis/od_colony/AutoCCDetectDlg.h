#pragma once
// The detection page of the colony panel: the counting area and the colour thresholds.
// So far the page carries the standard step-page controls (its action
// buttons, Back and Next); its other operations answer their defaults.
#include "analysis/workspace/FunctionDialog.h"

namespace lanix {

class CAutoCCDetectDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CAutoCCDetectDlg)

public:
    static constexpr UINT IDD = 392;

    CAutoCCDetectDlg(uint8_t page, CWnd* pParent);

    void SetAreaShape(uint8_t shape, bool square);
    uint8_t GetAreaShape(bool& square) const;
    void SetThresholds(int32_t greenLow, int32_t greenHigh, int32_t redLow, int32_t redHigh);
    void GetThresholds(int32_t& greenLow, int32_t& greenHigh, int32_t& redLow, int32_t& redHigh) const;
    void SetIntensityRange(bool on, int32_t lower, int32_t upper);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

} // namespace lanix
