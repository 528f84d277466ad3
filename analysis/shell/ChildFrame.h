#pragma once
// The plain image window of the analysis program: maximised in the main
// frame's client whenever it is activated.
#include "platform/ui/FrameWnd.h"

namespace lanix {

class CChildFrame : public CMDIChildWnd
{
    DECLARE_DYNCREATE(CChildFrame)

public:
    void ActivateFrame(int nCmdShow = -1) override;
};

} // namespace lanix
