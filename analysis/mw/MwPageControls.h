#pragma once
// Small pieces the molecular-weight pages and dialogs share: the normalising
// rules of their whole-number and decimal edits, their notices to the owner,
// check boxes and radios, the navigation look of their push buttons and the
// label that reports a click to its dialog.
#include "acquisition/ui/TransparentControls.h"

#include <QString>

class CButtonST;
class CEdit;
class CWnd;

#include <array>
#include <cstdint>

namespace lanix {

struct SEditCheck
{
    enum Kind : uint8_t {
        Incomplete,   // empty or a lone sign: the user is still typing, nothing happens
        NotANumber,   // the last accepted value goes back into the edit
        Replaced,     // the edit is rewritten with value (0 made 1, or the nearest bound)
        Accepted,     // value stands as typed
    };
    Kind kind = Incomplete;
    int32_t value = 0;
};

// text: the edit's text; hasRange: whether the up-down range could be read
// (lower..upper); zeroToOne: a 0 becomes 1 before the range is applied.
SEditCheck CheckWholeNumber(const QString& text, bool hasRange, int32_t lower, int32_t upper, bool zeroToOne);

// The decimal edits of the pages and dialogs keep whole hundredths: the
// typed value v and an up-down step d give c = stepSize * d + trunc(100 v)
// (computed in double precision), held within 0 and limit; the value is c / 100.
double HundredthsFor(double typed, int step, int stepSize, int limit);

// Normalises a decimal edit by that rule: reads its text (what is not a
// number reads as 0), rewrites it formatted when the text differs (the
// rewrite sends its own change) and puts the caret before the decimal
// point. Answers the value.
double NormaliseDecimalEdit(CEdit& edit, int step, int stepSize, int limit, const char* format);

// A check box or radio of a dialog: whether it is checked, and checking it.
bool IsButtonChecked(const CWnd* dialog, UINT id);
void CheckButton(CWnd* dialog, UINT id, bool on);

class CFunctionDialog;
// Gives a page's push button the look of the navigation buttons (bitmaps 233
// and 231, the navigation text colours).
void StyleAsNavigationButton(CButtonST& button);

// A step page's notice to its owner: WM_USER + 20 with wParam = group << 16 |
// (page number + pageOffset) and the given lParam (action << 16 | sender kind).
void SendPageAction(CFunctionDialog& page, LPARAM word, int pageOffset = 0);

// A transparent label that, with SS_NOTIFY, tells its parent of a click
// (WM_COMMAND with code 0, as a button's click): every static does.
using CClickLabel = CTransparentStatic;

// What an action button of a molecular-weight page sends when clicked.
// Toggle: a modeless side dialog, the button shows open until the same code
// closes it. Modal: the button shows open while the owner runs its dialog.
// Save: the button shows open and sends the save (255); the owner closes it.
struct SPageActionButton
{
    enum Kind : uint8_t { None, Toggle, Modal, Save };
    Kind kind = None;
    int code = -1;
};
using SPageActionButtons = std::array<SPageActionButton, 5>;

// A click on one of the page's wired action buttons sent as its code; true
// when id was such a button.
bool HandleActionButton(CFunctionDialog& page, UINT id, const std::array<UINT, 5>& ids,
                        const SPageActionButtons& buttons);

} // namespace lanix
