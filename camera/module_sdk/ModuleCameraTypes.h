// Types and numbers the module libraries share with their callers.
#pragma once

#include <cstdint>

// The frame callback handed to ...CameraInit: called with each 24-bit image the
// library converts for display or for a BMP or JPEG file.
typedef int32_t (*ModuleFrameCallback)(uint8_t* image);

// The frame and grab-failure messages of the camera libraries.
inline constexpr uint32_t kCameraFrameMessage = 0x0400 + 101;      // WM_CAMERA_FRAME, 1125
inline constexpr uint32_t kCameraGrabErrorMessage = 0x0400 + 102;  // WM_CAMERA_GRAB_ERROR, 1126
