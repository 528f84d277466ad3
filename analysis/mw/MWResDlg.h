#pragma once
// The result page of the molecular-weight panel. Of its function buttons
// only " Help" acts; the display order, the tolerance and the unit of the
// result table live in controls that stay hidden, written and read through
// the accessors. Changes go to the owner as WM_USER + 20; a tolerance change
// is sent once it has settled (600 ms).
#include "analysis/mw/MwPageControls.h"
#include "analysis/workspace/FunctionDialog.h"

#include <array>

namespace lanix {

class CMWResDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CMWResDlg)

public:
    static constexpr UINT IDD = 221;
    enum : UINT {
        IDC_SEQUENTIAL = 1132,
        IDC_SORTED = 1134,
        IDC_SEQUENTIAL_LABEL = 1124,
        IDC_SORTED_LABEL = 1083,
        IDC_TOLERANCE = 1050,
        IDC_TOLERANCE_SPIN = 1135,
        IDC_UNITS = 1043,
    };
    static constexpr UINT_PTR kSettleTimer = 1010;
    static constexpr UINT kSettleMs = 600;

    CMWResDlg(uint8_t page, CWnd* pParent);

    // 0 sequential, 1 sorted, 255 neither.
    uint8_t GetDisplayOrder() const;
    void SetDisplayOrder(uint8_t value);
    float GetTolerance() const;
    void SetTolerance(float value);
    void SetUnitKind(int kind);
    // Whether ":: Select the lanes ", ":: Select the font size" or " Help" is open.
    bool IsAnyActionOpen() const;
    bool IsSettling() const { return m_nTimer != 0; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;

private:
    void Notify(LPARAM word);
    void StopTimer();

    std::array<CClickLabel, 5> m_labels;
    UINT_PTR m_nTimer = 0;
    uint8_t m_bSpin = 0;
    uint8_t m_bRewriting = 0;
};

} // namespace lanix
