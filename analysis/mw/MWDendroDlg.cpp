#include "analysis/mw/MWDendroDlg.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CMWDendroDlg, CMwMatchingPage)

namespace {

const CMwMatchingPage::SLayout kLayout{
    {{1156, 1117, 1121, 1157, 1143}, {1, 0, 0, 1, 1}, true, true},
    {1077, 1078, CMWDendroDlg::IDC_MASTER_LABEL, CMWDendroDlg::IDC_MASTER_LANE_LABEL, CMWDendroDlg::IDC_DICE_LABEL,
     CMWDendroDlg::IDC_JACCARD_LABEL},
    CMWDendroDlg::IDC_MASTER_LABEL,
    CMWDendroDlg::IDC_MASTER_LANE_LABEL,
    CMWDendroDlg::IDC_DICE_LABEL,
    CMWDendroDlg::IDC_JACCARD_LABEL,
    7,
    8,
    9,
    10,
    23,
};

} // namespace

CMWDendroDlg::CMWDendroDlg(uint8_t page, CWnd* pParent) : CMwMatchingPage(IDD, page, pParent, kLayout) {}

} // namespace lanix
