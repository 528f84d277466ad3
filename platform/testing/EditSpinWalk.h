#pragma once
// Walks an edit with its spin button as a user does, through the real input
// path (the window driver): clicks into the edit, clears it with End and
// Backspace, types a number near one end of the range, then clicks the
// arrow toward that end until the end is reached, and once more. The answer
// says what the user saw at each stage, for a table of every such pair of a
// program's windows. For tests only.
#include "platform/ui/Controls.h"

#include <QString>

#include <vector>

namespace oz::test {

// An edit and its spin button: the spin's buddy, else the edit made just
// before it (its sibling in the template's order).
struct SEditSpinPair
{
    CWnd* edit = nullptr;
    CSpinButtonCtrl* spin = nullptr;
};

// Every spin button among the window's children (and theirs) with its edit,
// in the order they were made; hidden ones included.
std::vector<SEditSpinPair> EditSpinPairs(CWnd* window);

// What one end of a pair is walked with.
struct SEditSpinEnd
{
    QString typed;   // typed into the cleared edit
    int clicks = 0;  // clicks of the arrow toward the end that reach it
};

struct SEditSpinSeen
{
    QString typedShown;      // the edit's text right after the typing
    int caret = -1;          // the caret then (-1 when the edit has no selection)
    QString end;             // the text after the clicks
    QString afterOneMore;    // and after one more click
    std::vector<QString> steps;   // the text after each click
};

// Types `end.typed` into the edit and clicks the down arrow (toward: -1) or
// the up arrow (+1) `end.clicks` times, then once more.
SEditSpinSeen WalkToEnd(const SEditSpinPair& pair, const SEditSpinEnd& end, int toward);

// True when each arrow of the spin shows a glyph: pixels of the button text
// colour inside each half.
bool SpinShowsArrows(CSpinButtonCtrl* spin);

} // namespace oz::test
