#pragma once
// The arrow keys pressed in the image window's capture and tool windows move
// the image's area tracker one step: the window posts the view's image-process
// command with the tracker-move code and the key's direction.
#include "platform/ui/WinMessages.h"

class CWnd;

namespace oz::toolkit {

// Code of the tracker move in the view's image-process command.
constexpr WPARAM kTrackerMoveCode = 38;

// The direction of an arrow key pressed in msg: 0 left, 1 right, 2 up,
// 3 down; -1 for any other message or key.
int TrackerDirectionOfKey(const MSG& msg);

// Posts message (kTrackerMoveCode, direction) to target when msg presses an
// arrow key; true when it was posted.
bool PostTrackerMoveForKey(const MSG& msg, CWnd* target, UINT message);

} // namespace oz::toolkit
