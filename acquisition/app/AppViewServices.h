#pragma once
// The image view's and image control's hooks served by the application: the
// camera and cabinet facade, the acquisition protocol (and fresh protocol
// records), the sensor size of a binning index, the working folder, the
// filter-wheel upgrade of the settings, and the active image view.
class CTessaroApp;

// Installs the hooks for this application; it must outlive them (call
// RemoveViewServices before it goes).
void InstallViewServices(CTessaroApp& app);
// Puts the defaults back.
void RemoveViewServices();
