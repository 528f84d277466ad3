#pragma once
// Mouse cursors by handle: the standard shapes (IDC_ARROW ...) and any
// QCursor (resources load theirs this way). A window shows a cursor by
// calling CWnd::SetCursor in OnSetCursor; by default it shows the arrow.
#include "platform/ui/WinMessages.h"

class QCursor;

struct HCURSOR__;
using HCURSOR = HCURSOR__*;

constexpr int IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514, IDC_CROSS = 32515, IDC_UPARROW = 32516,
              IDC_SIZENWSE = 32642, IDC_SIZENESW = 32643, IDC_SIZEWE = 32644, IDC_SIZENS = 32645,
              IDC_SIZEALL = 32646, IDC_NO = 32648, IDC_HAND = 32649, IDC_APPSTARTING = 32650, IDC_HELP = 32651;

// The handle of a standard cursor (the arrow for an unknown number). Handles
// live as long as the program.
HCURSOR LoadStandardCursor(int idc);
// A handle for a cursor of our own (kept for the life of the program).
HCURSOR MakeCursor(const QCursor& cursor);
// The cursor of a handle (the arrow for null).
QCursor CursorOf(HCURSOR cursor);
// The standard number of a handle made by LoadStandardCursor (0 for others).
int StandardCursorId(HCURSOR cursor);
