#pragma once
// The messages between the acquisition panels, the function panel that holds
// them and the image view that runs the acquisitions. The panels never drive
// the camera: they post these to their parent, which passes them on.
#include "platform/messages/Messages.h"

namespace oz::panel {

// Operation codes of WM_PANEL_FUNCTION (wParam).
constexpr WPARAM kPanelSetup = 6, kPanelCatalogue = 11;
// Operation codes of WM_ACQUISITION_COMMAND (wParam).
constexpr WPARAM kCommandPreview = 0, kCommandExposure = 1, kCommandAutoFocus = 2, kCommandSeries = 3,
                 kCommandAutoExposure = 4, kCommandApplyExposure = 6, kCommandAreaDefined = 8;

constexpr UINT WM_PANEL_FUNCTION = WM_USER + 50;
// A press (lParam 0) or release (lParam 1) of a lens panel's hold button (wParam its id).
constexpr UINT WM_ZOOM_BUTTON = WM_USER + 51;
constexpr UINT WM_ACQUISITION_COMMAND = WM_USER + 52;
constexpr UINT WM_COOLING_DONE = WM_USER + 53;

} // namespace oz::panel
