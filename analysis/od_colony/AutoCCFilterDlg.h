#pragma once
// The data filtering page of the colony panel: the ranges and limits of the colony filters.
// So far the page carries the standard step-page controls (its action
// buttons, Back and Next); its other operations answer their defaults.
#include "analysis/workspace/FunctionDialog.h"

#include <array>

namespace lanix {

// The colony filters: volume, area and perimeter as whole numbers,
// compactness and eccentricity as reals, each a lower and an upper limit.
struct SColonyFilterValues
{
    std::array<int32_t, 6> whole{};
    std::array<double, 4> real{};
};

class CAutoCCFilterDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CAutoCCFilterDlg)

public:
    static constexpr UINT IDD = 411;

    CAutoCCFilterDlg(uint8_t page, CWnd* pParent);

    void SetFilterRanges(const SColonyFilterValues& ranges);
    void SetFilterValues(const SColonyFilterValues& values);
    void GetFilters(SColonyFilterValues& values) const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

} // namespace lanix
