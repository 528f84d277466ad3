// The image view's start of an acquisition against the simulated cabinet
// controller: the filter checks of a manual wheel (texts 850 and 851), the
// motorised wheel moved with the other optics and its door prompt, the light
// table of the protocol's lighting code with its tray and door questions,
// the lights switched off when the door opens and brought back by the
// lighting poll, and the preview's aperture chosen in the protocol panel.
#include "AcquisitionRig.h"

#include "acquisition/hardware/tests/CabinetRig.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"

using namespace acqtest;

namespace {

class ViewCabinetTest : public AcquisitionRig
{
protected:
    void SetUp() override
    {
        bridge = std::make_shared<simcabinet::CSimUsbBridge>();
        previous = usbbridge::InstallBridge(bridge);
        SetControllerHost(&host);
    }
    void TearDown() override
    {
        AcquisitionRig::TearDown();
        carte.reset();
        SetControllerHost(nullptr);
        usbbridge::InstallBridge(previous);
    }
    // The view on a cabinet of firmware 5.10 with the wheel of `wheelKind`
    // (1: four manual positions, 2: six motorised ones).
    void BuildOnCabinet(uint8_t wheelKind)
    {
        cabinet = std::make_shared<simcabinet::CSimCabinet>(simcabinet::SFirmware{5, 10, 'a'});
        cabinet->status[3] = wheelKind;
        bridge->Attach(cabinet);
        Build();
        ASSERT_TRUE(carte->ConnectController());
        ASSERT_EQ(carte->GetFilterSlotCount(), wheelKind == 1 ? 4 : 6);
        cabinet->requests.clear();
    }
    // An exposure is started (the settings are applied) and cancelled.
    void StartAndCancel()
    {
        Command(1, 1);
        ASSERT_EQ(Mode(), 1);
        Command(4);
        ASSERT_EQ(Mode(), 5);
    }
    int FilterMoves() const
    {
        int n = 0;
        for (const auto& r : cabinet->requests)
            if (r.size() >= 2 && (r[0] & 0x7F) == 3 && r[1] == 1)
                ++n;
        return n;
    }
    bool TableOn()
    {
        bool on = false;
        int a = 0, b = 0;
        return carte->GetTransilluminatorState(on, a, b) && on;
    }

    std::shared_ptr<simcabinet::CSimUsbBridge> bridge;
    std::shared_ptr<usbbridge::CUsbBridge> previous;
    std::shared_ptr<simcabinet::CSimCabinet> cabinet;
    CRecordingHost host;
};

} // namespace

TEST_F(ViewCabinetTest, ManualWheelIsOnlyChecked)
{
    struct SRow {
        const char* name;
        int kind;        // acquisition kind
        int slot;        // the protocol's slot (0-based)
        uint8_t wheel;   // the wheel's position (1-based)
        UINT text;       // 0: no message
    };
    const SRow rows[] = {
        {"fluorescence on another filter", 0, 1, 3, 850},
        {"fluorescence on its filter", 0, 1, 2, 0},
        {"chemiluminescence away from position 1", 1, 0, 2, 851},
        {"chemiluminescence at position 1", 1, 0, 1, 0},
    };
    BuildOnCabinet(1);
    oz::document::Env().loadText = [](uint32_t n) {
        return n == 850 ? QStringLiteral("The filter %s selected is not the protocol's (%s). Select position %d.")
                        : QString();
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        protocol->SetAcquisitionKind(row.kind);
        protocol->GetExposureSettings()->filterPosition = uint8_t(row.slot);
        protocol->GetPreviewSettings()->filterPosition = uint8_t(row.slot);
        cabinet->filterSlot = row.wheel;
        ASSERT_TRUE(carte->RefreshLightingState(0));
        doubles.boxes->shown.clear();
        cabinet->requests.clear();
        StartAndCancel();
        EXPECT_EQ(doubles.boxes->Count(850), row.text == 850 ? 1 : 0);
        EXPECT_EQ(doubles.boxes->Count(851), row.text == 851 ? 1 : 0);
        if (row.text == 850) {
            const auto it = std::find_if(doubles.boxes->shown.begin(), doubles.boxes->shown.end(),
                                         [](const oz::CMessageBoxRequest& b) { return b.textId == 850; });
            ASSERT_NE(it, doubles.boxes->shown.end());
            EXPECT_TRUE(it->text.contains(QStringLiteral("position %1").arg(row.slot + 1))) << it->text.toStdString();
        }
        EXPECT_EQ(FilterMoves(), 0) << "a manual wheel is never moved";
    }
}

