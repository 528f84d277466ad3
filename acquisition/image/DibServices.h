#pragma once
// What the displayed image needs from the camera facade and the application:
// the camera type, the optics and the live-spot state. The application
// installs its own implementation; without one the defaults below apply.
class CDibServices
{
public:
    virtual ~CDibServices() = default;
    // The camera facade reports camera type 12.
    virtual bool IsCameraType12() const { return false; }
    // Lens group A: the application's 38 mm objective setting is on or the
    // facade reports optics kind 4.
    virtual bool IsLensGroupA() const { return false; }
    // The facade's live-spot flag.
    virtual bool GetSpotLiveFlag() const { return false; }
};

// The installed services (the defaults when none is installed). The caller
// keeps the object alive while it is installed; null restores the defaults.
void InstallDibServices(const CDibServices* services);
const CDibServices& DibServices();
