// Simulated cameras and cabinet for a machine without the hardware. At
// start-up, before the facade is built, the program asks the presence probe
// for a camera and the bridge for a controller; what is missing is replaced
// by the simulators (a kernel-family camera, a colour camera, a module camera
// and the demonstration cabinet), so that the program runs and says so.
#pragma once

#include <string>

namespace oz::sim {
class SimModuleCamera;
}

// When the presence probe finds no camera, installs the simulated cameras of
// both families. Answers true when they were installed. With the environment
// variable OZ_SIMULATED_CAMERA=none, no camera is simulated: the program runs
// as on a computer with no camera attached.
bool UseSimulatedCamerasIfNone();
// Removes the simulated cameras (at shut-down, after the facade is gone).
void RemoveSimulatedCameras();
// The simulated cameras or the simulated cabinet are in use.
bool IsSimulatedHardware();
// The device path of the simulated kernel-family camera (empty when none).
std::string SimulatedKernelCameraPath();
// The simulated module camera (null when none), for tests that inject its faults.
oz::sim::SimModuleCamera* SimulatedModuleCamera();
