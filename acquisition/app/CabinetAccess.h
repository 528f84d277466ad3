#pragma once
// The camera and cabinet facade the application shell asks (the interface is
// the hardware library's; the facade CCarte implements it).

#include "acquisition/hardware/CabinetAccess.h"

// The facade the application shell asks (a cabinet without hardware unless
// one was installed).
CCabinetAccess& AppCabinet();
// Installs the facade (null: back to the cabinet without hardware). The caller
// keeps it alive while it is installed.
void SetAppCabinet(CCabinetAccess* cabinet);
