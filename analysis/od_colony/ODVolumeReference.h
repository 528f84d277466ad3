#pragma once
// The quantity of reference page: the reference lane (or " All lanes "), its
// reference spots, the quantity they hold and its unit. The page shows and
// reads its controls; every change is a request to the panel (WM_USER + 20,
// action << 16 | detail), which the analysis window carries out.
#include "analysis/workspace/FunctionDialog.h"

#include <vector>

namespace lanix {

class CODVolumeReference : public CFunctionDialog
{
    DECLARE_DYNAMIC(CODVolumeReference)

public:
    static constexpr UINT IDD = 282;
    enum : UINT {
        IDC_LANES = 1428,
        IDC_SPOTS = 1241,
        IDC_QUANTITY = 1235,
        IDC_UNIT = 1237,
        IDC_SELECT_ALL = 1100,
        IDC_RESET = 1097,
    };

    CODVolumeReference(uint8_t page, CWnd* pParent);

    int32_t GetCurrentLane() const;
    void SetCurrentLane(int32_t value);
    void FillSpots(int32_t count);
    int32_t GetSelectedSpots(int32_t capacity, int32_t* indexes) const;
    int32_t GetSpotCount() const;
    void SetSpotSelection(int32_t index, bool selected);
    uint8_t GetAllLanes() const;
    void SetAllLanes(uint8_t flag);
    // Entry 0 " All lanes ", then one entry per lane, its name.
    void FillLanes(const std::vector<QString>& names);
    uint32_t GetQuantity() const;
    void SetQuantity(uint32_t quantity);
    void SetReferenceText(const QString& unit);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Send(int action, int detail);
    CListBox* List(UINT id) const;
    void OnLaneChosen();

    CWnd* m_pOwner = nullptr;
    // Set while the page fills its own controls: their notices are not requests.
    bool m_bUpdating = true;
    // Set while a single lane (not " All lanes ") is the reference.
    bool m_bSpecificLane = true;
};

} // namespace lanix
