/*
 * Drives the camera module's sensor through a USB link and turns its raw frames into pictures. The
 * constructor loads a settings set, Open writes the register table and then the settings, and
 * ReadFrame fetches whole sensor frames. A raw frame then goes one of two ways: CutWindow and Bin
 * shrink it in place for capture, or Draw and ConvertForDisplay map it through the gamma and
 * contrast table into a 24-bit picture. Auto exposure measures that picture and feeds gain and
 * exposure back to the sensor. The two generations share this path but differ in register values,
 * limits and the moment an exposure is written.
 */
#include "camera/module_sdk/ModuleCameraDevice.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/module_sdk/UsbBulkDevice.h"
#include "platform/moduledevice/ModuleDevice.h"
#include "platform/settings/SettingsStore.h"

namespace {

// One step of the set-up sequence. Several registers occur more than once with different values
// (96 gets 0x6fe005 and later 0x0), so entries must not be sorted or merged.
struct RegisterEntry {
    int reg;        // -1: a wait of `value` milliseconds
    uint32_t value;
};

// The sensor's set-up, in order.
constexpr RegisterEntry kRegisterTable[112] = {
    {127, 0x0}, {16, 0x1}, {0, 0x4}, {127, 0x1}, {0, 0x6fe005}, {1, 0x98038}, {2, 0x58000}, {3, 0xb8},
    {4, 0xd8078}, {5, 0x58000}, {6, 0xb8}, {7, 0x0}, {8, 0x0}, {9, 0x0}, {10, 0x0}, {11, 0x0},
    {96, 0x6fe005}, {97, 0x98038}, {98, 0x3220f8}, {99, 0xb8058}, {100, 0x0}, {101, 0xd8078}, {102, 0x0}, {103, 0xb8058},
    {104, 0x0}, {105, 0x0}, {106, 0x0}, {107, 0x0}, {108, 0x0}, {109, 0x0}, {110, 0x0}, {128, 0x8c},
    {129, 0x1001}, {130, 0x6fe000}, {131, 0x19c038}, {132, 0x188038}, {133, 0x0}, {134, 0x0}, {135, 0x32019}, {136, 0xc},
    {137, 0x1001}, {138, 0x6fe000}, {139, 0x19c038}, {140, 0x188038}, {141, 0x0}, {142, 0x0}, {143, 0x32019}, {208, 0x1040},
    {209, 0x0}, {210, 0x9008}, {211, 0x0}, {212, 0x6fe42c}, {213, 0x1c0}, {214, 0x8008}, {215, 0x0}, {127, 0x0},
    {21, 0x1}, {-1, 1}, {1, 0x1ff}, {2, 0x0}, {3, 0x4}, {17, 0x1}, {18, 0x1}, {19, 0x0},
    {20, 0x0}, {22, 0x1}, {24, 0x0}, {25, 0x0}, {26, 0x0}, {27, 0x200000}, {28, 0x0}, {33, 0x0},
    {34, 0x141ae}, {48, 0x1}, {49, 0x1001}, {51, 0x801}, {52, 0x0}, {53, 0x1249}, {54, 0x20}, {55, 0x100},
    {64, 0x0}, {65, 0xffffff}, {66, 0xffffff}, {80, 0xf}, {81, 0x37a320}, {82, 0x37a320}, {83, 0xffffff}, {84, 0xffffff},
    {96, 0x0}, {97, 0x2}, {98, 0x1014}, {99, 0x1f4000}, {100, 0x1}, {101, 0xd8098}, {102, 0xffffff}, {103, 0x2},
    {104, 0x1000}, {105, 0x0}, {106, 0x0}, {107, 0x0}, {108, 0x0}, {109, 0x1}, {110, 0x0}, {111, 0x0},
    {112, 0x0}, {113, 0x30c}, {32, 0x1}, {17, 0x1}, {19, 0x1}, {-1, 16}, {19, 0x0}, {21, 0x1},
};
// The index is positional: inserting or removing a table entry before it would give the first
// generation's value to another register.
constexpr int kFirstGenerationDifferentEntry = 72;   // entry 73: register 34
constexpr uint32_t kFirstGenerationEntryValue = 0x14060;

// What ApplyFrameSpeed needs for one speed. The divisor selects a pair of bus writes, and rowTime
// is what exposure units and read timeouts are computed from.
struct FrameSpeedRow {
    int divisor, reg48, reg54, rowTime;
};
constexpr FrameSpeedRow kFrameSpeeds[5] = {
    {0, 0, 42, 74}, {0, 1, 32, 149}, {1, 1, 32, 298}, {2, 1, 32, 596}, {3, 1, 32, 1193}};

// Section names of the four settings sets. The first section also holds the number of the set last
// saved, because the constructor has to read that number before it knows which set to load.
const char* const kSetKeys[4] = {"setupa", "setupb", "setupc", "setupd"};

// Low byte first, the order in which CutWindow leaves 16-bit samples.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// Flips a packed 24-bit image top to bottom in place, swapping rows through one spare row. With an
// odd height the middle row stays where it is.
void ReverseRows(uint8_t* image, int width, int height)
{
    const size_t rowBytes = size_t(width) * 3;
    std::vector<uint8_t> row(rowBytes);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = image + size_t(top) * rowBytes;
        uint8_t* b = image + size_t(bottom) * rowBytes;
        std::memcpy(row.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row.data(), rowBytes);
    }
}

}  // namespace

