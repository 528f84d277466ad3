#pragma once
// The band polarity dialog: how bands look on the image, found automatically
// with a tolerance, white bands on a dark background or black bands on a
// light background. Shown modally; only OK makes the caller take the values.
#include "analysis/app/SkinnedDialog.h"
#include "analysis/mw/MwPageControls.h"

#include <array>
#include <cstdint>

namespace lanix {

class CAutoPosNegDlg : public CSingleDialog
{
    DECLARE_DYNAMIC(CAutoPosNegDlg)

public:
    static constexpr UINT IDD = 445;
    enum : UINT {
        IDC_AUTOMATIC = 1125,
        IDC_WHITE = 1447,
        IDC_BLACK = 1448,
        IDC_AUTOMATIC_LABEL = 1542,
        IDC_WHITE_LABEL = 1543,
        IDC_BLACK_LABEL = 1544,
        IDC_TOLERANCE = 1051,
        IDC_TOLERANCE_SPIN = 1449,
    };

    explicit CAutoPosNegDlg(CWnd* pParent);

    // Where the dialog's bottom-right corner goes (screen); -1, -1 centres it.
    void SetAnchor(int32_t x, int32_t y);
    void SetValues(uint8_t mode, float tolerance);
    uint8_t GetPolarity() const { return m_nMode; }
    float GetValue() const { return m_fTolerance; }

    // The tolerance that the edit's text v and an up-down step d come to:
    // hundredths truncated, limited to 0.00 .. 10.00.
    static float ToleranceFor(double typed, int step);

    // Exchange the texts of the white and black labels when the dialog opens.
    uint8_t m_bSwapTexts = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void UpdateControls();
    void TakeValue(int step);

    std::array<CTransparentButton, 3> m_radios;
    std::array<CClickLabel, 3> m_labels;
    uint8_t m_nMode = 0;
    float m_fTolerance = 0.1f;
    int32_t m_nAnchorX = -1;
    int32_t m_nAnchorY = -1;
    uint8_t m_bUpdating = 0;
};

} // namespace lanix
