// What the camera board needs of the image view that receives its frames:
// the view's window (the hub posts the frame message to it), the window of
// the child control that displays the picture, and the view's frame timer
// (timer 1450, whose expiry the view treats as a frame time-out). The image
// view implements it.
#pragma once

#include "camera/hub/CamHub.h"

#include <cstdint>

class CImageViewAccess {
public:
    virtual ~CImageViewAccess() = default;
    virtual HWND GetViewWindow() = 0;
    virtual HWND GetDisplayWindow() = 0;
    // Kills the frame timer when it runs and starts it again with the period.
    virtual void StartTimer1450(uint32_t periodMs) = 0;
    // Kills the frame timer when it runs.
    virtual void KillTimer1450() = 0;
};