CModuleCameraDevice::CModuleCameraDevice(bool secondGeneration) : m_second(secondGeneration)
{
    // Defaults for each generation. They are set before LoadSettingsSet because a value absent
    // from the store keeps what the field already holds.
    if (m_second) {
        m_exposure = 534;
        m_gain = 336;
        m_contrast = 20;
        m_winX = 0;
        m_sensorRowBytes = 1360;
    } else {
        m_exposure = 300;
        m_gain = 32;
        m_contrast = 10;
        m_winX = 331;
        m_sensorRowBytes = 1694;
        m_rowTime = 125;
        m_measured = 80;
        m_previous = 80;
    }
    {
        CSettingsStore store("Zembra", m_second ? "PR730QK" : "730QK");
        // Taken as unsigned, so a negative stored number ends up as set 3, like one that is too
        // large.
        uint32_t team = uint32_t(store.GetProfileInt(kSetKeys[0], "ParTeam Team", 0));
        m_set = int(std::min<uint32_t>(team, 3));
    }
    LoadSettingsSet(m_set);
    // Built after the set is loaded, since the table depends on its gamma and contrast.
    BuildDisplayTable();
    m_link = std::make_unique<CUsbBulkDevice>(m_second);
    m_grey.assign(size_t(m_winWidth) * size_t(m_winHeight), 0);
    m_display24.assign(3 * size_t(m_winWidth) * size_t(m_winHeight), 0);
}

CModuleCameraDevice::~CModuleCameraDevice()
{
    // This write needs the link, so it comes before the reset below.
    if (!m_second && m_link->IsReady())
        m_link->WriteRegister(0, 3);
    m_link.reset();
    // Saves the current values, so gain and exposure found by auto exposure are the starting point
    // of the next session that loads this set.
    SaveSettingsSet(m_set);
}

// ---------------------------------------------------------------- set-up

int CModuleCameraDevice::Open(ModuleFrameCallback callback, int resolutionType, bool clockFlag)
{
    // Returns 0 when the link does not open or a table write fails. The results of the later
    // setting writes are not checked, so 1 means that the link and the table succeeded.
    if (!m_link->Open(true))
        return 0;
    m_callback = callback;
    // Plays the table in order and stops at the first failed write. The table's own waits are
    // kept, as the entries after them follow a pause.
    auto writeTable = [&]() {
        for (int i = 0; i < 112; ++i) {
            const RegisterEntry& e = kRegisterTable[i];
            if (e.reg < 0) {
                oz::mdev::SleepMs(e.value);
                continue;
            }
            const uint32_t value =
                (!m_second && i == kFirstGenerationDifferentEntry) ? kFirstGenerationEntryValue : e.value;
            if (!m_link->WriteRegister(static_cast<uint8_t>(e.reg), value))
                return false;
        }
        return true;
    };
    if (m_second) {
        const uint8_t bus[9][2] = {{9, 0}, {66, 0}, {65, 0}, {64, 192}, {12, 0}, {18, 40}, {69, 0}, {71, 8}, {9, 8}};
        for (const auto& b : bus)
            m_link->BusWrite(b[0], b[1]);
        oz::mdev::SleepMs(20);
        if (!writeTable())
            return 0;
        SetGeometry(resolutionType);
        m_link->WriteRegister(1, uint32_t(std::min(int(m_gain), 1023)));
        m_link->WriteRegister(2, uint32_t(m_blackLevel & 0xFF));
        m_exposure = std::min<uint32_t>(m_exposure, kMaxExposureRows);
        // ApplyExposure in the second generation does nothing when the value equals m_lastApplied.
        // Making the two differ by one forces the write after the table has overwritten registers
        // 98 and 99.
        m_lastApplied = m_exposure - 1;
        ApplyExposure();
        // Must follow the loading of m_frameSpeed: speed 0 forces 8 bits here. This call also
        // gives the link its frame geometry, which SetGeometry does not do for the second
        // generation.
        ApplyDataWidth(m_sixteen);
        ApplyFrameSpeed(m_frameSpeed);
        if (m_type == 0)
            m_link->WriteRegister(27, 0x200000);
        m_link->Option(0, static_cast<uint16_t>(resolutionType & 0xFFFF));
        m_link->WriteRegister(19, 1);
        m_link->WriteRegister(19, 0);
        oz::mdev::SleepMs(10);
        return 1;
    }
    m_clockFlag = clockFlag;
    // Set before any exposure is converted or any timeout computed, as both divide or multiply by
    // the row time.
    m_rowTime = clockFlag ? 358 : 125;
    SetGeometry(resolutionType);
    if (!writeTable())
        return 0;
    m_lastApplied = m_exposure - 1;
    ApplyExposure();
    m_link->WriteRegister(1, uint32_t(m_gain & 0xFFFF));
    m_link->WriteRegister(2, uint32_t(m_blackLevel & 0xFF));
    return 1;
}

