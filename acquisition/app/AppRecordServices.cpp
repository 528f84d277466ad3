/*
 * Forwards the image records' questions to two sources: the application home gives the texts, the
 * date and the audit setting, and the facade returned by AppCabinet() answers the equipment
 * questions. Nothing is cached here, so an answer reflects the state at the moment of the call.
 */
#include "acquisition/app/AppRecordServices.h"

#include "acquisition/app/AppHome.h"
#include "acquisition/app/CabinetAccess.h"
#include "platform/services/Services.h"

QString CAppRecordServices::LoadText(uint32_t number) { return m_home.LoadText(number); }

// The number travels with the loaded text, so the request identifies the message as well as its
// wording.
void CAppRecordServices::ShowMessage(uint32_t textNumber)
{
    oz::CMessageBoxRequest box;
    box.text = m_home.LoadText(textNumber);
    box.textId = textNumber;
    box.type = MB_OK | MB_ICONEXCLAMATION;
    oz::ShowMessageBox(box); // captioned as the program's boxes are
}

QString CAppRecordServices::FormatNow() { return m_home.FormatDateText(); }

bool CAppRecordServices::HasLightingBoard() { return AppCabinet().HasLightBoard(); }
bool CAppRecordServices::HasLightingControl() { return AppCabinet().HasLightingControl(); }
bool CAppRecordServices::IsLateControllerFirmware() { return AppCabinet().IsLateControllerFirmware(); }
int CAppRecordServices::GetFilterSlotCount() { return AppCabinet().GetFilterSlotCount(); }
int CAppRecordServices::GetStoredTableType() { return AppCabinet().GetStoredTableType(); }

QString CAppRecordServices::GetControllerProductString() { return AppCabinet().GetControllerProductString(); }

QString CAppRecordServices::GetOtherTableText() { return m_home.GetOtherTableText(false); }
bool CAppRecordServices::HasMotorizedZoom() { return AppCabinet().HasMotorizedZoom(); }
int CAppRecordServices::GetLightTableType() { return AppCabinet().GetLightTableType(); }
bool CAppRecordServices::IsControllerFirmware28x() { return AppCabinet().IsControllerFirmware28x(); }
// Reads the home's member directly, so a changed setting counts from the next call on.
bool CAppRecordServices::IsAuditModeOn() { return m_home.m_bCfr21Active; }
