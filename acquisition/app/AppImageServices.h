#pragma once
// The image library's hooks served by the application: the TIFF writers'
// resolution from the "DPI Information" setting, the translated texts, the
// message and question boxes of the image files (captioned with the cabinet
// title), and the camera and optics answers the displayed image asks for.
class CAppHome;

// Installs every hook for this home (after its start-up, so that the settings
// are loaded). The home must outlive the hooks: call RemoveImageServices
// before it goes. Installing again replaces the hooks (a changed "DPI
// Information" setting reaches the TIFF writers this way).
void InstallImageServices(CAppHome& home);
// Removes the hooks: the image library's own defaults apply again.
void RemoveImageServices();
