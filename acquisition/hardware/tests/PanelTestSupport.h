// Test rig of the acquisition panels: the source tree's resources and texts,
// the service doubles (a manual clock drives the window timers), a host whose
// camera answers the test sets, and a top-level window that records what the
// panels post to their parent.
#pragma once

#include "acquisition/hardware/PanelHost.h"
#include "acquisition/hardware/PanelMessages.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/tests/ToolkitTestSupport.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

class CTestPanelHost : public CPanelHost
{
public:
    bool type12 = false, type13 = false, absent = false;
    int whiteLight = -1;   // -1: the facade's rule
    bool IsCameraType12() override { return m_pCarte ? CPanelHost::IsCameraType12() : type12; }
    bool IsCameraType13() override { return m_pCarte ? CPanelHost::IsCameraType13() : type13; }
    bool IsCameraAbsent() override { return m_pCarte ? CPanelHost::IsCameraAbsent() : absent; }
    bool IsWhiteLightAllowed() override { return whiteLight < 0 ? CPanelHost::IsWhiteLightAllowed() : whiteLight != 0; }
    // The sensor temperature (empty: the facade's answer).
    std::function<bool(float&)> temperature;
    bool GetSensorTemperature(float& celsius) override
    {
        return temperature ? temperature(celsius) : CPanelHost::GetSensorTemperature(celsius);
    }
};

class PanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oz::test::UseSourceResources();
        oz::toolkit::ResetEnv();
        SetPanelHost(&host);
        ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("PanelHost"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 300, 360,
                                    nullptr, 0));
    }
    void TearDown() override
    {
        parent.DestroyWindow();
        SetPanelHost(nullptr);
        oz::res::SetResourcesFolder(QString());
    }

    // Runs what was posted, then gives what reached the parent: (message, wParam) of
    // the panels' commands, lParam checked to be 0.
    std::vector<std::pair<UINT, WPARAM>> Commands()
    {
        oz::test::CWindowDriver::ProcessEvents();
        std::vector<std::pair<UINT, WPARAM>> out;
        for (const auto& r : parent.Only({oz::panel::WM_ACQUISITION_COMMAND, oz::panel::WM_PANEL_FUNCTION,
                                          oz::panel::WM_COOLING_DONE})) {
            EXPECT_EQ(r.l, 0);
            out.emplace_back(r.msg, r.w);
        }
        parent.received.clear();
        return out;
    }
    // Clicks the middle of a child control through the window system.
    static void ClickOn(CWnd& control)
    {
        CRect rc;
        control.GetClientRect(&rc);
        oz::test::CWindowDriver::Click(&control, rc.CenterPoint());
    }
    static void Save(CWnd& wnd, const QString& name)
    {
        oz::test::SaveScreenshot(oz::test::CWindowDriver::Capture(&wnd), name);
    }

    oz::test::CServiceDoubles doubles;
    CTestPanelHost host;
    oz::test::WindowRecorder parent;
};

using Command = std::pair<UINT, WPARAM>;