void CModuleCameraDevice::SetGeometry(int type)
{
    // The second generation treats types other than 1 and 2 as full size, so 1 gives 680 x 512, 2
    // gives 340 x 256 and 7 gives 1360 x 1024.
    if (m_second) {
        m_type = type;
        m_winWidth = 1360;
        m_winHeight = 1024;
        m_winX = 0;
        m_winY = 13;
        if (type == 1) {
            m_outWidth = 680;
            m_outHeight = 512;
        } else if (type == 2) {
            m_outWidth = 340;
            m_outHeight = 256;
        } else {
            m_outWidth = m_winWidth;
            m_outHeight = m_winHeight;
        }
        return;
    }
    if (type < 0 || type > 2)
        return;   // the first generation keeps its geometry for other types
    m_type = type;
    m_winWidth = 1360;
    m_winHeight = 1024;
    m_winX = 331;
    m_winY = 13;
    // The link reads the whole sensor frame, not the window. The window lies inside it: 331 + 1360
    // = 1691 of 1694 columns and 13 + 1024 = 1037 of 1048 rows, which keeps CutWindow and
    // ConvertLocked within the buffer.
    m_link->SetFrameGeometry(1694, 1048, Sixteen());
    m_outWidth = 1360 >> type;
    m_outHeight = 1024 >> type;
}

void CModuleCameraDevice::Reinitialise()
{
    // Replays the table and then the settings it overwrote, for a restart on an open link. Unlike
    // Open it carries on after a failed write and reports nothing. The session holds its read lock
    // meanwhile, so no frame read overlaps these writes.
    for (int i = 0; i < 112; ++i) {
        const RegisterEntry& e = kRegisterTable[i];
        if (e.reg < 0) {
            oz::mdev::SleepMs(e.value);
            continue;
        }
        m_link->WriteRegister(static_cast<uint8_t>(e.reg),
                              (!m_second && i == kFirstGenerationDifferentEntry) ? kFirstGenerationEntryValue
                                                                                : e.value);
    }
    if (m_second) {
        SetGeometry(m_type);
        m_link->WriteRegister(1, uint32_t(std::min(int(m_gain), 1023)));
        m_link->WriteRegister(2, uint32_t(m_blackLevel & 0xFF));
        m_exposure = std::min<uint32_t>(m_exposure, kMaxExposureRows);
        // Forces ApplyExposure to write, because the table has just replaced the exposure
        // registers although m_exposure itself has not changed.
        m_lastApplied = m_exposure - 1;
        ApplyExposure();
        ApplyFrameSpeed(m_frameSpeed);
        m_link->WriteRegister(19, 1);
        m_link->WriteRegister(19, 0);
        return;
    }
    m_lastApplied = m_exposure - 1;
    ApplyExposure();
    m_link->WriteRegister(1, uint32_t(m_gain & 0xFFFF));
    m_link->WriteRegister(2, uint32_t(m_blackLevel & 0xFF));
    m_link->SetFrameGeometry(1694, 1048, Sixteen());
}

// ---------------------------------------------------------------- settings

void CModuleCameraDevice::ApplyExposure()
{
    // Splits the exposure into whole frames (register 98) and remaining rows (register 99).
    // Register 99 falls as the remainder grows, in steps of 4096 per row. m_longFrames keeps the
    // whole frames, and ReadFrame uses it in the second generation to decide whether a long
    // exposure has to be started.
    const uint32_t e = m_exposure;
    if (m_second) {
        if (e == m_lastApplied)
            return;
        m_link->WriteRegister(99, 0x42D000 - (e % kRowsPerFrame) * 4096);
        m_link->WriteRegister(98, 4096 + e / kRowsPerFrame);
        m_longFrames = e / kRowsPerFrame;
        m_lastApplied = e;
        // Sets option 1 back to 1 once the exposure fits in a single frame; ReadFrame gives it
        // m_longExposurePower for longer ones.
        if (e < uint32_t(kRowsPerFrame))
            m_link->Option(1, 1);
        return;
    }
    m_link->WriteRegister(98, 4096 + e / kRowsPerFrame);
    // 0x425000 is 1061 * 4096, so capping the remainder at 1060 keeps the register at 4096 or
    // more. A remainder of 300 gives 761 * 4096 = 0x2F9000.
    m_link->WriteRegister(99, 0x425000 - std::min<uint32_t>(e % kRowsPerFrame, 1060) * 4096);
    m_longFrames = e / kRowsPerFrame;
    m_lastApplied = e;
}

void CModuleCameraDevice::SetExposureRows(uint32_t rows)
{
    // The first generation writes the new exposure at once. The second stores it, and ReadFrame
    // applies it after the next frame has been read, so the registers do not change in the middle
    // of that read.
    m_exposure = std::min(rows, kMaxExposureRows);
    if (!m_second)
        ApplyExposure();
}

void CModuleCameraDevice::SetExposureUnits(uint32_t units)
{
    // Computed wide, so a large count of units clamps instead of wrapping.
    const uint64_t rows = uint64_t(units) * 40000u / uint64_t(std::max(1, int(m_rowTime)));
    // With a row time of 125 one unit is 40000 / 125 = 320 rows. The limit is applied while the
    // number is still 64 bits wide, before the cast.
    SetExposureRows(static_cast<uint32_t>(std::min<uint64_t>(rows, kMaxExposureRows)));
}

