#pragma once
// What the application shell asks of the camera and cabinet facade.
//
// The facade (CCarte) implements it: it forwards these questions to the camera
// board and the cabinet's USB controller. Whenever no facade is installed the
// answers are those of a cabinet with no camera and no controller: every
// query gives its neutral value (false, 0, or the value the facade documents
// for "no controller"). Tests override what they script.

#include <QString>
#include <QStringList>

#include <cstdint>

class CCabinetAccess
{
public:
    virtual ~CCabinetAccess() = default;

    // ---- Camera
    virtual bool IsCameraReady() { return false; }
    virtual int GetCameraType() { return 0; }
    virtual bool IsCameraType12() { return false; }
    virtual bool IsCameraType13() { return false; }
    virtual bool GetBitDepthLabels(QStringList& labels) { labels.clear(); return false; }
    virtual bool GetBinningLabels(QStringList& labels) { labels.clear(); return false; }

    // ---- Controller and optics
    virtual bool ConnectController() { return false; }
    virtual bool HasMotorizedZoom() { return false; }
    virtual bool HasFixedLens() { return false; }
    virtual bool IsFixedLensMode() { return false; }
    virtual bool IsOpticsReady(uint8_t& opticsKind) { opticsKind = 0; return false; }
    virtual bool GetOpticsKind() { return false; }
    virtual bool HasLensKind4() { return false; }
    virtual bool IsControllerIdle() { return true; }
    // The controller's product text (empty without a controller).
    virtual QString GetControllerProductString() { return QString(); }
    virtual int GetControllerOptionFlag() { return 0; }
    virtual bool HasLightingControl() { return false; }
    virtual bool IsControllerFirmware28x() { return false; }
    virtual bool IsLateControllerFirmware() { return false; }
    virtual int GetZoomPosition() { return -1; }
    virtual bool GetZoomCalibration(int& low, int& high) { low = high = 0; return false; }

    // ---- Filter wheel and the filter definitions kept in the controller
    virtual int GetFilterSlotCount() { return 0; }
    virtual int GetFilterPosition() { return 0; }
    virtual bool IsFilterTableDefined() { return false; }
    virtual bool IsFilterIndexDefined() { return false; }
    virtual bool WriteFilterTableMarker() { return false; }
    virtual bool WriteFilterIndexMarker(bool set) { (void)set; return false; }
    virtual bool ReadFilterSlot(int slot, int& position, QString& name)
    {
        (void)slot, (void)position, (void)name;
        return false;
    }
    virtual bool WriteFilterSlot(int slot, int position, const QString& name)
    {
        (void)slot, (void)position, (void)name;
        return false;
    }
    virtual bool GetFilterSlotInfo(int slot, int& position, uint8_t& filterId)
    {
        (void)slot, (void)position, (void)filterId;
        return false;
    }
    virtual bool SetFilterSlotInfo(int slot, int position, uint8_t filterId)
    {
        (void)slot, (void)position, (void)filterId;
        return false;
    }

    // ---- Lighting
    virtual bool HasLightBoard() { return false; }
    virtual int GetLightBoardType() { return 255; }
    virtual int GetLightTableType() { return 0; }
    virtual int GetStoredTableType() { return -1; }
    virtual bool HasUvEpiLights() { return false; }
    virtual bool DetectEpiModule() { return false; }
    virtual int GetEpiModuleKind() { return 0; }
    virtual bool GetUvEpiState(bool& on) { on = false; return false; }
    virtual bool GetUvEpiSources(bool& available, bool& bit0, bool& bit2, bool& bit1)
    {
        available = bit0 = bit2 = bit1 = false;
        return false;
    }
    virtual bool GetTransilluminatorState(bool& on, int& value1, int& value2)
    {
        on = false, value1 = value2 = 0;
        return false;
    }
    virtual bool SetTransilluminator(bool on, int value1, int value2)
    {
        (void)on, (void)value1, (void)value2;
        return false;
    }
    virtual int GetTrayPosition(bool& refresh) { (void)refresh; return 255; }

    // ---- What the settings window asks besides
    virtual QString GetResolutionText() { return QString(); }
    // The secondary camera driver's two information texts (empty when none).
    virtual void GetSpotCameraInfo(QString& first, QString& second) { first.clear(), second.clear(); }
    virtual QString GetControllerVersionText() { return QString(); }
    virtual bool RefreshLightingState(int refresh) { (void)refresh; return false; }
    virtual bool IsControllerFirmware510() { return false; }
    virtual int GetLightTableCode() { return 0; }
    virtual bool SetStoredTableType(int type) { (void)type; return false; }
    // The seven lens-motor limits (focus limits per sample position).
    virtual bool ReadTrayFocusTable(int values[7]) { (void)values; return false; }
    virtual void SetTrayFocus(uint8_t index, int value) { (void)index, (void)value; }
    virtual bool HasFilterWheel() { return false; }
    // Moves the filter wheel (asking to close the door while it is open).
    virtual int SetFilterPosition(int slot, bool noWait, bool hold, int refresh)
    {
        (void)slot, (void)noWait, (void)hold, (void)refresh;
        return 0;
    }
    // Returns the filter wheel to its rest position.
    virtual bool ResetFilterWheel() { return false; }
};