TEST_F(ViewCabinetTest, MotorisedWheelMovesWithTheOpticsAndAsksForTheDoor)
{
    struct SRow {
        const char* name;
        bool doorOpen;
        int retries;     // Retry answers to the door prompt (then Cancel)
        int slot;        // the protocol's slot (0-based)
        uint8_t wheelAfter;
        bool prompted;
    };
    const SRow rows[] = {
        {"door closed: the wheel turns", false, 0, 3, 4, false},
        {"door open, closed before Retry: the wheel turns", true, 1, 2, 3, true},
        {"door open and Cancel: the wheel stays", true, 0, 4, 3, true},
    };
    BuildOnCabinet(2);
    protocol->SetAcquisitionKind(0);
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        protocol->GetExposureSettings()->filterPosition = uint8_t(row.slot);
        cabinet->doorOpen = row.doorOpen;
        host.boxes.clear();
        host.retries = row.retries;
        host.onRetry = [&] { cabinet->doorOpen = false; };
        StartAndCancel();
        EXPECT_EQ(cabinet->filterSlot, row.wheelAfter);
        const bool prompted = std::any_of(host.boxes.begin(), host.boxes.end(), [](const QString& text) {
            return text.startsWith(QStringLiteral("For safety reasons the door"));
        });
        EXPECT_EQ(prompted, row.prompted);
        cabinet->doorOpen = false;
    }
}

TEST_F(ViewCabinetTest, LightTableOfTheLightingCodeAndTheDoor)
{
    struct SRow {
        const char* name;
        int lighting;    // the exposure group's lighting code
        int tray;        // tray position (5: none between table and camera)
        bool doorOpen;
        int answer837;   // answer to the UV warning
        bool tableOn;
        int texts580, texts837;
    };
    const SRow rows[] = {
        {"light table with a tray in the way", 1, 1, false, IDYES, true, 1, 0},
        {"no light: everything off", 0, 1, false, IDYES, false, 0, 0},
        {"light table, door open, No", 1, 5, true, IDNO, false, 0, 1},
        {"light table, door open, Yes", 1, 5, true, IDYES, true, 0, 1},
    };
    BuildOnCabinet(2);
    protocol->SetAcquisitionKind(0);
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        protocol->GetExposureSettings()->lighting = row.lighting;
        cabinet->trayPosition = row.tray;
        cabinet->doorOpen = row.doorOpen;
        doubles.boxes->shown.clear();
        if (row.texts837)
            doubles.boxes->Answer(837, row.answer837, 1);
        view->SwitchOffLights();
        ASSERT_FALSE(TableOn());
        Command(1, 1);
        EXPECT_EQ(TableOn(), row.tableOn);
        EXPECT_EQ(doubles.boxes->Count(580), row.texts580);
        EXPECT_EQ(doubles.boxes->Count(837), row.texts837);
        Command(4);
        ASSERT_EQ(Mode(), 5);
        cabinet->doorOpen = false;
    }
}

TEST_F(ViewCabinetTest, DoorOpenedDuringAnExposureAndClosedAgain)
{
    BuildOnCabinet(2);
    protocol->SetAcquisitionKind(0);
    protocol->GetExposureSettings()->lighting = 1;   // the light table
    cabinet->trayPosition = 5;
    Command(1, 0);
    ASSERT_EQ(Mode(), 1);
    EXPECT_TRUE(TableOn()) << "the protocol's light table is on during the exposure";
    // The door opens: the darkroom check switches the table off.
    cabinet->doorOpen = true;
    ASSERT_TRUE(carte->RefreshLightingState(0));
    view->CheckLightsAgainstDoor();
    EXPECT_FALSE(TableOn());
    // Closed again: the protocol's lighting comes back at the next check.
    cabinet->doorOpen = false;
    ASSERT_TRUE(carte->RefreshLightingState(0));
    view->RestoreLightsAfterDoor();
    EXPECT_TRUE(TableOn());
    Command(4);
    EXPECT_EQ(Mode(), 5);
}

