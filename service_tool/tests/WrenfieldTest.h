// Shared rig of the service tool's tests: simulated cabinets behind the USB
// bridge on a manual clock, and the controller's messages recorded.
#pragma once

#include "platform/testing/ServiceDoubles.h"
#include "service_tool/USB_Controller.h"
#include "simulator/cabinet/SimCabinet.h"
#include "simulator/cabinet/SimUsbBridge.h"

#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace wrenfield::testing {

using Frame = std::pair<int, int>; // group, command

struct Rig {
    Rig() : bridge(std::make_shared<simcabinet::CSimUsbBridge>()), scope(bridge) {}

    std::shared_ptr<simcabinet::CSimCabinet> Add(simcabinet::SFirmware fw = {}, uint8_t deviceNumber = 0)
    {
        auto c = std::make_shared<simcabinet::CSimCabinet>(fw, deviceNumber);
        bridge->Attach(c);
        return c;
    }
    uint64_t Now() { return bridge->Clock().NowMs(); }

    static std::vector<Frame> Frames(const simcabinet::CSimCabinet& c, size_t from = 0)
    {
        std::vector<Frame> out;
        for (size_t i = from; i < c.requests.size(); ++i)
            out.emplace_back(c.requests[i][0], c.requests[i][1]);
        return out;
    }

    std::shared_ptr<simcabinet::CSimUsbBridge> bridge;
    usbbridge::CScopedBridge scope;
    oz::test::CServiceDoubles services; // message boxes recorded, wait cursor counted

    // The texts of the message boxes shown.
    QStringList Messages() const
    {
        QStringList out;
        for (const auto& box : services.boxes->shown)
            out << box.text;
        return out;
    }
};

} // namespace wrenfield::testing
