#include "analysis/od_colony/ODVolumeReference.h"

#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CODVolumeReference, CFunctionDialog)

namespace {

const SStepPageControls kControls{{1110, 1112, 1115, 1116, 1120}, {0, 0, 0, 1, 1}, true, false};

} // namespace

CODVolumeReference::CODVolumeReference(uint8_t page, CWnd* pParent) : CFunctionDialog(IDD, page, pParent) {}

void CODVolumeReference::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
}

BOOL CODVolumeReference::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    InitStepControls(*this, kControls);
    SetPageControlText(this, 1120, QString());
    HideUncaptionedActions(*this, kControls);
    return TRUE;
}

BOOL CODVolumeReference::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && HandleStepCommand(*this, LOWORD(wParam), kControls))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

int32_t CODVolumeReference::GetCurrentLane() const { return 0; }
void CODVolumeReference::SetCurrentLane(int32_t) {}
void CODVolumeReference::FillSpots(int32_t) {}
int32_t CODVolumeReference::GetSelectedSpots(int32_t, int32_t*) const { return 0; }
int32_t CODVolumeReference::GetSpotCount() const { return 0; }
void CODVolumeReference::SetSpotSelection(int32_t, bool) {}
uint8_t CODVolumeReference::GetAllLanes() const { return 1; }
void CODVolumeReference::SetAllLanes(uint8_t) {}

} // namespace lanix
