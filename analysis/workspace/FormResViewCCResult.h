#pragma once
// The colony result page of the result pane: ten check boxes with clickable
// labels choosing the values and colonies of the colony result table. A
// click sends WM_USER+40 with wParam 0x10000 + page and lParam 12 << 16 | 3
// to the owner, which reads the ten choices back. Only the two colour
// choices are shown (moved up into the first row); the other eight and the
// group box stay hidden, whatever shows the page's children again, and keep
// the values stored with the analysis. On a page wider than at its set-up
// the controls keep their places as shares of the width; on one no wider
// they go back to their first places.
#include "analysis/workspace/FormResViewDialog.h"

#include <array>
#include <vector>

namespace lanix {

class CFormResViewCCResult : public CFormResViewDialog
{
    DECLARE_DYNAMIC(CFormResViewCCResult)

public:
    enum { IDD = 402 };
    // The ten choices in order: centre of gravity, volume, area, perimeter,
    // maximum intensity, eccentricity, compacity, green colonies, red
    // colonies, summary.
    static constexpr std::array<UINT, 10> kChecks{1375, 1376, 1261, 1377, 1380, 1378, 1379, 1381, 1382, 1383};
    static constexpr std::array<UINT, 10> kLabels{1534, 1517, 1519, 1538, 1535, 1536, 1537, 1539, 1540, 1541};

    explicit CFormResViewCCResult(CWnd* pOwner);

    bool IsShow(int n) const;
    void SetShow(int n, bool on);
    bool IsShowCentre() const { return IsShow(0); }
    bool IsShowVolume() const { return IsShow(1); }
    bool IsShowArea() const { return IsShow(2); }
    bool IsShowPerimeter() const { return IsShow(3); }
    bool IsShowMaxIntensity() const { return IsShow(4); }
    bool IsShowEccentricity() const { return IsShow(5); }
    bool IsShowCompacity() const { return IsShow(6); }
    bool IsShowGreen() const { return IsShow(7); }
    bool IsShowRed() const { return IsShow(8); }
    bool IsShowSummary() const { return IsShow(9); }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnSize(UINT nType, int cx, int cy) override;

private:
    void HideOtherChoices();

    std::array<::CTransparentButton, 10> m_checks;
    std::array<::CTransparentStatic, 10> m_labels;
    std::vector<SControlPercent> m_places;
    std::vector<SControlPercent> m_firstPlaces;   // left edges in pixels at the set-up
    int m_nInitWidth = 0;
    bool m_bInitialising = true;
};

} // namespace lanix
