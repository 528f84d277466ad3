#pragma once
// The spot separation page of the function panel (optical density and
// molecular weight): the separation mode "Modify the spot separations",
// reported to the panel (WM_USER + 20, lParam 19 << 16 | 2), and the
// threshold value the panel writes and reads. The page computes nothing.
#include "acquisition/ui/TransparentControls.h"
#include "analysis/app/PagePicture.h"
#include "analysis/workspace/FunctionDialog.h"

#include <array>
#include <cstdint>

namespace lanix {

class CODSpotSeparation : public CFunctionDialog
{
    DECLARE_DYNAMIC(CODSpotSeparation)

public:
    static constexpr UINT IDD = 280;
    enum : UINT {
        IDC_MODIFY = 1227,
        IDC_THRESHOLD_MODE = 1228,
        IDC_EXTENDED_MODE = 1229,
        IDC_LABEL_MODIFY = 1076,
        IDC_LABEL_THRESHOLD = 1077,
        IDC_LABEL_EXTENDED = 1078,
        IDC_THRESHOLD = 1231,
        IDC_THRESHOLD_PICTURE = 1576,
        IDC_DETECTION = 1112,
        IDC_SAVE = 1120,
    };

    CODSpotSeparation(uint8_t page, bool rectangleLanes, CWnd* pParent);

    // Checks "Modify the spot separations" and reports it.
    void ResetMode();
    bool IsModifyMode() const;
    bool IsThresholdMode() const;
    bool IsExtendedThresholdMode() const;
    // The threshold edit's number (0 when it holds none).
    int32_t GetThresholdValue() const;
    void SetThresholdValue(int32_t value);
    int32_t GetThreshold() const { return GetThresholdValue(); }
    void SetThreshold(int32_t value) { SetThresholdValue(value); }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ChooseModify();
    bool IsChecked(UINT radio) const;

    std::array<::CTransparentButton, 3> m_radios;
    std::array<::CTransparentStatic, 3> m_labels;
    CPagePicture m_picture, m_thresholdPicture;
    CWnd* m_pOwner = nullptr;
    uint8_t m_bProgrammatic = 0;   // set while the panel writes the threshold
    [[maybe_unused]] bool m_bRectangleLanes = false;   // as the caller gave it; not read here
};

} // namespace lanix
