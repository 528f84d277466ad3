#include "analysis/workspace/FormImageView.h"

namespace lanix {

LRESULT CFormImageView::OnEnhancement(WPARAM, LPARAM) { return 0; }

} // namespace lanix