uint32_t CModuleCameraDevice::GetExposureUnits() const
{
    // Rounds down twice, first the rows per unit and then the result: at a row time of 125, 639
    // rows report 1 unit and 300 rows report 0. Both lower bounds of 1 keep the divisions away
    // from zero.
    const uint32_t perUnit = std::max<uint32_t>(1, 40000u / uint32_t(std::max(1, int(m_rowTime))));
    return m_exposure / perUnit;
}

void CModuleCameraDevice::SetGain(int gain)
{
    // The second generation clamps, so 2000 becomes 1023; the first keeps the low 16 bits, so
    // 65536 becomes 0.
    if (m_second) {
        m_gain = std::clamp(gain, 0, 1023);
        m_link->WriteRegister(1, uint32_t(int(m_gain)));
    } else {
        m_gain = gain & 0xFFFF;
        m_link->WriteRegister(1, uint32_t(int(m_gain)));
    }
}

void CModuleCameraDevice::SetBlackLevel(int level)
{
    // Keeps the low byte: 256 becomes 0, not 255.
    m_blackLevel = level & 0xFF;
    m_link->WriteRegister(2, uint32_t(int(m_blackLevel)));
}

int CModuleCameraDevice::ApplyFrameSpeed(int item)
{
    if (!m_second)
        return 1;
    // A speed without a table row is remembered but nothing is written, and the row time stays as
    // it was.
    if (item < 0 || item > 4) {
        m_frameSpeed = item;
        return 1;
    }
    const FrameSpeedRow& row = kFrameSpeeds[item];
    // Bus register 69 is cleared before 71 changes and gets its new value afterwards; keep this
    // order around the divisor change.
    m_link->BusWrite(69, 0);
    switch (row.divisor) {
    case 0: m_link->BusWrite(71, 136); m_link->BusWrite(69, 80); break;
    case 1: m_link->BusWrite(71, 136); m_link->BusWrite(69, 96); break;
    case 2: m_link->BusWrite(71, 136); m_link->BusWrite(69, 64); break;
    default: m_link->BusWrite(71, 144); m_link->BusWrite(69, 64); break;
    }
    m_link->BusWrite(9, 8);
    oz::mdev::SleepMs(10);
    m_link->WriteRegister(48, uint32_t(row.reg48));
    m_link->WriteRegister(54, uint32_t(row.reg54));
    m_link->WriteRegister(55, 256);
    m_link->WriteRegister(21, 1);
    m_gainFloor = 184;
    // Changes the meaning of an exposure unit and the length of the timeouts. m_exposure is
    // counted in rows and stays the same, so its duration changes with the speed.
    m_rowTime = row.rowTime;
    m_frameSpeed = item;
    return 1;
}

void CModuleCameraDevice::ApplyDataWidth(int sixteen)
{
    if (m_second) {
        // Frame speed 0 delivers 8 bits whatever is asked for, and m_sixteen is overwritten to
        // match, so buffer sizes and conversions follow the real width.
        m_sixteen = (m_frameSpeed == 0) ? 0 : (sixteen ? 1 : 0);
        m_link->Option(2, static_cast<uint16_t>(int(m_sixteen)));
        m_link->SetFrameGeometry((m_sixteen ? 2 : 1) * 1360, 1048);
        return;
    }
    m_sixteen = sixteen ? 1 : 0;
    m_link->SetFrameGeometry(1694, 1048, m_sixteen != 0);
}

int CModuleCameraDevice::FrameTime() const
{
    return m_clockFlag ? 382344 : 133518;
}

size_t CModuleCameraDevice::RawFrameBytes() const
{
    // Size of a whole sensor frame, the buffer ReadFrame needs, not of the window. The first
    // generation takes 1694 * 1048 = 1775312 bytes at 8 bits and twice that at 16.
    return size_t(m_sensorRowBytes) * 1048 * (Sixteen() ? 2 : 1);
}

uint32_t CModuleCameraDevice::FrameTimeoutMs() const
{
    // Allows for the exposure, at least one frame long, plus two more frames, then doubles the
    // time and adds ten seconds. The division by 1000 takes the row time as microseconds. Long
    // exposures therefore lengthen the timeout by themselves.
    const uint64_t rows = std::max<uint64_t>(m_exposure, kRowsPerFrame) + 2 * kRowsPerFrame;
    const uint64_t ms = rows * uint64_t(std::max(1, int(m_rowTime))) * 2 / 1000 + 10000;
    return static_cast<uint32_t>(std::min<uint64_t>(ms, 0xFFFFFFFFu));
}

uint32_t CModuleCameraDevice::StatusTimeoutMs() const { return FrameTimeoutMs(); }

// ---------------------------------------------------------------- frames

bool CModuleCameraDevice::WaitForStatusChange()
{
    return m_link->WaitForStatusChange(StatusTimeoutMs());
}

