#include "acquisition/hardware/SimulatedHardware.h"

#include "acquisition/hardware/CabinetBridge.h"
#include "camera/hub/CamHub.h"
#include "platform/usbbridge/UsbBridge.h"
#include "platform/usbdevice/CaptureSource.h"
#include "platform/usbdevice/UsbDevice.h"
#include "simulator/cabinet/SimCabinet.h"
#include "simulator/cabinet/SimUsbBridge.h"
#include "simulator/kernel_camera/SimColourCamera.h"
#include "simulator/kernel_camera/SimKernelCamera.h"
#include "simulator/module_camera/SimModuleCamera.h"

#include <QByteArray>
#include <QtGlobal>

#include <memory>

namespace {

struct SSimulatedCameras {
    std::shared_ptr<oz::sim::SimKernelCameraBus> kernelBus;
    std::shared_ptr<oz::sim::SimColourCameraBus> colourBus;
    std::unique_ptr<oz::sim::SimModuleInstallation> module;
    std::string kernelPath;
};

std::unique_ptr<SSimulatedCameras>& Cameras()
{
    static std::unique_ptr<SSimulatedCameras> cameras;
    return cameras;
}

bool g_simulatedCabinet = false;

} // namespace

bool UseSimulatedCabinetIfNoController()
{
    g_simulatedCabinet = InstallSimulatedCabinetIfNoController();
    return g_simulatedCabinet;
}

// The program's simulated gel: a faintly stained gel on the transilluminator
// whose brightest band reaches full scale in about three seconds at the
// default settings (80 ms shows it dim, 1 s well, 4 s saturated). The default
// protocol's test exposure (120 ms) then measures it well above the weak-signal
// level and unsaturated, and the time the automatic exposure calculates from it
// brings the brightest band near, not past, full scale.
constexpr double kSimulatedGelBrightness = 0.016;
// The same gel under the simulated cabinet's epi white light, as the live
// view lights it to place the gel: seen by the light it throws back, it
// shows at the live view's 40 ms without a long exposure.
constexpr double kWhiteLightGain = 1.1 / kSimulatedGelBrightness;

// Whether the simulated cabinet in use (the first one of the simulated
// bridge) has a white light on.
bool SimulatedWhiteLightOn()
{
    const auto bridge = std::dynamic_pointer_cast<simcabinet::CSimUsbBridge>(usbbridge::CurrentBridge());
    if (!bridge || bridge->CabinetCount() == 0)
        return false;
    const auto cabinet = bridge->Cabinet(0);
    return cabinet && cabinet->WhiteLightOn();
}

bool UseSimulatedCamerasIfNone()
{
    if (Cameras())
        return true;
    int32_t family = 0;
    CamerasGetID(&family);
    if (family != 0)
        return false;
    // A computer with no camera attached (a networked unit's workstation,
    // which fetches its images from the unit): nothing is simulated.
    if (qgetenv("OZ_SIMULATED_CAMERA") == "none")
        return false;
    auto sim = std::make_unique<SSimulatedCameras>();
    sim->kernelBus = std::make_shared<oz::sim::SimKernelCameraBus>();
    oz::usb::InstallProvider(sim->kernelBus);
    sim->kernelPath =
        sim->kernelBus->Plug(std::make_shared<oz::sim::SimKernelCamera>(oz::sim::ProfileFor(0x0547, 0xE004, 0)));
    sim->colourBus = std::make_shared<oz::sim::SimColourCameraBus>();
    oz::usb::InstallCaptureProvider(sim->colourBus);
    sim->colourBus->Plug(std::make_shared<oz::sim::SimColourCamera>());
    // The module camera's picture lives as a real sensor's does: noise of its
    // own in every frame and a gel that sways a little, so the live view
    // shows that it is live.
    oz::sim::SimModuleOptions module;
    module.noise = 24;
    module.swayPixels = 6;
    module.swayPeriodMs = 8000;
    sim->module = std::make_unique<oz::sim::SimModuleInstallation>(module);
    sim->module->Camera().SetSceneBrightness(kSimulatedGelBrightness);
    sim->module->Camera().SetBrightnessProbe(
        [] { return SimulatedWhiteLightOn() ? kWhiteLightGain : 1.0; });
    Cameras() = std::move(sim);
    return true;
}

void RemoveSimulatedCameras()
{
    auto& sim = Cameras();
    if (!sim)
        return;
    sim->module.reset();
    oz::usb::RemoveCaptureProvider(sim->colourBus);
    oz::usb::RemoveProvider(sim->kernelBus);
    sim.reset();
}

bool IsSimulatedHardware()
{
    return Cameras() != nullptr || g_simulatedCabinet;
}

std::string SimulatedKernelCameraPath()
{
    return Cameras() ? Cameras()->kernelPath : std::string();
}

oz::sim::SimModuleCamera* SimulatedModuleCamera()
{
    return Cameras() && Cameras()->module ? &Cameras()->module->Camera() : nullptr;
}
