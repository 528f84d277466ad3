// The default host: texts, the product-id switch and message boxes without a screen.
#include "acquisition/hardware/ControllerHost.h"
#include "platform/usbbridge/UsbBridge.h"
#include "simulator/cabinet/SimUsbBridge.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Looks texts up by id; id 1 has none, and the host answers with an empty string rather than an
// error, so a caller can't tell a missing text from a failed lookup.
TEST(ControllerHost, ServesTheControllersTexts)
{
    CControllerHost host;
    EXPECT_EQ(host.LoadText(CControllerHost::kTextDoorOpenedDuringFilterMove),
              QStringLiteral("The door has been opened while moving the filter "));
    EXPECT_TRUE(host.LoadText(CControllerHost::kTextUnplugged).contains(QStringLiteral("unplug and replug")));
    EXPECT_TRUE(host.LoadText(1).isEmpty());
    // Offscreen: nobody can answer, so a Retry/Cancel question is cancelled.
    EXPECT_EQ(host.MessageBox(QStringLiteral("t"), QStringLiteral("c"), CControllerHost::kRetryCancel),
              CControllerHost::kIdCancel);
    EXPECT_EQ(host.MessageBox(QStringLiteral("t"), QStringLiteral("c"), CControllerHost::kOk), CControllerHost::kIdOk);
}

TEST(ControllerHost, ProductIdSwitchRunsOnlyForAnotherIdAndAPresentTool)
{
    // The bridge goes in before the host is used, because the switch spends its wait on the
    // bridge's clock. That makes the 5500 ms below simulated time, which can be checked exactly.
    auto bridge = std::make_shared<simcabinet::CSimUsbBridge>();
    usbbridge::CScopedBridge scope(bridge);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CControllerHost host;
    host.SetProgramFolder(dir.path());
    EXPECT_FALSE(host.SwitchControllerPid(QStringLiteral("EA62"))); // no tool
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("PID")));
    QFile tool(dir.filePath(QStringLiteral("PID/Travex.exe")));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly)); // not runnable here: starting it fails quietly
    tool.close();
    // The tool now exists, so this refusal can come only from the id: EA61 is turned down, while
    // EA62 with the same folder goes ahead.
    EXPECT_FALSE(host.SwitchControllerPid(QStringLiteral("EA61")));
    const uint64_t start = bridge->Clock().NowMs();
    EXPECT_TRUE(host.SwitchControllerPid(QStringLiteral("EA62")));
    EXPECT_EQ(bridge->Clock().NowMs() - start, 5500u);
}
