#pragma once
// The spot separation page: the separation modes and the threshold.
// So far the page carries the standard step-page controls (its action
// buttons, Back and Next); its other operations answer their defaults.
#include "analysis/workspace/FunctionDialog.h"

namespace lanix {

class CODSpotSeparation : public CFunctionDialog
{
    DECLARE_DYNAMIC(CODSpotSeparation)

public:
    static constexpr UINT IDD = 280;

    CODSpotSeparation(uint8_t page, bool rectangleLanes, CWnd* pParent);

    void ResetMode();
    bool IsModifyMode() const;
    bool IsThresholdMode() const;
    bool IsExtendedThresholdMode() const;
    int32_t GetThreshold() const;
    void SetThreshold(int32_t value);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    bool m_bRectangleLanes = false;
};

} // namespace lanix
