/*
 * Answers the acquisition panels' questions from the application's present state. Protocol
 * questions go to the current acquisition protocol, looked up again at each call, and fall back to
 * the CPanelHost answer while there is none. Other questions read and write members of the
 * application directly, and the combo box fills copy texts out of a temporary Qt combo box. One
 * host object is owned here, and the install and remove functions register and withdraw it through
 * SetPanelHost.
 */
#include "acquisition/app/AppPanelHost.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/hardware/PanelHost.h"
#include "acquisition/protocols/editor/DlgProtocol.h"
#include "platform/ui/Controls.h"

#include <QComboBox>

#include <memory>

namespace {

// Keeps only a reference to the application, which must therefore outlive the installed host.
class CAppPanelHost : public CPanelHost
{
public:
    explicit CAppPanelHost(CTessaroApp& app) : m_app(app) {}

    int GetAcquisitionKind() override { return P() ? P()->GetAcquisitionKind() : CPanelHost::GetAcquisitionKind(); }
    int GetExposureMode() override { return P() ? P()->GetExposureMode() : CPanelHost::GetExposureMode(); }
    int GetBinningCode() override { return P() ? P()->GetExposureSettings()->sensitivity : CPanelHost::GetBinningCode(); }
    int32_t GetExposureTime() override
    {
        return P() ? P()->GetExposureSettings()->exposureTime : CPanelHost::GetExposureTime();
    }
    // Chooses between protocol and base class as GetExposureTime does, so a value is written on
    // the side it is read from.
    void SetExposureTime(int32_t ms) override
    {
        if (P())
            P()->SetExposureTime(ms);
        else
            CPanelHost::SetExposureTime(ms);
    }
    int32_t GetUvActivation() override { return P() ? P()->GetUvActivation() : CPanelHost::GetUvActivation(); }
    int GetZoomChoice() override { return P() ? P()->GetZoomChoice() : CPanelHost::GetZoomChoice(); }
    void SetZoomChoice(int choice) override
    {
        if (P())
            P()->SetZoomChoice(choice);
        else
            CPanelHost::SetZoomChoice(choice);
    }
    // Returns a copy of the protocol's times, so the caller's list does not follow later changes.
    std::vector<int32_t> GetSerialExposureTimes() override
    {
        return P() ? *P()->GetSerialExposureTimes() : CPanelHost::GetSerialExposureTimes();
    }
    int GetSerialImageCount() override { return P() ? P()->GetSerialImageCount() : CPanelHost::GetSerialImageCount(); }

    bool IsUvActivationOn() override { return m_app.m_bUvActivationAllowed; }
    void SetUvActivationOn(bool on) override { m_app.m_bUvActivationAllowed = on; }
    int GetCoolingWaitSeconds() override { return m_app.m_nCoolingWaitSeconds; }
    void SetCoolingDone() override { m_app.m_bCoolingDone = true; }
    uint8_t GetRememberedAperture() override { return m_app.m_nLastApertureIndex; }
    void SetRememberedAperture(uint8_t index) override { m_app.m_nLastApertureIndex = index; }
    int GetCurrentCropStep() override { return m_app.m_nSavedZoomChoice; }
    void SetCurrentCropStep(int step) override { m_app.m_nSavedZoomChoice = step; }
    // The application panel of the active image window shows the crop step
    // chosen on the lens panel as a change of the application.
    void OnCropStepChosen(bool modified) override
    {
        CPanelHost::OnCropStepChosen(modified);
        CFunctionDialog* pane = oz::document::ActiveFunctionDialog();
        CDlgProtocol* panel = pane ? pane->GetProtocolPanel() : nullptr;
        // No image window, no application panel or a panel without a window all end here; the base
        // class has already been told.
        if (!panel || !panel->GetSafeHwnd())
            return;
        // Set before the two refreshes, so that they work with the new state.
        panel->m_bModified = modified;
        panel->UpdateCurrentApplication();
        panel->FillHeader();
    }

    void FillApertureCombo(CComboBox& combo) override
    {
        QComboBox texts;
        m_app.FillApertureCombo(texts);
        // Emptied first, so that a repeated fill does not double the entries.
        combo.ResetContent();
        for (int i = 0; i < texts.count(); ++i)
            combo.AddString(texts.itemText(i));
    }
    // The lens panel's zoom list: the zoom scale texts of the camera type
    // (thirteen crop steps for camera type 13).
    void FillGainCombo(CComboBox& combo) override
    {
        QComboBox texts;
        m_app.FillZoomScaleCombo(texts);
        combo.ResetContent();
        for (int i = 0; i < texts.count(); ++i)
            combo.AddString(texts.itemText(i));
    }
    QString GetApertureText(int index) override { return CAppHome::GetApertureText(index); }
    CCarte* Carte() override { return &m_app.Carte(); }

private:
    // Null while the application has no protocol, so callers test it. Do not keep the pointer: the
    // application owns the object.
    CAcqProtocol* P() const { return m_app.m_pProtocol.get(); }

    CTessaroApp& m_app;
};

std::unique_ptr<CAppPanelHost> g_host;

} // namespace

void InstallPanelHost(CTessaroApp& app)
{
    g_host = std::make_unique<CAppPanelHost>(app);
    SetPanelHost(g_host.get());
}

void RemovePanelHost()
{
    // Withdrawn before the object is destroyed, so that the panels never hold a pointer to a freed
    // host.
    SetPanelHost(nullptr);
    g_host.reset();
}
