#pragma once
// The series catalogue's and kinetics chart's hooks served by the
// application: the protocol's display and series values and folders, the
// audit mode, the working folder, and the image view and its document.
class CTessaroApp;

// Installs the hooks for this application; it must outlive them (call
// RemoveCatalogueServices before it goes).
void InstallCatalogueServices(CTessaroApp& app);
// Puts the defaults back.
void RemoveCatalogueServices();
// The networked imaging unit's hooks (its settings, the camera, the view's
// document, the protocol's image folder and display); installed with the
// catalogue's and removed with them.
void InstallUnitServices(CTessaroApp& app);
