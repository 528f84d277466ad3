// The analysis window's answers to the function panel's availability tests,
// as far as the panel needs them: every step may be entered.
#include "analysis/workspace/FormImageView.h"

namespace lanix {

bool CFormImageView::IsMwStepAvailable(uint8_t, uint8_t) const { return true; }
bool CFormImageView::IsOdStepAvailable(uint8_t, uint8_t) const { return true; }
bool CFormImageView::IsColonyStepAvailable(uint8_t, uint8_t) const { return true; }

} // namespace lanix
