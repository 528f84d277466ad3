// Choosing the USB bridge of the cabinet's controller at start-up.
#pragma once

// When no bridge with an attached controller is installed, installs the
// simulated cabinet (on the wall clock), so that the program runs without
// hardware. Call once at start-up, before the camera board builds its
// controller. Answers true when the simulated cabinet was installed (it is
// then reported by IsSimulatedHardware, SimulatedHardware.h).
bool UseSimulatedCabinetIfNoController();
// The same without the record kept for IsSimulatedHardware.
bool InstallSimulatedCabinetIfNoController();
