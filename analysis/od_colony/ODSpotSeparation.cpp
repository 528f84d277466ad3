#include "analysis/od_colony/ODSpotSeparation.h"

#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CODSpotSeparation, CFunctionDialog)

namespace {

const SStepPageControls kControls{{1110, 1112, 1115, 1116, 1120}, {0, 0, 0, 1, 1}, true, true};

} // namespace

CODSpotSeparation::CODSpotSeparation(uint8_t page, bool rectangleLanes, CWnd* pParent) : CFunctionDialog(IDD, page, pParent), m_bRectangleLanes(rectangleLanes) {}

void CODSpotSeparation::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
}

BOOL CODSpotSeparation::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    InitStepControls(*this, kControls);
    return TRUE;
}

BOOL CODSpotSeparation::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && HandleStepCommand(*this, LOWORD(wParam), kControls))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

void CODSpotSeparation::ResetMode() {}
bool CODSpotSeparation::IsModifyMode() const { return false; }
bool CODSpotSeparation::IsThresholdMode() const { return false; }
bool CODSpotSeparation::IsExtendedThresholdMode() const { return false; }
int32_t CODSpotSeparation::GetThreshold() const { return 0; }
void CODSpotSeparation::SetThreshold(int32_t) {}

} // namespace lanix
