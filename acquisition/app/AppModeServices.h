#pragma once
// The program's answers to what the image view's acquisition modes ask of
// it: the "Auto exposure information" dialog of the automatic exposure, the
// steps of the application's multiple-image protocol, the main frame's
// multiple-imaging panel, and the capture panels told that a run goes on.
class CTessaroApp;

void InstallModeServices(CTessaroApp& app);