int CModuleCameraDevice::ReadFrame(uint8_t* buffer, size_t size)
{
    // Computed before the read, from the exposure set at this moment.
    const uint32_t timeout = FrameTimeoutMs();
    if (m_second) {
        int result = m_link->ReadFrame(buffer, size, timeout);
        // One retry after a failed read, but not after a cancelled one: a restart that cancels the
        // read is waiting for the grab thread to let go.
        if (result != 1 && !m_link->Aborted())
            result = m_link->ReadFrame(buffer, size, timeout);
        if (result != 1)
            return result;
        // This is where an exposure stored by SetExposureRows or by auto exposure reaches the
        // second generation's sensor. It also refreshes m_longFrames, which the next test relies
        // on.
        ApplyExposure();
        if (m_longFrames == 0)
            return result;
        m_link->Option(1, static_cast<uint16_t>(int(m_longExposurePower)));
        // Starts the next long exposure. Option 1 is set first, and the pulse on register 19 comes
        // before the write to 96.
        m_link->WriteRegister(19, 1);
        m_link->WriteRegister(19, 0);
        m_link->WriteRegister(96, 31);
        // The frame is read whole: a cancel that ends these waits for the
        // sensor's next frames does not take it back, so whoever cancelled
        // knows the camera sent it.
        if (WaitForStatusChange())
            WaitForStatusChange();
        return result;
    }
    // Exposures shorter than a frame need no start by hand, so a single read is enough; its
    // failure goes straight to the caller.
    if (m_exposure < uint32_t(kRowsPerFrame))
        return m_link->ReadFrame(buffer, size, timeout);
    int result = m_link->ReadFrame(buffer, size, timeout);
    if (result != 1)
        result = m_link->ReadFrame(buffer, size, timeout);
    if (result != 1)
        return result;
    m_link->WriteRegister(19, 1);
    m_link->WriteRegister(19, 0);
    m_link->WriteRegister(96, 31);
    // The result is ignored because the frame is already complete in the buffer.
    WaitForStatusChange();
    return 1;
}

void CModuleCameraDevice::CutWindow(uint8_t* buffer) const
{
    // Packs the window to the start of the same buffer, dropping the sensor's border rows and
    // columns. Running it twice on one frame would cut the window out of data that is already
    // packed.
    const int bps = Sixteen() ? 2 : 1;
    const size_t rowBytes = size_t(m_sensorRowBytes) * size_t(bps);
    for (int y = 0; y < m_winHeight; ++y) {
        const uint8_t* src = buffer + size_t(y + m_winY) * rowBytes + size_t(m_winX) * size_t(bps);
        uint8_t* dst = buffer + size_t(y) * size_t(m_winWidth) * size_t(bps);
        if (bps == 1) {
            std::memmove(dst, src, size_t(m_winWidth));
            continue;
        }
        // dst never runs ahead of src, so each sample is read before it is overwritten.
        for (int x = 0; x < m_winWidth; ++x) {
            // The sensor sends the high byte first and the low four bits in the second byte. The
            // result is low byte first and shifted to the top: bytes 0xAB, 0x0C become 0xC0, 0xAB,
            // which Get16 reads as 0xABC0.
            const uint8_t high = src[2 * x];
            const uint8_t low = src[2 * x + 1];
            dst[2 * x] = static_cast<uint8_t>((low << 4) & 0xFF);
            dst[2 * x + 1] = high;
        }
    }
}

void CModuleCameraDevice::Bin8(uint8_t* buffer, int width, int height, int type)
{
    // Types 1 and 2 add up blocks of 2 x 2 and 4 x 4 pixels; other types leave the buffer alone.
    // The pixels are summed, not averaged, so binning brightens: four pixels of 60 give 240, four
    // of 70 stop at 255. Working in place is possible because an output pixel lands at or before
    // the first pixel of its own block, ahead of the blocks still to be read.
    const int f = type == 1 ? 2 : type == 2 ? 4 : 1;
    if (f == 1)
        return;
    const int ow = width / f, oh = height / f;
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            unsigned sum = 0;
            for (int dy = 0; dy < f; ++dy)
                for (int dx = 0; dx < f; ++dx)
                    sum += buffer[size_t(y * f + dy) * size_t(width) + size_t(x * f + dx)];
            buffer[size_t(y) * size_t(ow) + size_t(x)] = static_cast<uint8_t>(std::min(sum, 255u));
        }
}

void CModuleCameraDevice::Bin16(uint8_t* buffer, int width, int height, int type)
{
    const int f = type == 1 ? 2 : type == 2 ? 4 : 1;
    if (f == 1)
        return;
    const int ow = width / f, oh = height / f;
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            unsigned sum = 0;
            for (int dy = 0; dy < f; ++dy)
                for (int dx = 0; dx < f; ++dx)
                    sum += Get16(buffer + 2 * (size_t(y * f + dy) * size_t(width) + size_t(x * f + dx)));
            // The limit 65520 is 0xFFF0, the largest sample CutWindow can produce, so a saturated
            // bin looks like a saturated pixel.
            Put16(buffer + 2 * (size_t(y) * size_t(ow) + size_t(x)), std::min(sum, 65520u));
        }
}

void CModuleCameraDevice::Bin(uint8_t* buffer, int type) const
{
    // Expects the packed window CutWindow leaves, since the row length used here is the window's
    // and not the sensor's.
    if (Sixteen())
        Bin16(buffer, m_winWidth, m_winHeight, type);
    else
        Bin8(buffer, m_winWidth, m_winHeight, type);
}

