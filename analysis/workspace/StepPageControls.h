#pragma once
// What every step page does with its standard controls: binds its five action
// buttons and the "<<  Back" / "Next  >>" buttons it has, gives them their
// looks, and turns a click on Back or Next into the panel's navigation
// request (WM_USER + 10, wParam 1 Back, 0 Next) and a click on " Help" into
// the page's help topic (help base + template number).
#include "platform/ui/Dialog.h"

#include <array>
#include <cstdint>

namespace lanix {

class CFunctionDialog;

struct SStepPageControls
{
    static constexpr UINT kBack = 1099;
    static constexpr UINT kNext = 1098;

    std::array<UINT, 5> actions{};   // action buttons 0 to 4; the " Help" button is action 3
    std::array<uint8_t, 5> available{};
    bool back = false;
    bool next = false;
};

void ExchangeStepControls(CFunctionDialog& page, CDataExchange* pDX, const SStepPageControls& controls);
void InitStepControls(CFunctionDialog& page, const SStepPageControls& controls);
// Hides the action buttons that carry no caption of their own (empty, or the
// template's ":: " placeholder): a button the page gives no work stays out of
// sight rather than blank.
void HideUncaptionedActions(CFunctionDialog& page, const SStepPageControls& controls);
// True when the command was one of the standard controls and has been handled.
bool HandleStepCommand(CFunctionDialog& page, UINT id, const SStepPageControls& controls);

// A control of the page read or written through its window; a page without
// the control gives the fallback.
QString PageControlText(const CWnd* page, UINT id, const QString& fallback);
bool SetPageControlText(CWnd* page, UINT id, const QString& text);

} // namespace lanix
