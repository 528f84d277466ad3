// Frame copies of the camera board, byte for byte: every camera type at 8 and
// 16 bits, with and without the reduced area; the preview grid; the failures.
#include "CabinetRig.h"
#include "RecordingHub.h"

#include "acquisition/hardware/CarteQuillon.h"
#include "acquisition/hardware/ControllerHost.h"
#include "acquisition/hardware/ImageViewAccess.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class CTimerView : public CImageViewAccess {
public:
    int kills = 0, starts = 0;
    HWND GetViewWindow() override { return reinterpret_cast<HWND>(uintptr_t(0x100)); }
    HWND GetDisplayWindow() override { return reinterpret_cast<HWND>(uintptr_t(0x200)); }
    void StartTimer1450(uint32_t) override { ++starts; }
    void KillTimer1450() override { ++kills; }
};

class CGridHost : public CControllerHost {
public:
    bool grid = false;
    bool IsDisplayGridOn() override { return grid; }
};

// Raw sample i of the frame: high and low bytes differ from sample to sample.
uint16_t Sample(size_t i)
{
    return uint16_t((i * 2654435761u) >> 7);
}

struct SCase {
    const char* name;
    const char* block;
    uint8_t binning;
    int32_t cropStep;
    bool reduced, fixedLens;
    // Expected, written from the geometry tables.
    int width, height, stride;
    int x0, y0;   // window origin in the raw frame (only with the reduced area, or type 13)
    bool upright; // else mirrored
};

const SCase kCases[] = {
    {"type 12 full", "AUREL_6MEGA", 1, 0, false, false, 2728, 2192, 2736, 0, 0, true},
    {"type 12 reduced", "AUREL_6MEGA", 1, 0, true, true, 1672, 1224, 2736, 528, 429, true},
    {"type 12 2x2 reduced", "AUREL_6MEGA", 2, 0, true, true, 832, 611, 1368, 264, 214, true},
    {"type 12 8x8", "AUREL_6MEGA", 5, 0, false, false, 332, 244, 340, 0, 0, true},
    {"type 3 full", "", 1, 0, false, false, 1360, 1024, 1360, 0, 0, false},
    {"type 5 2x2", "CORVANE_0", 2, 0, false, false, 680, 512, 680, 0, 0, false},
    {"type 1 reduced", "GM_NOVIX_0", 1, 0, true, false, 1200, 892, 1360, 80, 66, false},
    {"type 13 step 0", "CMOS_CAMERA5MEGA", 1, 0, false, false, 1936, 1936, 2592, 328, 4, false},
    {"type 13 step 12", "CMOS_CAMERA5MEGA", 1, 12, false, false, 772, 772, 2592, 910, 586, false},
    {"type 2 full", "NOVIX_KD_1", 1, 0, false, false, 1360, 1024, 1360, 0, 0, false},
    {"type 4 4x4", "PELLIX_KD_1", 4, 0, false, false, 340, 256, 340, 0, 0, false},
    {"type 6 reduced", "CORVANE_KD_1", 1, 0, true, false, 1200, 892, 1360, 80, 66, false},
};

class BoardFrames : public CabinetTest {
protected:
    void SetUp() override
    {
        CabinetTest::SetUp();
        SetControllerHost(&gridHost);
    }

    std::unique_ptr<CCarteQuillon> Prepare(const SCase& c, bool wide)
    {
        hub.block = c.block;
        hub.dataWide = wide ? 1 : 0;
        auto board = std::make_unique<CCarteQuillon>(&hub);
        board->AttachView(&view);
        board->m_bFixedLens = c.fixedLens;
        board->SetCropWindow(c.cropStep);
        board->SetBinning(c.binning);
        board->m_bReducedArea = c.reduced;
        board->PrepareFrameBuffer(true);
        const size_t samples = board->RawBufferSize() / (wide ? 2 : 1);
        hub.frame.assign(board->RawBufferSize(), 0);
        uint8_t* frame = hub.frame.data();
        for (size_t i = 0; i < samples; ++i) {
            const uint16_t v = Sample(i);
            if (wide) {
                frame[2 * i] = uint8_t(v);
                frame[2 * i + 1] = uint8_t(v >> 8);
            } else {
                frame[i] = uint8_t(v);
            }
        }
        return board;
    }
    // The raw sample index that lands on destination (row, column) is
    // RowSource(row) + Column(column).
    static size_t RowSource(const SCase& c, int row, int rowShift)
    {
        const int r = c.upright ? c.height - 1 - row : row;
        const bool windowed = c.reduced || std::string(c.block) == "CMOS_CAMERA5MEGA";
        return windowed ? size_t(c.y0 + r + rowShift) * c.stride + c.x0 : size_t(r) * c.stride;
    }
    static size_t Column(const SCase& c, int column) { return size_t(c.upright ? column : c.width - 1 - column); }

    CRecordingHub hub;
    CTimerView view;
    CGridHost gridHost;
};

} // namespace