void CModuleCameraDevice::BuildDisplayTable()
{
    // Gamma is stored in hundredths, so 100 means an exponent of 1. Contrast then pushes values
    // away from 128 in proportion to their distance: with contrast 20, 192 moves by 64 * 20 / 128
    // = 10 to 202, and 64 moves to 54.
    const double exponent = int(m_gamma) / 100.0;
    const int contrast = m_contrast;
    for (int i = 0; i < 256; ++i) {
        const int g = std::clamp(int(std::trunc(255.0 * std::pow(i / 255.0, exponent))), 0, 255);
        const int d = std::abs(128 - g) * contrast / 128;
        m_table[i] = static_cast<uint8_t>(g >= 128 ? std::min(g + d, 255) : std::max(g - d, 0));
    }
}

void CModuleCameraDevice::ConvertForDisplay(const uint8_t* raw, uint8_t* target, bool autoExposure)
{
    // Guards m_grey, which this method and Draw both use as their work buffer.
    std::lock_guard lock(m_convertLock);
    ConvertLocked(raw, target, autoExposure);
}

void CModuleCameraDevice::ConvertLocked(const uint8_t* raw, uint8_t* target, bool autoExposure)
{
    // The caller holds m_convertLock, and target has room for three bytes per output pixel. The
    // raw frame is only read, so it can still be cut for capture afterwards.
    const int bps = Sixteen() ? 2 : 1;
    const size_t rowBytes = size_t(m_sensorRowBytes) * size_t(bps);
    for (int y = 0; y < m_winHeight; ++y) {
        const uint8_t* src = raw + size_t(y + m_winY) * rowBytes + size_t(m_winX) * size_t(bps);
        uint8_t* dst = m_grey.data() + size_t(y) * size_t(m_winWidth);
        for (int x = 0; x < m_winWidth; ++x)
            dst[x] = m_table[src[size_t(x) * size_t(bps)]];
    }
    // Runs before target is filled, so the first generation measures the picture left in
    // m_display24 by the previous Draw.
    if (autoExposure && !m_second && m_autoExposure)
        AutoExposureStep(m_display24.data(), m_outWidth, m_outHeight);
    // Binned after the table, so the sums are made of gamma-corrected values.
    Bin8(m_grey.data(), m_winWidth, m_winHeight, m_type);
    const size_t pixels = size_t(m_outWidth) * size_t(m_outHeight);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t v = m_grey[i];
        target[3 * i] = v;
        target[3 * i + 1] = v;
        target[3 * i + 2] = v;
    }
    if (!m_second)
        ReverseRows(target, m_outWidth, m_outHeight);
    // The callback runs with m_convertLock held, so a slow one delays other conversions. It sees
    // the rows already reversed in the first generation and in sensor order in the second.
    if (m_callback)
        m_callback(target);
}

void CModuleCameraDevice::Draw(const uint8_t* raw)
{
    std::lock_guard lock(m_convertLock);
    // Both generations leave m_display24 with its rows reversed. The first does it inside
    // ConvertLocked; the second does it here, after the callback and the measurement.
    if (!m_second) {
        ConvertLocked(raw, m_display24.data(), true);
        return;
    }
    ConvertLocked(raw, m_display24.data(), false);
    if (m_autoExposure)
        AutoExposureStep(m_display24.data(), m_outWidth, m_outHeight);
    ReverseRows(m_display24.data(), m_outWidth, m_outHeight);
}

unsigned CModuleCameraDevice::Brightness(const uint8_t* image, int w, int h)
{
    // Images wider than 640 are measured in their middle half each way, which keeps the edges from
    // steering the exposure. At 1360 x 1024 that is columns 340 to 1019 and rows 256 to 767.
    int x0 = 0, x1 = w, y0 = 0, y1 = h;
    if (w > 640) {
        x0 = w / 4;
        x1 = 3 * w / 4;
        y0 = h / 4;
        y1 = 3 * h / 4;
    }
    uint64_t sum[3] = {0, 0, 0};
    uint64_t count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = image + 3 * (size_t(y) * size_t(w) + size_t(x));
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
            ++count;
        }
    if (count == 0)
        return 0;
    const unsigned m0 = unsigned(sum[0] / count) & 0xFF;
    const unsigned m1 = unsigned(sum[1] / count) & 0xFF;
    const unsigned m2 = unsigned(sum[2] / count) & 0xFF;
    // The weights add up to 28033, not 32768, so a uniform grey of 200 measures 28033 * 200 /
    // 32768 = 171. The exposure target is compared on this scale.
    return (16425 * m1 + 8432 * m2 + 3176 * m0) / 32768;
}

