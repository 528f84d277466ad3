#pragma once
// The background subtraction page: method, ball size and orientation of the analysis.
// So far the page carries the standard step-page controls (its action
// buttons, Back and Next); its other operations answer their defaults.
#include "analysis/workspace/FunctionDialog.h"

namespace lanix {

class CODNoiseSubtract : public CFunctionDialog
{
    DECLARE_DYNAMIC(CODNoiseSubtract)

public:
    static constexpr UINT IDD = 278;

    CODNoiseSubtract(uint8_t page, CWnd* pParent, bool plateGrid);

    void SetBallSizeRange(int32_t lower, int32_t upper);
    uint8_t GetMethod() const;
    void SetMethod(uint8_t value);
    int32_t GetBallSize() const;
    void SetBallSize(int32_t value);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    bool m_bPlateGrid = false;
};

} // namespace lanix
