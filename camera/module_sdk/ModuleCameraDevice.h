// The module camera as the module libraries see it: sensor set-up through
// register and sensor-bus writes, exposure, gain, black level, frame speed,
// data width and resolution type, the conversion of raw frames into 16-bit,
// 8-bit or 24-bit images, auto exposure on displayed frames and the four
// settings sets in the settings store. Both generations; the first keeps the
// same design with its own registers, geometry and settings.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "camera/module_sdk/ModuleCameraTypes.h"

class CUsbBulkDevice;
class CSettingsStore;

class CModuleCameraDevice
{
public:
    static constexpr uint32_t kMaxExposureRows = 4373460;
    static constexpr int kRowsPerFrame = 1068;

    explicit CModuleCameraDevice(bool secondGeneration);
    virtual ~CModuleCameraDevice();
    CModuleCameraDevice(const CModuleCameraDevice&) = delete;
    CModuleCameraDevice& operator=(const CModuleCameraDevice&) = delete;

    bool SecondGeneration() const { return m_second; }
    CUsbBulkDevice& Link() { return *m_link; }

    // Opens the link and sets the sensor up; 1 or 0. The clock flag is the
    // first generation's (row time 358 µs when set, 125 µs when clear).
    int Open(ModuleFrameCallback callback, int resolutionType, bool clockFlag = false);
    void Reinitialise();
    // Reads one raw frame (1, 0 or -1), applying a changed exposure after it.
    int ReadFrame(uint8_t* buffer, size_t size);
    bool WaitForStatusChange();
    // Time-outs on the boundary's clock for one frame read and one status change.
    uint32_t FrameTimeoutMs() const;
    uint32_t StatusTimeoutMs() const;

    // Image conversion.
    void CutWindow(uint8_t* buffer) const;           // window cut and sample conversion, in place
    void Bin(uint8_t* buffer, int type) const;       // in place, by the data width
    static void Bin8(uint8_t* buffer, int width, int height, int type);
    static void Bin16(uint8_t* buffer, int width, int height, int type);
    // The 24-bit image of a raw frame (output size), given to the frame callback.
    void ConvertForDisplay(const uint8_t* raw, uint8_t* target, bool autoExposure);
    // Converts for display, runs auto exposure when it is on; the 24-bit image
    // stays in DisplayImage() (drawing is the caller's). Conversions of
    // several threads take turns.
    void Draw(const uint8_t* raw);
    const std::vector<uint8_t>& DisplayImage() const { return m_display24; }
    static unsigned Brightness(const uint8_t* image24, int width, int height);
    void AutoExposureStep(const uint8_t* image24, int width, int height);
    void BuildDisplayTable();
    const uint8_t* DisplayTable() const { return m_table; }

    // Settings.
    void SetExposureUnits(uint32_t units);
    uint32_t GetExposureUnits() const;
    uint32_t ExposureRows() const { return m_exposure; }
    void SetExposureRows(uint32_t rows);
    void ApplyExposure();
    void SetGain(int gain);
    int Gain() const { return m_gain; }
    void SetBlackLevel(int level);
    int BlackLevel() const { return m_blackLevel; }
    int ApplyFrameSpeed(int item);          // second generation
    int FrameSpeed() const { return m_frameSpeed; }
    void ApplyDataWidth(int sixteen);
    bool Sixteen() const { return m_sixteen != 0; }
    int RowTime() const { return m_rowTime; }
    int FrameTime() const;                  // first generation, microseconds
    int ResolutionType() const { return m_type; }
    int OutputWidth() const { return m_outWidth; }
    int OutputHeight() const { return m_outHeight; }
    size_t OutputBytes() const { return size_t(Sixteen() ? 2 : 1) * size_t(m_outWidth) * size_t(m_outHeight); }
    int WindowWidth() const { return m_winWidth; }
    int WindowHeight() const { return m_winHeight; }
    size_t RawFrameBytes() const;

    // Settings sets (0 to 3).
    int SaveSettingsSet(int n);
    int LoadSettingsSet(int n);
    int CurrentSet() const { return m_set; }

    // Plain settings the exports read and write.
    std::atomic<int> m_autoExposure{1};
    std::atomic<int> m_aeTarget{100};
    std::atomic<int> m_gamma{100};
    std::atomic<int> m_contrast{20};
    std::atomic<int> m_longExposurePower{0};
    std::atomic<int> m_colourCorrect{1};
    int m_monoMode = 0;
    int m_autoWhiteBalance = 1;
    int m_saturation = 128;
    int m_gainR = 74, m_gainG = 64, m_gainB = 96;
    unsigned m_measured = 100;
    unsigned m_smoothed = 100;
    unsigned m_previous = 80;
    int m_gainFloor = 184;
    int m_frameSpeedFlag = 0;               // first generation: stored only
    int m_longEnable = 0, m_longTime = 0;   // first generation: stored only

private:
    void SetGeometry(int type);
    void ConvertLocked(const uint8_t* raw, uint8_t* target, bool autoExposure);

    bool m_second;
    std::unique_ptr<CUsbBulkDevice> m_link;
    ModuleFrameCallback m_callback = nullptr;
    bool m_clockFlag = false;
    std::atomic<int> m_blackLevel{0};
    std::atomic<int> m_sixteen{0};
    std::atomic<int> m_rowTime{149};
    std::atomic<uint32_t> m_lastApplied{0};
    std::atomic<int> m_frameSpeed{0};
    int m_type = 0;
    int m_winWidth = 1360, m_winHeight = 1024, m_winX = 0, m_winY = 13;
    int m_outWidth = 1360, m_outHeight = 1024;
    int m_sensorRowBytes = 1360;
    std::atomic<int> m_gain{336};
    std::atomic<uint32_t> m_longFrames{0};
    std::atomic<uint32_t> m_exposure{534};
    int m_set = 0;
    uint8_t m_table[256] = {};
    std::mutex m_convertLock;               // the conversion buffers: display thread and file captures
    std::vector<uint8_t> m_grey;            // 8-bit window, before binning
    std::vector<uint8_t> m_display24;
};