void CModuleCameraDevice::AutoExposureStep(const uint8_t* image, int w, int h)
{
    int gain = m_gain;
    int64_t e = m_exposure;
    const int target = m_aeTarget;
    if (m_second) {
        const int F = m_gainFloor, M = kRowsPerFrame;
        const unsigned v = Brightness(image, w, h);
        // Averages with the remembered value to calm the control; very bright or dark pictures
        // skip the average and count as 255 or 1 for a quick reaction.
        const unsigned m = v > 210 ? 255 : v < 30 ? 1 : (v + m_smoothed) / 2;
        m_measured = m;
        const int d = std::abs(int(m) - target);
        // Close enough to the target: gain and exposure rest, and the memory is reset to the
        // target.
        if (d < 5) {
            m_smoothed = unsigned(target);
            return;
        }
        const int s = d > 70 ? 80 : d > 50 ? 50 : d > 40 ? 40 : d > 30 ? 31 : d > 25 ? 23 : d > 20 ? 15
                    : d > 15 ? 8 : d > 10 ? 4 : d > 8 ? 2 : 1;
        const int half = (target / 2) & ~1;
        // The memory is placed on the far side of the target, which damps the next step. With
        // target 100, memory 100 and v = 150, m is 125, d is 25 and s is 15; h2 is 12, so the
        // memory becomes 88 and the same picture then measures 119.
        const int h2 = half < (d & ~1) ? target / 4 : d / 2;
        if (int(m) > target) {
            m_smoothed = unsigned(std::max(0, target - h2));
            // Too bright: gain goes down first, to the floor, and only then the exposure. With
            // floor 184 and s = 15, a gain of 336 drops to 321. An exposure longer than one frame
            // falls straight to one frame, and short exposures shrink in smaller steps.
            if (gain > F + s)
                gain -= s;
            else {
                gain = F;
                if (e > M)
                    e = M;
                else if (e > s + 20)
                    e -= s;
                else {
                    const int q = s < 4 ? 1 : s / 4;
                    if (e > q + 10)
                        e -= q;
                    else if (e > 1)
                        e -= 1;
                }
            }
        } else {
            m_smoothed = unsigned(target + h2);
            // Too dark: gain rises to 32 above the floor, then the exposure up to one frame, then
            // gain again at 2 * s a time. Auto exposure therefore does not enter long exposures by
            // itself. Below 40 rows the steps are divided, as a row is a large share of the
            // exposure there.
            if (gain < F + 32)
                gain += s < 2 ? 1 : s / 2;
            else if (e < 10)
                e += 1;
            else if (e < 20)
                e += s < 8 ? 1 : s / 8;
            else if (e < 40)
                e += s < 4 ? 1 : s / 4;
            else {
                e += s;
                if (e > M) {
                    e = M;
                    if (gain < 1023)
                        gain += 2 * s;
                }
            }
        }
        m_gain = std::min(gain, 1023);
        m_link->WriteRegister(1, uint32_t(int(m_gain)));
        // Stored without a register write; the next ReadFrame applies it.
        m_exposure = static_cast<uint32_t>(std::clamp<int64_t>(e, 0, kMaxExposureRows));
        return;
    }
    // First generation: the mean of the image's first w x h bytes.
    uint64_t sum = 0;
    const size_t n = size_t(w) * size_t(h);
    for (size_t i = 0; i < n; ++i)
        sum += image[i];
    const unsigned v = n ? unsigned(sum / n) : 0;
    m_previous = m_measured;
    m_measured = v;
    const bool bright = int(v) > target + 10;
    const bool dark = int(v) < target - 10;
    if (!bright && !dark)
        return;
    const int c = std::abs(int(v) - target);
    int step = c > 100 ? 50 : c > 85 ? 40 : c > 70 ? 30 : c > 55 ? 20 : c > 45 ? 15 : c > 30 ? 10 : c > 20 ? 5
             : c > 15 ? 4 : c > 10 ? 3 : c > 4 ? 2 : c > 0 ? 1 : 0;
    // A jump of more than 30 between two measurements suggests a changing scene, so the step is
    // held to 2. With target 100 and v = 160 the step is 20 after a previous 150, but 2 after a
    // previous 120.
    if (c > 20 && std::abs(int(v) - int(m_previous)) > 30)
        step = 2;
    if (bright) {
        if (gain > 1)
            gain -= 1;
        // The largest step is 50, so an exposure above 51 stays at 2 or more; below that it goes
        // down row by row to 1.
        e = e > 51 ? e - step : e > 1 ? e - 1 : 1;
    } else if (e < 50) {
        e += std::min(step, 2);
    } else if (e < int64_t(kMaxExposureRows)) {
        // Gain rises only once the exposure has reached its maximum, the reverse of the second
        // generation's order.
        e = std::min<int64_t>(e + step, kMaxExposureRows);
    } else {
        e = kMaxExposureRows;
        gain += 1;
    }
    m_gain = gain & 0xFFFF;
    m_link->WriteRegister(1, uint32_t(int(m_gain)));
    // Goes through SetExposureRows so that the first generation's registers are written
    // immediately.
    SetExposureRows(static_cast<uint32_t>(std::max<int64_t>(e, 1)));
}

// ---------------------------------------------------------------- settings sets

