#pragma once
// Spins whose edits hold numbers the window writes itself (their templates
// leave UDS_SETBUDDYINT out, so the spin writes nothing): a step starts
// from the number the edit shows, typed or not, and the new number is
// written into the edit, which tells its change as a typed one does.
#include "platform/ui/Controls.h"

#include <initializer_list>
#include <utility>

namespace oz::toolkit {

struct SSpinEdit
{
    int spin;   // the spin's control id
    int edit;   // its edit's
};

// Call first in the window's WindowProc: true when the message was a step of
// one of the spins and is done with (the window's own handling of it is not needed).
bool StepSpinEdit(CWnd& window, UINT message, WPARAM wParam, LPARAM lParam, std::initializer_list<SSpinEdit> pairs);

} // namespace oz::toolkit
