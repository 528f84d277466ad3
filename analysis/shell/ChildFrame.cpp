#include "analysis/shell/ChildFrame.h"

namespace lanix {

IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)

void CChildFrame::ActivateFrame(int nCmdShow)
{
    if (CMDIFrameWnd* frame = GetMDIFrame())
        frame->SendMessage(WM_MDIMAXIMIZE, WPARAM(GetSafeHwnd()), 0);
    CMDIChildWnd::ActivateFrame(nCmdShow);
}

} // namespace lanix
