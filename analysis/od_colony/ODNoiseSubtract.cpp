#include "analysis/od_colony/ODNoiseSubtract.h"

#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CODNoiseSubtract, CFunctionDialog)

namespace {

const SStepPageControls kControls{{1110, 1112, 1115, 1116, 1120}, {0, 0, 0, 1, 1}, true, true};

} // namespace

CODNoiseSubtract::CODNoiseSubtract(uint8_t page, CWnd* pParent, bool plateGrid) : CFunctionDialog(IDD, page, pParent), m_bPlateGrid(plateGrid) {}

void CODNoiseSubtract::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
}

BOOL CODNoiseSubtract::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    InitStepControls(*this, kControls);
    return TRUE;
}

BOOL CODNoiseSubtract::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && HandleStepCommand(*this, LOWORD(wParam), kControls))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

void CODNoiseSubtract::SetBallSizeRange(int32_t, int32_t) {}
uint8_t CODNoiseSubtract::GetMethod() const { return 255; }
void CODNoiseSubtract::SetMethod(uint8_t) {}
int32_t CODNoiseSubtract::GetBallSize() const { return 1; }
void CODNoiseSubtract::SetBallSize(int32_t) {}

} // namespace lanix
