#pragma once
// The acquisition panels' questions answered by the application: the
// current acquisition protocol, the application's state and the camera and
// cabinet facade.
class CTessaroApp;

// Installs the application's answers for the panels (until RemovePanelHost).
void InstallPanelHost(CTessaroApp& app);
void RemovePanelHost();
