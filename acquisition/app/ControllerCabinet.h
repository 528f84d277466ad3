#pragma once
// The cabinet-controller side of the camera and cabinet facade, over a
// connected CUSB_Controller: filter-wheel size and position, the filter
// definitions kept in the controller's memory pages, firmware generations,
// lighting board and light table. Camera questions keep the answers of a
// cabinet without camera. The facade (CCarte) forwards to the same
// controller operations; until it exists the application installs this one
// when a controller is connected.
//
// Memory pages: 0 the former-form marker "FILTERDEFINED", 1 to 6 the
// former-form definition of wheel slots 1 to 6 (position byte, name), 10 the
// id-form marker "FILTERDEFINED_INDEX", 11 to 16 the id-form definition of
// slots 1 to 6 (position byte, filter id byte), 20 the stored table type.

#include "acquisition/app/CabinetAccess.h"

class CUSB_Controller;

class CControllerCabinet : public CCabinetAccess
{
public:
    // controller: connected, kept alive by the caller; null: no controller.
    explicit CControllerCabinet(CUSB_Controller* controller) : m_controller(controller) {}

    bool ConnectController() override { return m_controller != nullptr; }
    bool HasMotorizedZoom() override;
    bool HasFixedLens() override;
    bool IsOpticsReady(uint8_t& opticsKind) override;
    bool HasLightingControl() override;
    bool IsControllerFirmware28x() override;
    bool IsLateControllerFirmware() override;
    int GetControllerOptionFlag() override;

    int GetFilterSlotCount() override;
    int GetFilterPosition() override;
    bool IsFilterTableDefined() override;
    bool IsFilterIndexDefined() override;
    bool WriteFilterTableMarker() override;
    bool WriteFilterIndexMarker(bool set) override;
    bool ReadFilterSlot(int slot, int& position, QString& name) override;
    bool WriteFilterSlot(int slot, int position, const QString& name) override;
    bool GetFilterSlotInfo(int slot, int& position, uint8_t& filterId) override;
    bool SetFilterSlotInfo(int slot, int position, uint8_t filterId) override;

    bool HasLightBoard() override;
    int GetLightBoardType() override;
    int GetStoredTableType() override;
    bool GetTransilluminatorState(bool& on, int& value1, int& value2) override;
    bool SetTransilluminator(bool on, int value1, int value2) override;

private:
    CUSB_Controller* m_controller;
};
