#pragma once
// A simulated cabinet of a named profile behind the real camera facade,
// installed as the application's cabinet for a scope: the bridge runs on a
// manual clock, the camera carries the profile's type in its information
// block, and the controller's messages are answered OK.
#include "acquisition/app/CabinetAccess.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/CarteQuillon.h"
#include "acquisition/hardware/ControllerHost.h"
#include "acquisition/hardware/tests/RecordingHub.h"
#include "simulator/cabinet/SimCabinetProfiles.h"
#include "simulator/cabinet/SimUsbBridge.h"

#include <memory>
#include <string>

class CQuietControllerHost : public CControllerHost
{
public:
    int MessageBox(const QString&, const QString&, unsigned) override { return kIdOk; }
    bool SwitchControllerPid(const QString&) override { return false; }
};

class CProfileCabinet
{
public:
    explicit CProfileCabinet(const simcabinet::SCabinetProfile& profile)
    {
        bridge = std::make_shared<simcabinet::CSimUsbBridge>();
        previous = usbbridge::InstallBridge(bridge);
        SetControllerHost(&host);
        sim = simcabinet::MakeCabinet(profile);
        if (sim)
            bridge->Attach(sim);
        hub.block = CameraBlock(profile.cameraType);
        carte = std::make_unique<CCarte>(&hub);
        SetAppCabinet(carte.get());
    }
    ~CProfileCabinet()
    {
        SetAppCabinet(nullptr);
        carte.reset();
        SetControllerHost(nullptr);
        usbbridge::InstallBridge(previous);
    }
    CProfileCabinet(const CProfileCabinet&) = delete;
    CProfileCabinet& operator=(const CProfileCabinet&) = delete;

    // Moves the bridge's clock on and lets the cabinet catch up.
    void Wait(uint64_t ms)
    {
        bridge->ManualClock()->Advance(ms);
        if (sim)
            sim->Advance(bridge->ManualClock()->NowMs());
    }

    CQuietControllerHost host;
    CRecordingHub hub;
    std::shared_ptr<simcabinet::CSimUsbBridge> bridge;
    std::shared_ptr<usbbridge::CUsbBridge> previous;
    std::shared_ptr<simcabinet::CSimCabinet> sim; // null without controller
    std::unique_ptr<CCarte> carte;

private:
    static std::string CameraBlock(int type)
    {
        switch (type) {
        case 1: return CCarteQuillon::kIdType1;
        case 12: return CCarteQuillon::kIdType12;
        case 13: return CCarteQuillon::kIdType13;
        default: return std::string();
        }
    }
};
