#pragma once
// The dendrogram page of the molecular-weight panel: clustering method,
// tolerance, tolerance target and coefficient of the lane comparison, and
// the lanes it compares. Changes go to the owner as WM_USER + 20 (group 2,
// page 2); the analysis window carries them out.
#include "analysis/mw/MwMatchingPage.h"

namespace lanix {

class CMWDendroDlg : public CMwMatchingPage
{
    DECLARE_DYNAMIC(CMWDendroDlg)

public:
    static constexpr UINT IDD = 222;
    enum : UINT {
        IDC_MASTER_LABEL = 1083,
        IDC_MASTER_LANE_LABEL = 1124,
        IDC_DICE_LABEL = 1153,
        IDC_JACCARD_LABEL = 1080,
    };

    CMWDendroDlg(uint8_t page, CWnd* pParent);
};

} // namespace lanix