namespace {

// A stored setting's key and its allowed range, both bounds included.
struct Value {
    const char* name;
    uint32_t min, max;
};

// Reads a value into `field`: missing or not a number keeps it; out of range
// (compared unsigned) gives the nearer bound.
template <class T>
void Load(const CSettingsStore& store, const QString& section, const Value& v, T& field)
{
    const int current = int(field);
    // A stored -1 becomes 4294967295 here and so ends at the upper bound: a gamma of -1 loads as
    // 250.
    const uint32_t read = uint32_t(store.GetProfileInt(section, QString::fromLatin1(v.name), current));
    field = static_cast<T>(std::clamp(read, v.min, v.max));
}

}  // namespace

int CModuleCameraDevice::LoadSettingsSet(int n)
{
    // An unknown set number means the first set. Loading changes the fields alone; the sensor gets
    // them through Open, Reinitialise or the single setters.
    if (n < 0 || n > 3)
        n = 0;
    CSettingsStore store("Zembra", m_second ? "PR730QK" : "730QK");
    const QString section = QString::fromLatin1(kSetKeys[n]);
    // Atomic fields go through a plain copy, as Load needs an ordinary reference to write to.
    auto load = [&](const Value& v, auto& field) {
        auto value = field.load();
        Load(store, section, v, value);
        field = value;
    };
    if (m_second) {
        load({"Black Level", 0, 255}, m_blackLevel);
        load({"Low Power", 0, 1}, m_longExposurePower);
        Load(store, section, {"Mono Mode", 0, 1}, m_monoMode);
        load({"Data Width", 0, 1}, m_sixteen);
        load({"Frame Speed", 0, 3}, m_frameSpeed);
        load({"Analog Gain", 0, 1023}, m_gain);
        load({"ExposureTime", 1, kMaxExposureRows}, m_exposure);
        load({"ExposureTarget", 40, 200}, m_aeTarget);
        load({"bAutoExposure", 0, 1}, m_autoExposure);
        Load(store, section, {"bAutoWB", 0, 1}, m_autoWhiteBalance);
        // The trailing space is part of the key. It has to match SaveSettingsSet, or the stored
        // value would not be found.
        load({"Color Correct Enable ", 0, 1}, m_colourCorrect);
        load({"Gamma", 10, 250}, m_gamma);
        Load(store, section, {"Saturation", 0, 255}, m_saturation);
        load({"Contrast", 0, 100}, m_contrast);
        Load(store, section, {"Gain r", 0, 255}, m_gainR);
        Load(store, section, {"Gain g", 0, 255}, m_gainG);
        Load(store, section, {"Gain b", 0, 255}, m_gainB);
    } else {
        load({"bAutoExposure", 0, 1}, m_autoExposure);
        load({"ExposureTarget", 40, 200}, m_aeTarget);
        load({"ExposureTime", 1, kMaxExposureRows}, m_exposure);
        load({"Analog Gain", 0, 2047}, m_gain);
        load({"Gamma", 10, 250}, m_gamma);
        load({"Contrast", 0, 200}, m_contrast);
        Load(store, section, {"Long Exposure Enable", 0, 1}, m_longEnable);
        Load(store, section, {"Long Exposure Time", 0, 4095}, m_longTime);
        load({"Data Width", 0, 1}, m_sixteen);
        load({"Black Level", 0, 255}, m_blackLevel);
    }
    m_set = n;
    return 1;
}

int CModuleCameraDevice::SaveSettingsSet(int n)
{
    if (n < 0 || n > 3)
        n = 0;
    m_set = n;
    CSettingsStore store("Zembra", m_second ? "PR730QK" : "730QK");
    const QString section = QString::fromLatin1(kSetKeys[n]);
    bool ok = true;
    auto put = [&](const char* name, int value) {
        // The write stands before `&& ok`, so one failure does not stop the remaining values from
        // being written.
        ok = store.WriteProfileInt(section, QString::fromLatin1(name), value) && ok;
    };
    if (m_second) {
        put("Black Level", m_blackLevel);
        put("Low Power", m_longExposurePower);
        put("Mono Mode", m_monoMode);
        put("Data Width", m_sixteen);
        put("Frame Speed", m_frameSpeed);
        put("Analog Gain", m_gain);
        put("ExposureTime", int(m_exposure.load()));
        put("ExposureTarget", m_aeTarget);
        put("bAutoExposure", m_autoExposure);
        put("bAutoWB", m_autoWhiteBalance);
        put("Color Correct Enable ", m_colourCorrect);
        put("Gamma", m_gamma);
        put("Saturation", m_saturation);
        put("Contrast", m_contrast);
        put("Gain r", m_gainR);
        put("Gain g", m_gainG);
        put("Gain b", m_gainB);
    } else {
        put("bAutoExposure", m_autoExposure);
        put("ExposureTarget", m_aeTarget);
        put("ExposureTime", int(m_exposure.load()));
        put("Analog Gain", m_gain);
        put("Gamma", m_gamma);
        put("Contrast", m_contrast);
        put("Long Exposure Enable", m_longEnable);
        put("Long Exposure Time", m_longTime);
        put("Data Width", m_sixteen);
        put("Black Level", m_blackLevel);
    }
    // The set number is recorded only when the values were all written, so after a failure the
    // next session still starts with the set recorded before.
    if (!ok)
        return 0;
    return store.WriteProfileInt(QString::fromLatin1(kSetKeys[0]), "ParTeam Team", n) ? 1 : 0;
}
