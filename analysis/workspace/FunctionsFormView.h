#pragma once
// The function panel above the analysis image: its panel kind (0 molecular
// weight, 1 to 3 optical-density kinds, 4 colony counting) and its wanted
// height.
#include "platform/ui/DocView.h"

#include <cstdint>

namespace lanix {

class CFunctionsFormView : public CView
{
    DECLARE_DYNCREATE(CFunctionsFormView)

public:
    uint8_t m_nPanelKind = 0;
    int GetWantedHeight() const { return 120; }

protected:
    void OnDraw(CDC* pDC) override;
};

} // namespace lanix