TEST_F(ViewCabinetTest, SettingsReachTheCabinetInTheirOrder)
{
    // The lights are switched before the optics move, and the lens, zoom and
    // wheel then move together in one request instead of a wheel move.
    BuildOnCabinet(2);
    protocol->SetAcquisitionKind(0);
    protocol->GetExposureSettings()->lighting = 1;
    protocol->GetExposureSettings()->filterPosition = 2;
    cabinet->trayPosition = 5;
    cabinet->requests.clear();
    Command(1, 1);
    ASSERT_EQ(Mode(), 1);
    EXPECT_TRUE(TableOn());
    int lightWrite = -1, combined = -1, moves = 0, wheelMoves = 0;
    for (size_t i = 0; i < cabinet->requests.size(); ++i) {
        const auto& r = cabinet->requests[i];
        if (r.size() < 2)
            continue;
        const int group = r[0] & 0x7F, command = r[1];
        // The lighting state is written as a register block on this firmware.
        if ((group == 6 || group == 100) && command == 1 && combined < 0)
            lightWrite = int(i);
        if (group == 2 && command == 42) {
            ++moves;
            if (combined < 0)
                combined = int(i);
        }
        if (group == 3 && command == 1)
            ++wheelMoves;
    }
    ASSERT_GE(combined, 0) << "the optics move together";
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(wheelMoves, 0);
    EXPECT_GE(lightWrite, 0) << "the light table is switched before the move";
    EXPECT_EQ(cabinet->filterSlot, 3);
    Command(4);
    EXPECT_EQ(Mode(), 5);
}

TEST_F(ViewCabinetTest, PreviewTakesTheProtocolPanelsApertureAndTheLensPanelShowsIt)
{
    BuildOnCabinet(2);
    std::vector<int> lensShown;
    int panelAsked = 0;
    auto& acq = oz::document::AcquisitionEnv();
    acq.lensPanelAperture = [&](int index) { lensShown.push_back(index); };
    acq.protocolPanelAperture = [&](CWnd* panel) {
        ++panelAsked;
        EXPECT_EQ(panel, static_cast<CWnd*>(view->m_protocolPanel.get()));
        return 3;
    };
    protocol->GetPreviewSettings()->aperture = 1;
    protocol->GetExposureSettings()->aperture = 2;
    // The protocol panel closed: the preview group's aperture as it is.
    Command(0);
    ASSERT_EQ(Mode(), 0);
    Command(0);
    ASSERT_EQ(Mode(), 5);
    EXPECT_EQ(panelAsked, 0);
    EXPECT_EQ(lensShown, std::vector<int>{1});
    // Open: its choice becomes the preview's aperture.
    view->ToggleProtocolPanel(0);
    ASSERT_TRUE(CImageView::IsPanelVisible(view->m_protocolPanel.get()));
    lensShown.clear();
    Command(0);
    ASSERT_EQ(Mode(), 0);
    Command(0);
    EXPECT_EQ(panelAsked, 1);
    EXPECT_EQ(protocol->GetPreviewSettings()->aperture, 3);
    EXPECT_EQ(lensShown, std::vector<int>{3});
    // An exposure uses its own group and does not ask the panel.
    lensShown.clear();
    StartAndCancel();
    EXPECT_EQ(panelAsked, 1);
    EXPECT_EQ(lensShown, std::vector<int>{2});
    // The autofocus aperture is shown too.
    lensShown.clear();
    view->ApplyAutofocusAperture();
    EXPECT_EQ(lensShown.size(), 1u);
}

TEST_F(ViewCabinetTest, LightingPollChecksTheCameraAndRestoresTheLights)
{
    BuildOnCabinet(2);
    int statusRefreshes = 0;
    oz::document::AcquisitionEnv().darkRoomStatus = [&] { ++statusRefreshes; };
    protocol->SetAcquisitionKind(0);
    protocol->GetExposureSettings()->lighting = 1;   // the light table
    cabinet->trayPosition = 5;
    Command(1, 0);
    ASSERT_EQ(Mode(), 1);
    ASSERT_TRUE(doubles.clock->IsTimerRunning(view->m_hWnd, CImageView::kTimerLightingPoll))
        << "firmware 5.10 with a camera ready polls the lighting";
    ASSERT_TRUE(TableOn());
    // The lights went off meanwhile (the door was opened and closed again).
    view->SwitchOffLights();
    ASSERT_FALSE(TableOn());
    statusRefreshes = 0;
    for (int i = 0; i < 4; ++i) {
        doubles.clock->Advance(1000);
        Frame();   // the stream goes on
    }
    doubles.clock->Advance(999);
    EXPECT_EQ(statusRefreshes, 0);
    EXPECT_FALSE(TableOn());
    doubles.clock->Advance(1);
    EXPECT_EQ(statusRefreshes, 1) << "the camera state is checked";
    EXPECT_TRUE(TableOn()) << "the protocol's lighting is back";
    EXPECT_TRUE(doubles.clock->IsTimerRunning(view->m_hWnd, CImageView::kTimerLightingPoll));
    Command(4);
    EXPECT_EQ(Mode(), 5);
}