TEST_F(BoardFrames, PreviewAndFinalCopiesAreByteExact)
{
    for (const SCase& c : kCases) {
        for (bool wide : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (wide ? " 16-bit" : " 8-bit"));
            auto board = Prepare(c, wide);
            ASSERT_EQ(board->m_nFrameWidth, c.width);
            ASSERT_EQ(board->m_nFrameHeight, c.height);
            ASSERT_EQ(board->GetRowStride(), c.stride);
            const size_t pixels = size_t(c.width) * c.height;

            // Preview: 8-bit samples (the high byte of 16-bit ones); the 16-bit
            // preview of type 13 reads one sensor row lower.
            std::vector<uint8_t> preview(pixels, 0xAB);
            const int killsBefore = view.kills;
            ASSERT_EQ(board->CopyPreviewFrame(preview.data(), preview.size()), 1);
            EXPECT_EQ(view.kills, killsBefore + 1);
            const int shift = (wide && std::string(c.block) == "CMOS_CAMERA5MEGA") ? 1 : 0;
            size_t wrong = 0;
            for (int row = 0; row < c.height; ++row) {
                const size_t first = RowSource(c, row, shift);
                const uint8_t* got = preview.data() + size_t(row) * c.width;
                for (int col = 0; col < c.width; ++col) {
                    const uint16_t s = Sample(first + Column(c, col));
                    const uint8_t expected = wide ? uint8_t(s >> 8) : uint8_t(s);
                    wrong += got[col] != expected;
                }
            }
            EXPECT_EQ(wrong, 0u);

            // Final copy of the frame pulled: 12-bit values in 16-bit samples, or bytes.
            std::vector<uint8_t> final(pixels * (wide ? 2 : 1), 0xAB);
            EXPECT_EQ(board->CopyFrame(final.data(), final.size()), 1);
            wrong = 0;
            const uint8_t* got = final.data();
            for (int row = 0; row < c.height; ++row) {
                const size_t first = RowSource(c, row, 0);
                for (int col = 0; col < c.width; ++col) {
                    const size_t at = size_t(row) * c.width + col;
                    const uint16_t s = Sample(first + Column(c, col));
                    if (wide)
                        wrong += uint16_t(got[2 * at] | got[2 * at + 1] << 8) != uint16_t(s >> 4);
                    else
                        wrong += got[at] != uint8_t(s);
                }
            }
            EXPECT_EQ(wrong, 0u);
        }
    }
}

TEST_F(BoardFrames, HandPickedSamples)
{
    // Type 3, 8 bits, mirrored: destination (0, 0) is raw sample 1359 of row 0.
    auto board = Prepare(kCases[4], false);
    std::vector<uint8_t> dest(1360 * 1024);
    ASSERT_EQ(board->CopyPreviewFrame(dest.data(), dest.size()), 1);
    EXPECT_EQ(dest[0], uint8_t(Sample(1359)));
    EXPECT_EQ(dest[1359], uint8_t(Sample(0)));
    EXPECT_EQ(dest[1360 * 1023], uint8_t(Sample(1360 * 1023 + 1359)));
    // Type 12 reduced, 16 bits, upright: destination row 0 is the window's last row.
    auto type12 = Prepare(kCases[1], true);
    std::vector<uint8_t> preview(1672 * 1224);
    ASSERT_EQ(type12->CopyPreviewFrame(preview.data(), preview.size()), 1);
    EXPECT_EQ(preview[0], uint8_t(Sample(size_t(429 + 1223) * 2736 + 528) >> 8));
    EXPECT_EQ(preview[size_t(1223) * 1672], uint8_t(Sample(size_t(429) * 2736 + 528) >> 8));
}

TEST_F(BoardFrames, GridMarksLinesWithZeroAndNothingElse)
{
    gridHost.grid = true;
    auto board = Prepare(kCases[3], false); // type 12, binning code 5: 1-sample lines every 20
    board->m_nExposureValue = 40;
    for (size_t i = 0; i < hub.frame.size(); i += 7)
        hub.frame[i] = 0; // zeros in the picture must not look like grid
    std::vector<uint8_t> dest(332 * 244);
    ASSERT_EQ(board->CopyPreviewFrame(dest.data(), dest.size()), 1);
    for (int y = 0; y < 244; ++y)
        for (int x = 0; x < 332; ++x) {
            const bool line = (y > 0 && y % 20 == 0) || (x > 0 && x % 20 == 0);
            ASSERT_EQ(dest[size_t(y) * 332 + x] == 0, line) << x << "," << y;
        }
    // Not at the preview minimum: no grid.
    board->m_nExposureValue = 41;
    ASSERT_EQ(board->CopyPreviewFrame(dest.data(), dest.size()), 1);
    EXPECT_EQ(dest[20 * 332 + 5], uint8_t(Sample(size_t(243 - 20) * 340 + 5)));
}

TEST_F(BoardFrames, FailuresCopyNothing)
{
    auto board = Prepare(kCases[4], false);
    std::vector<uint8_t> dest(1360 * 1024, 0x5A);
    // The final copy before any pull: nothing to copy.
    EXPECT_EQ(board->CopyFrame(dest.data(), dest.size()), 1);
    EXPECT_EQ(dest[0], 0x5A);
    // The hub has no frame: nothing copied, frame available unchanged.
    hub.imageResult = 0;
    EXPECT_EQ(board->CopyPreviewFrame(dest.data(), dest.size()), 0);
    EXPECT_EQ(dest[0], 0x5A);
    EXPECT_EQ(board->m_bFrameAvailable, 0);
    EXPECT_FALSE(board->PullFrame());
    // A destination too small for the frame is not written.
    hub.imageResult = 1;
    EXPECT_EQ(board->CopyPreviewFrame(dest.data(), dest.size() - 1), 0);
    EXPECT_EQ(dest[0], 0x5A);
    EXPECT_EQ(board->m_bFrameAvailable, 1);
    // Without a raw buffer the hub is not asked.
    auto headless = std::make_unique<CCarteQuillon>(&hub);
    hub.Clear();
    EXPECT_EQ(headless->CopyPreviewFrame(dest.data(), dest.size()), 0);
    EXPECT_EQ(headless->CopyFrame(dest.data(), dest.size()), 1);
    EXPECT_EQ(hub.Count("GetImageData"), 0);
    // Binning code 5 on a 1360 x 1024 sensor: rows longer than the raw row, refused.
    auto binned = Prepare(kCases[4], false);
    binned->SetBinning(5);
    EXPECT_EQ(binned->CopyPreviewFrame(dest.data(), dest.size()), 0);
}
