// For the tests of code that reaches the simulated module cameras: a fixture
// base that gives each test a settings folder of its own, no system USB tree
// and simulated time 50 times faster, all put back afterwards; and a wait for
// frames taken after the last setting. Header-only, for test programs.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/moduledevice/ModuleDevice.h"
#include "platform/settings/Folders.h"
#include "platform/testing/MessageRecorder.h"
#include "simulator/module_camera/SimModuleCamera.h"

namespace oz::sim {

class ModuleCameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        SetFoldersRoot(m_root.path());
        m_savedUsb = oz::mdev::SystemUsbRoot();
        oz::mdev::SetSystemUsbRoot("");
        oz::mdev::SetTimeScale(50.0);
    }
    // A derived fixture closes its camera session first, then calls this.
    void TearDown() override
    {
        oz::mdev::SetTimeScale(1.0);
        oz::mdev::SetSystemUsbRoot(m_savedUsb);
        SetFoldersRoot(QString());
    }
    QTemporaryDir m_root;
    std::string m_savedUsb;
};

// Waits until frames taken after the last setting have gone through the
// session: the camera has sent a few more (false when they do not come within
// 30 s) and one more message msg has reached the window since.
inline bool WaitForNewFrames(SimModuleCamera& camera, oz::test::MessageRecorder& wnd, UINT msg)
{
    const uint64_t sent = camera.FramesSent();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (camera.FramesSent() < sent + 4) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return wnd.WaitFor(msg, wnd.Count(msg) + 1);
}

}  // namespace oz::sim
