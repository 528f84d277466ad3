// Test rig: a simulated bridge on a manual clock, simulated cabinets behind it
// and a host that records message boxes and answers them as told.
#pragma once

#include "acquisition/hardware/ControllerHost.h"
#include "acquisition/hardware/USB_Controller.h"
#include "simulator/cabinet/SimCabinet.h"
#include "simulator/cabinet/SimUsbBridge.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

class CRecordingHost : public CControllerHost {
public:
    std::vector<QString> boxes;
    int retries = 0; // Retry answers before Cancel
    std::function<void()> onRetry;
    int pidSwitches = 0;
    std::function<void()> onSwitch;

    int MessageBox(const QString& text, const QString&, unsigned style) override
    {
        boxes.push_back(text);
        if (style != kRetryCancel)
            return kIdOk;
        if (retries > 0) {
            --retries;
            if (onRetry)
                onRetry();
            return kIdRetry;
        }
        return kIdCancel;
    }
    bool SwitchControllerPid(const QString& product) override
    {
        if (product == QLatin1String("EA61"))
            return false;
        ++pidSwitches;
        if (onSwitch)
            onSwitch();
        return true;
    }
};

class CabinetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bridge = std::make_shared<simcabinet::CSimUsbBridge>();
        previous = usbbridge::InstallBridge(bridge);
        SetControllerHost(&host);
        ASSERT_TRUE(dir.isValid());
        logPath = dir.filePath(QStringLiteral("Hardware.Log"));
    }
    void TearDown() override
    {
        SetControllerHost(nullptr);
        usbbridge::InstallBridge(previous);
    }

    std::shared_ptr<simcabinet::CSimCabinet> AddCabinet(simcabinet::SFirmware fw, uint8_t boardId = 0)
    {
        auto c = std::make_shared<simcabinet::CSimCabinet>(fw, boardId);
        bridge->Attach(c);
        return c;
    }
    std::unique_ptr<CUSB_Controller> Make(uint8_t boardId = 40)
    {
        return std::make_unique<CUSB_Controller>(boardId, logPath);
    }
    // One cabinet of the given firmware, a controller connected to it.
    std::unique_ptr<CUSB_Controller> Connected(simcabinet::SFirmware fw)
    {
        cabinet = AddCabinet(fw);
        auto c = Make();
        EXPECT_TRUE(c->Connect(true));
        cabinet->requests.clear();
        return c;
    }
    uint64_t Now() { return bridge->Clock().NowMs(); }
    void Advance(uint64_t ms) { bridge->ManualClock()->Advance(ms); }
    QString Log() const
    {
        QFile f(logPath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Requests the cabinet saw with this group (noWait form included) and command.
    int Count(uint8_t group, uint8_t command) const
    {
        int n = 0;
        for (const auto& r : cabinet->requests)
            if (r.size() >= 2 && (r[0] & 0x7F) == (group & 0x7F) && r[1] == command)
                ++n;
        return n;
    }
    const std::vector<uint8_t>* Last(uint8_t group, uint8_t command) const
    {
        for (auto it = cabinet->requests.rbegin(); it != cabinet->requests.rend(); ++it)
            if (it->size() >= 2 && ((*it)[0] & 0x7F) == (group & 0x7F) && (*it)[1] == command)
                return &*it;
        return nullptr;
    }

    std::shared_ptr<simcabinet::CSimUsbBridge> bridge;
    std::shared_ptr<usbbridge::CUsbBridge> previous;
    std::shared_ptr<simcabinet::CSimCabinet> cabinet;
    CRecordingHost host;
    QTemporaryDir dir;
    QString logPath;
};
