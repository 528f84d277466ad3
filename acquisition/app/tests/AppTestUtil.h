#pragma once
// Helpers of the application-shell tests: a scripted cabinet, the shipped
// text tables, a scratch folder tree and a little-endian byte builder for
// hand-made file fixtures.

#include "acquisition/app/CabinetAccess.h"
#include "platform/settings/Folders.h"
#include "platform/texts/TableFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <map>

// A cabinet whose answers the test sets.
class CTestCabinet : public CCabinetAccess
{
public:
    bool cameraReady = false;
    int cameraType = 0;
    bool controller = false;
    bool motorizedZoom = false, fixedLens = false, fixedLensMode = false;
    uint8_t opticsKind = 0;
    bool opticsReady = false;
    bool lightingControl = false, firmware28x = false, lateFirmware = false;
    int slotCount = 0, filterPosition = 0;
    bool lightBoard = false;
    int lightBoardType = 255, lightTableType = 0, storedTableType = -1;
    bool uvEpi = false, epiModule = false;
    int epiKind = 0;
    bool uvStateReadable = false, uvOn = false;
    bool sourcesAvailable = false, bit0 = false, bit1 = false, bit2 = false;
    bool controllerIdle = true;
    int zoomPosition = -1, zoomLow = 0, zoomHigh = 0;
    bool zoomCalibration = false;
    int trayPosition = 255;
    bool transReadable = false, transOn = false;
    int transSetCalls = 0;
    bool lastTransOn = false;
    // Filter definitions kept in the controller.
    bool tableMarker = false, indexMarker = false;
    bool failMarkerWrite = false;
    std::map<int, std::pair<int, QString>> formerSlots;
    std::map<int, std::pair<int, uint8_t>> idSlots;
    int failSlot = 0; // a slot whose read and write fail

    bool IsCameraReady() override { return cameraReady; }
    int GetCameraType() override { return cameraType; }
    bool IsCameraType12() override { return cameraType == 12; }
    bool IsCameraType13() override { return cameraType == 13; }
    bool ConnectController() override { return controller; }
    bool HasMotorizedZoom() override { return motorizedZoom; }
    bool HasFixedLens() override { return fixedLens; }
    bool IsFixedLensMode() override { return fixedLensMode; }
    bool IsOpticsReady(uint8_t& kind) override { kind = opticsKind; return opticsReady; }
    bool IsControllerIdle() override { return controllerIdle; }
    bool HasLightingControl() override { return lightingControl; }
    bool IsControllerFirmware28x() override { return firmware28x; }
    bool IsLateControllerFirmware() override { return lateFirmware; }
    int GetZoomPosition() override { return zoomPosition; }
    bool GetZoomCalibration(int& lo, int& hi) override { lo = zoomLow, hi = zoomHigh; return zoomCalibration; }
    int GetFilterSlotCount() override { return slotCount; }
    int GetFilterPosition() override { return filterPosition; }
    bool IsFilterTableDefined() override { return tableMarker; }
    bool IsFilterIndexDefined() override { return indexMarker; }
    bool WriteFilterTableMarker() override
    {
        if (failMarkerWrite)
            return false;
        tableMarker = true;
        return true;
    }
    bool WriteFilterIndexMarker(bool set) override
    {
        if (failMarkerWrite)
            return false;
        indexMarker = set;
        return true;
    }
    bool ReadFilterSlot(int slot, int& position, QString& name) override
    {
        auto it = formerSlots.find(slot);
        if (slot == failSlot || it == formerSlots.end())
            return false;
        position = it->second.first, name = it->second.second;
        return true;
    }
    bool WriteFilterSlot(int slot, int position, const QString& name) override
    {
        if (slot == failSlot)
            return false;
        formerSlots[slot] = {position, name};
        return true;
    }
    bool GetFilterSlotInfo(int slot, int& position, uint8_t& id) override
    {
        auto it = idSlots.find(slot);
        if (slot == failSlot || it == idSlots.end())
            return false;
        position = it->second.first, id = it->second.second;
        return true;
    }
    bool SetFilterSlotInfo(int slot, int position, uint8_t id) override
    {
        if (slot == failSlot)
            return false;
        idSlots[slot] = {position, id};
        return true;
    }
    bool HasLightBoard() override { return lightBoard; }
    int GetLightBoardType() override { return lightBoardType; }
    int GetLightTableType() override { return lightTableType; }
    int GetStoredTableType() override { return storedTableType; }
    bool HasUvEpiLights() override { return uvEpi; }
    bool DetectEpiModule() override { return epiModule; }
    int GetEpiModuleKind() override { return epiKind; }
    bool GetUvEpiState(bool& on) override { on = uvOn; return uvStateReadable; }
    bool GetUvEpiSources(bool& available, bool& s0, bool& s2, bool& s1) override
    {
        available = sourcesAvailable, s0 = bit0, s2 = bit2, s1 = bit1;
        return sourcesAvailable;
    }
    bool GetTransilluminatorState(bool& on, int& a, int& b) override
    {
        on = transOn, a = 7, b = 9;
        return transReadable;
    }
    bool SetTransilluminator(bool on, int, int) override
    {
        ++transSetCalls;
        lastTransOn = on;
        transOn = on;
        return true;
    }
    int GetTrayPosition(bool&) override { return trayPosition; }
};

// Installs a cabinet for the scope of a test.
class CCabinetScope
{
public:
    explicit CCabinetScope(CCabinetAccess& cabinet) { SetAppCabinet(&cabinet); }
    ~CCabinetScope() { SetAppCabinet(nullptr); }
};

// The shipped tables and a scratch folder tree (every fixed folder under it).
class CAppTestFolders
{
public:
    CAppTestFolders()
    {
        oz::SetTextsFolder(QString::fromLocal8Bit(qgetenv("OZ_SOURCE_DIR")) + QStringLiteral("/resources/texts"));
        SetFoldersRoot(m_dir.path());
        QDir().mkpath(GetFixedFolder(FixedFolder::Program));
        QDir().mkpath(GetFixedFolder(FixedFolder::Documents));
    }
    ~CAppTestFolders() { SetFoldersRoot(QString()); }
    QString Path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Little-endian fixture bytes, written field by field.
class CBytes
{
public:
    CBytes& u8(int v) { m_b.append(char(uint8_t(v))); return *this; }
    CBytes& flag(bool v) { return u8(v ? 1 : 0); }
    CBytes& i16(int v) { return raw(int16_t(v)); }
    CBytes& i32(int64_t v) { return raw(int32_t(v)); }
    CBytes& f64(double v) { return raw(v); }
    // A short 8-bit text (length below 255).
    CBytes& str(const char* s)
    {
        const auto n = std::strlen(s);
        u8(int(n));
        m_b.append(s, qsizetype(n));
        return *this;
    }
    CBytes& bytes(const QByteArray& b) { m_b.append(b); return *this; }
    const QByteArray& data() const { return m_b; }
    qsizetype size() const { return m_b.size(); }

private:
    template <class T> CBytes& raw(T v)
    {
        char buf[sizeof(T)];
        std::memcpy(buf, &v, sizeof(T));
        m_b.append(buf, sizeof(T));
        return *this;
    }
    QByteArray m_b;
};

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
