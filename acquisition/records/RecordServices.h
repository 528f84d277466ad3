#pragma once
// What the image records ask of the program that carries them: translated
// texts by number, message boxes, the date text of a new record and the
// cabinet questions of the text getters. Both programs link this library and
// install their own services; without one, texts come from the acquisition
// program's string table, messages of a text number are dropped (a fault of
// the audit trail is still shown in a box) and the cabinet answers as a
// cabinet without a controller.
#include <QString>

#include <cstdint>

class CRecordServices
{
public:
    virtual ~CRecordServices() = default;

    virtual QString LoadText(uint32_t number);
    // A message box of a translated text, captioned with the cabinet title.
    virtual void ShowMessage(uint32_t /*textNumber*/) {}
    // A message box of a whole text: a fault with what caused it (the audit
    // trail that could not be written, the file and the reason), headed by
    // the text of textNumber (0: none). Shown in the program's message box by
    // default.
    virtual void ShowError(const QString& text, uint32_t textNumber = 0);
    // The date text of a new record (the application's "now" text).
    virtual QString FormatNow();

    // Cabinet questions, asked when a text is built.
    virtual bool HasLightingBoard() { return false; }
    virtual bool HasLightingControl() { return false; }
    virtual bool IsLateControllerFirmware() { return false; }
    virtual int GetFilterSlotCount() { return 0; }
    virtual int GetStoredTableType() { return -1; }
    virtual QString GetControllerProductString() { return QString(); }
    virtual QString GetOtherTableText() { return QString(); }
    virtual bool HasMotorizedZoom() { return false; }
    virtual int GetLightTableType() { return 0; }
    virtual bool IsControllerFirmware28x() { return false; }
    // Whether the program runs in the audit mode (labels of the printed record).
    virtual bool IsAuditModeOn() { return false; }
};

// Installs the services (null: the defaults); returns the previous ones. The
// caller keeps the object alive while it is installed.
CRecordServices* InstallRecordServices(CRecordServices* services);
CRecordServices& RecordServices();
inline QString RecordText(uint32_t number) { return RecordServices().LoadText(number); }
