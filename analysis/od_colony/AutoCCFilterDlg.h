#pragma once
// The data filtering page of the colony panel: the lower and upper limits of
// the colonies' volume, area, perimeter, compacity and eccentricity, kept
// within the ranges of the detected colonies and in order, reported to the
// function panel 750 ms after the last change; the selection and cut-line
// tools; resetting the filters.
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/TransparentControls.h"
#include "analysis/workspace/FunctionDialog.h"

#include <array>
#include <cstdint>

namespace lanix {

// The colony filters: volume, area and perimeter as whole numbers,
// compactness and eccentricity as reals, each a lower and an upper limit.
struct SColonyFilterValues
{
    std::array<int32_t, 6> whole{};   // volume, area, perimeter: minimum, maximum each
    std::array<double, 4> real{};     // compacity, eccentricity: minimum, maximum each
};

class CAutoCCFilterDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CAutoCCFilterDlg)

public:
    static constexpr UINT IDD = 411;
    enum : UINT {
        IDC_VOLUME_MIN = 1388,
        IDC_VOLUME_MAX = 1390,
        IDC_AREA_MIN = 1393,
        IDC_AREA_MAX = 1395,
        IDC_PERIMETER_MIN = 1398,
        IDC_PERIMETER_MAX = 1400,
        IDC_COMPACITY_MIN = 1403,
        IDC_COMPACITY_MAX = 1405,
        IDC_ECCENTRICITY_MIN = 1408,
        IDC_ECCENTRICITY_MAX = 1410,
        IDC_SELECT = 1413,
        IDC_CUT = 1223,
        IDC_SAVE = 1113,
        IDC_RESET = 1435,
    };
    static constexpr UINT_PTR kFilterTimer = 1;

    CAutoCCFilterDlg(uint8_t page, CWnd* pParent);
    ~CAutoCCFilterDlg() override;

    void SetFilterRanges(const SColonyFilterValues& ranges);
    void SetFilterValues(const SColonyFilterValues& values);
    // The ten limits as typed.
    void GetFilters(SColonyFilterValues& values) const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;

private:
    void Send(uint32_t lParam);
    bool IsLocked() const;
    void EditChanged(int slot);
    void RestartTimer();
    void WriteSlot(int slot, double value);

    SColonyFilterValues m_values;   // the limits as typed
    SColonyFilterValues m_ranges;   // the detected colonies' ranges
    UINT_PTR m_nTimer = 0;
    bool m_bSettingRanges = false;
    bool m_bSettingValues = false;
    bool m_bSpinClick = false;
    CWnd* m_pOwner = nullptr;
    std::array<::CTransparentStatic, 5> m_labels;
    CButtonST m_reset;
};

} // namespace lanix
