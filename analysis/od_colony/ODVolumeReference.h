#pragma once
// The quantity of reference page: the reference lane, its spots, the quantity and its unit.
// So far the page carries the standard step-page controls (its action
// buttons, Back and Next); its other operations answer their defaults.
#include "analysis/workspace/FunctionDialog.h"

namespace lanix {

class CODVolumeReference : public CFunctionDialog
{
    DECLARE_DYNAMIC(CODVolumeReference)

public:
    static constexpr UINT IDD = 282;

    CODVolumeReference(uint8_t page, CWnd* pParent);

    int32_t GetCurrentLane() const;
    void SetCurrentLane(int32_t value);
    void FillSpots(int32_t count);
    int32_t GetSelectedSpots(int32_t capacity, int32_t* indexes) const;
    int32_t GetSpotCount() const;
    void SetSpotSelection(int32_t index, bool selected);
    uint8_t GetAllLanes() const;
    void SetAllLanes(uint8_t flag);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

} // namespace lanix
