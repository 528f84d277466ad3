#pragma once
// The acquisition program's answers to the image records: its own texts (the
// language chosen), message boxes captioned as the program's, and the cabinet
// questions answered by the camera and cabinet facade.
#include "acquisition/records/RecordServices.h"

class CAppHome;

class CAppRecordServices : public CRecordServices
{
public:
    explicit CAppRecordServices(CAppHome& home) : m_home(home) {}

    QString LoadText(uint32_t number) override;
    void ShowMessage(uint32_t textNumber) override;
    // The program's date text of today (the audit mode has its own form).
    QString FormatNow() override;

    bool HasLightingBoard() override;
    bool HasLightingControl() override;
    bool IsLateControllerFirmware() override;
    int GetFilterSlotCount() override;
    int GetStoredTableType() override;
    QString GetControllerProductString() override;
    QString GetOtherTableText() override;
    bool HasMotorizedZoom() override;
    int GetLightTableType() override;
    bool IsControllerFirmware28x() override;
    bool IsAuditModeOn() override;

private:
    CAppHome& m_home;
};
